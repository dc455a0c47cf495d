// What each shipped episode must go through, from the rules of its scroll
// sections, set pieces and bosses: the moments in their order, and the
// classes it brings into play. One row an episode; the tape is the run that
// plays it from the title (tests/<folder>/<name>.tape).
#include <memory>

#include "core/Main.h"
#include "effects/Climb.h"
#include "tests/episodes/EpisodeCheck.h"

namespace vlcheck {

namespace {

// Episode 1: the climb through the cloud layer (the sun rises half-way up,
// the mecha come), the storm tunnel that the climb's end starts, thickening
// (the sky flag cleared) and ending in its white flash (the flag set again)
// once the stage has travelled more than 47300, the descent, during which
// the sun, having lived through its phases after the storm (3) and in the
// descent (4), dies, and only after the descent the boss.
std::vector<Checkpoint> Episode1() {
  auto tunnelThick = std::make_shared<bool>(false);
  auto sunPhase = std::make_shared<int>(-1);
  return {
      Made("TVScroll"),
      Made("TSun2"),
      Made("TTransFormer"),
      {"the climb ends: the storm tunnel starts",
       [](const StepView& v) { return v.Alive("TCloudMaker2") > 0 && v.Alive("TVScroll") == 0; }},
      {"the storm thickens: the sky flag cleared",
       [tunnelThick](const StepView& v) {
         if (v.Alive("TCloudMaker2") > 0 && v.World().SkyFlag == 0) *tunnelThick = true;
         return *tunnelThick;
       }},
      {"the tunnel's white flash: the sky flag set again",
       [tunnelThick](const StepView& v) {
         return *tunnelThick && v.AliveBefore("TCloudMaker2") > 0 && v.Alive("TCloudMaker2") == 0 &&
                v.World().SkyFlag == 1;
       }},
      Made("TDownScroll"),
      {"the sun dies after its phases 3 and 4",
       [sunPhase](const StepView& v) {
         if (const auto* sun = dynamic_cast<const TSun2*>(v.First("TSun2"))) *sunPhase = std::max(*sunPhase, sun->Phase);
         return v.AliveBefore("TSun2") > 0 && v.Alive("TSun2") == 0 && *sunPhase == 4;
       }},
      {"the descent ends",
       [](const StepView& v) {
         return v.AliveBefore("TDownScroll") > 0 && v.Alive("TDownScroll") == 0 && v.World().ScrollOffsetY == 0;
       }},
      Made("TBoss"),
  };
}

}  // namespace

const std::vector<EpisodeExpectation>& ShippedEpisodes() {
  static const std::vector<EpisodeExpectation> table = {
      {1,
       "ep1flow/episode1_gun_boss.tape",
       Episode1,
       {// the opening and the sky
        "TStage1StartingDemo", "TMotherShip", "TSky2", "TCloudMaker", "TCloud", "TCloudMaker4", "TCloud3",
        "TWarningGauge2",
        // the waves
        "TZ01Gene", "TZako01", "TZ01BFire", "TZ01Shot", "TZ02Gene", "TZako02", "TZ01Shot2", "TZ03Gene", "TZako03",
        "TZ04Gene", "TZ04Warn", "TZako04", "TZako05", "TZ05Missile", "TZBeamPart",
        // the climb, the sun, the mecha, the storm and the descent
        "TVScroll", "TSunShine", "TSun2", "TFlare", "TTransGene", "TTransFormer", "TTransBeamCore",
        "TTransBeamPart", "TCloudMaker2", "TCloud2", "TCloudFast", "TRain", "TDownScroll",
        // the boss and its weapons
        "TBoss", "TBossGauge2", "TWeakPoint2", "TBossShot0", "THoming", "TFunnel"}},
      {2, "ep2flow/gun_beats_the_bosses.tape", [] { return std::vector<Checkpoint>{}; }, {}},
      {3, "ep3flow/gun_ship_beats_the_boss.tape", [] { return std::vector<Checkpoint>{}; }, {}},
      {4, "ep4flow/gun_ship_destroys_the_core.tape", [] { return std::vector<Checkpoint>{}; }, {}},
      {5, "ep5flow/episode5_blade_ending.tape", [] { return std::vector<Checkpoint>{}; }, {}},
  };
  return table;
}

}  // namespace vlcheck
