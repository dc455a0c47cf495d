// Episode 5 and the ending from the title, flown by pilots that read the
// world. The waves come after the countdown and before the sea form, every
// enemy of the later episodes among them. The sea form and the swordsman
// each cost the mothership 6000 when they leave unbeaten, which together is
// all of it, so both runs fight them: the blade ship cuts them down, the
// gun ship shoots the sea form's weak eye and the swordsman (its escorts
// first). Between the forms, with nothing on screen, the pilot boosts the
// scroll on to the last boss the script sends at 38000; it comes down
// through the sandstorm, which ends at 39200, and the music comes back 180
// steps later.
//
// The blade ship then cuts at the last boss's head until it dies: the
// result, the ranking, "save replay ?", the ending starter's 240 steps of
// fade, the ending scene (98) with its scripted cut scene (kind 1, script
// 7) and the title. The gun ship leaves the last boss alone (it shoots only
// the boss's minions): at 7 seconds left the boss drops its attacks and
// charges, at 0 its eraser sweeps the mothership away, "time over", the
// ranking, "save replay ?" and the title.
//
// Each run's replay, saved through "save replay ?", plays back through the
// replay viewer in a fresh process to the same score and world state at
// every step; a replay of the cleared episode ends without the ending, back
// in the viewer. The keys of each run are kept on a tape beside this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/Jiki2.h"
#include "bosses/BossBase.h"
#include "bosses/Stage3BossBit.h"
#include "bosses/Stage5Boss1.h"
#include "bosses/Stage5Boss2.h"
#include "bosses/Stage5Boss3.h"
#include "core/Main.h"
#include "core/SceneLoad.h"
#include "core/screens/CutScenes.h"
#include "core/screens/LocalReplayViewer.h"
#include "core/screens/Overlays.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"
#include "support/EpisodeFlow.h"

namespace {

std::string Req(int r) { return "request " + std::to_string(r); }
std::string Phase(int p) { return "phase " + std::to_string(p); }

class Episode5Flow : public vltest::EpisodeFlowTest {
 protected:
  static constexpr int kGun = 0, kBlade = 1;

  // Every step is drawn, but no pixel is read back: the null device need
  // not paint its surfaces nor keep a record of its calls.
  void BeforeStart() override {
    plat::gfx::Null().pixelWork = false;
    plat::gfx::Null().recordCalls = false;
  }

  // Every step: the three forms as they come and go, what the mothership
  // loses, when the last boss starts its final charge.
  void OnStep() override {
    // A replay of the cleared episode ends without the ending.
    if (PlaybackRequested() && (Saw("made TEndingStarter") || Saw("scene 98")))
      ADD_FAILURE() << "the playback went on to the ending";
    bool sea = false, sword = false;
    for (int i = 0; i < world->Count(); ++i) firstSeen.emplace(world->GetObject(i)->Name, stepNo);
    for (int i = 0; i < world->Count(); ++i) {
      TOBJ* o = world->GetObject(i);
      if (o->Dead) continue;
      if (auto* b = dynamic_cast<TStage5Boss1*>(o)) {
        sea = true;
        seaHP = b->HP;
      } else if (auto* b = dynamic_cast<TStage5Boss2*>(o)) {
        sword = true;
        swordHP = b->HP;
        // Where it stands when first seen: made in the step just run, it
        // has not moved yet.
        if (swordsmen.insert(b->Id).second) swordsmanMadeAt.emplace_back(b->X, b->Y);
      } else if (auto* b = dynamic_cast<TStage5Boss3*>(o)) {
        if (lastBossMadeAt < 0) lastBossMadeAt = world->ScrollDistance;
        lastBossHP = b->HP;
        if (b->State[9] > 0 && chargeTime < 0) chargeTime = world->TimeLeft;
      }
    }
    if (seaWasThere && !sea) seaBeaten = seaHP <= 0;
    if (swordWasThere && !sword) swordBeaten = swordHP <= 0;
    seaWasThere = sea;
    swordWasThere = sword;
    // The sandstorm's end makes the music control, which restarts the music
    // at its age 180 and goes.
    const bool control = !FindAll("TStage5MusicControl").empty();
    if (control && stormEndAt < 0) {
      stormEndAt = world->ScrollDistance;
      stormEndStep = stepNo;
    }
    if (!control && stormEndStep >= 0 && musicStep < 0) musicStep = stepNo;
    if (world->TimeLeft == 0 && motherShipAtTimeZero < 0 && world->Phase == PhasePlaying)
      motherShipAtTimeZero = world->MotherShipHP;
    if (world->MotherShipHP < motherShip && world->Phase == PhasePlaying)
      motherShipLosses.push_back(motherShip - world->MotherShipHP);
    motherShip = world->MotherShipHP;
  }

  // --- what the pilot sees ------------------------------------------------
  static bool OnScreen(const TOBJ* o) { return o->X > 0 && o->X < 640 && o->Y > 0 && o->Y < 480; }
  // An enemy that is not one of the forms or the swordsman's bits.
  static bool IsMinion(const TOBJ* o) {
    return !o->Dead && o->Group == GroupEnemy && !dynamic_cast<const TBossBase*>(o) &&
           !dynamic_cast<const TStage3BossBit*>(o);
  }
  bool EnemiesOnScreen() const {
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (!o->Dead && o->Group == GroupEnemy && o->X > -32 && o->X < 672 && o->Y > -32 && o->Y < 512) return true;
    }
    return false;
  }
  // The minion on screen nearest the left edge (the next to get away); for
  // the blade only those not yet past the ship.
  const TOBJ* NextMinion(bool aheadOnly) const {
    const TOBJ* best = nullptr;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (!IsMinion(o) || !OnScreen(o) || (aheadOnly && o->X < world->PlayerX - 40)) continue;
      if (!best || o->X < best->X) best = o;
    }
    return best;
  }
  int MinionsOnScreen() const {
    int n = 0;
    for (int i = 0; i < world->Count(); ++i) n += IsMinion(world->GetObject(i)) && OnScreen(world->GetObject(i));
    return n;
  }

  // --- keys -----------------------------------------------------------------
  // Adds a press of the boost key (a toggle) when the ship's boost is not
  // what the pilot wants; a press needs a step without the key before it.
  uint32_t Boosted(uint32_t mask, bool want) {
    const bool on = BoostState == BoostStart || BoostState == BoostActive;
    const bool press = want != on && BoostState != BoostEnd && !boostKeyDown;
    boostKeyDown = press;
    return press ? mask | Key('C') : mask;
  }
  // The blade ship's attack button: pressed to start a slash and again late
  // in it for the backhand, never in the backhand (which would lead into
  // the weak spin). Against three or more minions on screen it launches a
  // missile salvo (a fresh press each time).
  uint32_t Blade(int tx, int ty) {
    bool slash = false;
    if (auto* ship = dynamic_cast<TJiki2*>(world->Player.Get())) {
      const int32_t s = ship->SlashState(), t = ship->SlashTimer();
      slash = s == 0 || (s == 2 && t > 6);
    }
    salvoKey = !salvoKey && MinionsOnScreen() >= 3 && !world->MissileSalvoActive && world->MissileStock > 0;
    return SteerMask(tx, ty, slash, salvoKey);
  }
  // The blade goes in close, a little below its target's height.
  uint32_t BladeAt(const TOBJ* o) { return Blade(std::clamp(o->X - 60, 40, 600), std::clamp(o->Y + 30, 32, 448)); }
  // The gun ship lines up 160 px left of a minion.
  uint32_t GunAt(const TOBJ* o, bool shoot = true) const {
    return SteerMask(std::clamp(o->X - 160, 40, 400), std::clamp(o->Y, 32, 448), shoot);
  }
  // The waves: the gun ship's chase, or the blade at the next minion; with
  // nothing on screen the ship boosts.
  uint32_t WaveMask(int ship) {
    uint32_t mask = 0;
    if (ship == kGun) mask = ChaseMask();
    else if (const TOBJ* m = NextMinion(true)) mask = BladeAt(m);
    else mask = Blade(160, 240) & ~Key('Z');
    return Boosted(mask, !EnemiesOnScreen());
  }

  // Leaving the last boss alone, the gun ship still shoots its minions
  // before they get away, but never with the head in the line of fire
  // (shots in flight go on once their minion is down): it lines up at the
  // left edge with the minion nearest it among those it can shoot at, where
  // that one will be when a shot gets there; with none, it waits low and
  // shoots the minions rising from below.
  uint32_t GuardMask(const TSpriteEX& head) {
    auto clear = [&](double y) { return std::abs(head.Y - y) >= 90; };
    std::map<int32_t, std::pair<int32_t, int32_t>> seen;
    const TOBJ* target = nullptr;
    double ty = 440;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (!IsMinion(o) || !OnScreen(o)) continue;
      seen[o->Id] = {o->X, o->Y};
      const auto was = minionsSeen.find(o->Id);
      const double vy = was == minionsSeen.end() ? 0 : o->Y - was->second.second;
      const double y = std::clamp(o->Y + vy * std::max(0, o->X - world->PlayerX) / 50.0, 32.0, 448.0);
      if (!clear(y) || (target && o->X >= target->X)) continue;
      target = o;
      ty = y;
    }
    minionsSeen = std::move(seen);
    const bool headInLine = head.X > world->PlayerX - 32 && !clear(world->PlayerY);
    return SteerMask(56, int(ty), !headInLine);
  }
  std::map<int32_t, std::pair<int32_t, int32_t>> minionsSeen;

  // --- the episode ------------------------------------------------------------
  // Flies the waves until done() holds; false (with what it waited for) when
  // the run ends or max steps pass first.
  template <class F>
  bool FlyWavesUntil(int ship, const char* what, F&& done, int max) {
    int steps = 0;
    for (; steps < max && !done() && world->Phase == PhasePlaying; ++steps) Fly(WaveMask(ship));
    if (done()) return true;
    ADD_FAILURE() << "waiting for " << what << ": not after " << steps << " steps; phase " << world->Phase
                  << ", distance " << world->ScrollDistance << ", time left " << world->TimeLeft
                  << ", mothership " << world->MotherShipHP << "\n"
                  << RecentLines(8);
    return false;
  }
  // The sea form: at its weak eye until it is beaten (the blade takes the
  // minions close ahead first).
  void FightSeaForm(int ship) {
    int steps = 0;
    TStage5Boss1* b = nullptr;
    for (; steps < 6000 && (b = Find<TStage5Boss1>()) && b->HP > 0 && world->Phase == PhasePlaying; ++steps) {
      const TSpriteEX& eye = *b->Parts[15]->Sprite;
      const int ex = int(eye.X), ey = int(eye.Y);
      uint32_t mask = 0;
      if (ship == kGun) {
        mask = SteerMask(std::max(40, ex - 200), ey, true);
      } else {
        const TOBJ* m = NextMinion(true);
        mask = m && m->X < world->PlayerX + 250 ? BladeAt(m) : Blade(std::max(40, ex - 70), ey + 10);
      }
      Fly(Boosted(mask, false));
    }
    EXPECT_TRUE(b == nullptr || b->HP <= 0) << "waiting for the sea form's defeat: it still has " << b->HP
                                            << " HP after " << steps << " steps; distance " << world->ScrollDistance
                                            << " (it leaves at 18000), time left " << world->TimeLeft;
  }
  // The swordsman: at its body until it is beaten (the gun ship shoots its
  // escorts first).
  void FightSwordsman(int ship) {
    int steps = 0;
    TStage5Boss2* b = nullptr;
    for (; steps < 6000 && (b = Find<TStage5Boss2>()) && b->HP > 0 && world->Phase == PhasePlaying; ++steps) {
      uint32_t mask = 0;
      if (ship == kBlade) mask = Blade(std::max(40, b->X - 70), b->Y + 10);
      else if (const TOBJ* m = NextMinion(false)) mask = GunAt(m);
      else mask = SteerMask(std::max(40, b->X - 220), b->Y, true);
      Fly(Boosted(mask, false));
    }
    EXPECT_TRUE(b == nullptr || b->HP <= 0) << "waiting for the swordsman's defeat: it still has " << b->HP
                                            << " HP after " << steps << " steps; distance " << world->ScrollDistance
                                            << " (it leaves at 38000), time left " << world->TimeLeft;
  }
  // From the countdown through the waves, the sea form and the swordsman to
  // the last boss; null (with the reason) when it does not come.
  TStage5Boss3* ReachTheLastBoss(int ship) {
    if (!FlyWavesUntil(ship, "the sea form", [&] { return Find<TStage5Boss1>() != nullptr; }, 4000)) return nullptr;
    EXPECT_GE(world->ScrollDistance, 6500);
    EXPECT_LT(world->ScrollDistance, 6520) << "the script sends it at 6500, after the waves";
    // Nothing flies in during the countdown; the first wave is not in the
    // first steps of play (which begins at 1345), and the waves bring
    // every enemy of the later episodes before the sea form.
    const int playStep = StepOf(Phase(PhasePlaying), readyStep), seaStep = StepOf("made TStage5Boss1", readyStep);
    for (const char* cls : {"TZ01Gene", "TZako01", "TZ02Gene", "TZako02", "TZako3_01", "TZ02_1Gene", "TZako2_01",
                            "TZ02_5Gene", "TZako2_05", "TZako2_02", "TZ02_6Gene", "TZako2_06", "TZako2_03",
                            "TZako2_04"}) {
      EXPECT_GT(firstSeen[cls], playStep + 30) << cls;
      EXPECT_LT(firstSeen[cls], seaStep) << cls;
    }
    FightSeaForm(ship);
    if (!FlyWavesUntil(ship, "the swordsman", [&] { return Find<TStage5Boss2>() != nullptr; }, 1500)) return nullptr;
    FightSwordsman(ship);
    if (!FlyWavesUntil(ship, "the last boss", [&] { return Find<TStage5Boss3>() != nullptr; }, 8000)) return nullptr;
    // The forms: the sea form beaten before its deadline hands over to one
    // swordsman at (400, -200), beaten too; no form's leave cost the
    // mothership.
    EXPECT_TRUE(seaBeaten);
    EXPECT_TRUE(swordBeaten);
    EXPECT_EQ(swordsmen.size(), 1u);
    EXPECT_EQ(swordsmanMadeAt, (std::vector<std::pair<int32_t, int32_t>>{{400, -200}}));
    EXPECT_EQ(std::count(motherShipLosses.begin(), motherShipLosses.end(), 6000), 0);
    EXPECT_GE(lastBossMadeAt, 38000);
    EXPECT_LT(lastBossMadeAt, 38020) << "the script sends the last boss at 38000";
    return Find<TStage5Boss3>();
  }

  // The checkpoints every run passes from the title to the last boss.
  std::vector<std::string> ToTheLastBoss() const {
    return {"made TTitle2", "made TTutorial", "made TWeaponSelect", Req(RequestLoadStage), "scene 4",
            Req(RequestStartStage), "made TSandStorm", "made TStage5StartingDemo", Req(RequestReady), "made TReady",
            Phase(PhasePlaying), "made TZ01Gene", "made TZako3_01", "made TStage5Boss1", "made TStage5Boss2",
            "made TStage5Boss3"};
  }

  // The last boss comes down through the sandstorm, which ends in the
  // first step at or past 39200; the music comes back 180 steps later.
  void ExpectTheStormToEndAfterTheLastBossCame() const {
    EXPECT_GE(stormEndAt, 39200);
    EXPECT_LT(stormEndAt, 39200 + 11);
    EXPECT_LT(lastBossMadeAt, stormEndAt);
    EXPECT_EQ(musicStep - stormEndStep, 180);
  }

  int32_t seaHP = 0, swordHP = 0, lastBossHP = -1, lastBossMadeAt = -1, chargeTime = -1, stormEndAt = -1;
  int stormEndStep = -1, musicStep = -1;
  // The step each class (by the name its objects carry) was first in the
  // world; 0 for one that never was.
  std::map<std::string, int> firstSeen;
  bool seaWasThere = false, swordWasThere = false, seaBeaten = false, swordBeaten = false;
  std::set<int32_t> swordsmen;
  std::vector<std::pair<int32_t, int32_t>> swordsmanMadeAt;
  int32_t motherShip = 12000, motherShipAtTimeZero = -1;
  std::vector<int32_t> motherShipLosses;
  bool boostKeyDown = false, salvoKey = false;
};

TEST_F(Episode5Flow, TheBladeShipBeatsTheThreeFormsAndTheEndingLeadsToTheTitleAndTheReplayPlaysBackTheSame) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(4, kBlade));
  EXPECT_EQ(world->WeaponType, kBlade);
  ASSERT_NE(dynamic_cast<TJiki2*>(world->Player.Get()), nullptr);
  TStage5Boss3* boss = ReachTheLastBoss(kBlade);
  ASSERT_NE(boss, nullptr);

  // The last boss: the blade at its head until it dies.
  int steps = 0;
  for (; steps < 6000 && !world->StageCleared && world->Phase == PhasePlaying; ++steps) {
    const TSpriteEX& head = *boss->Parts[2]->Sprite;
    Fly(Boosted(Blade(std::max(40, int(head.X) - 70), int(head.Y) + 10), false));
  }
  ASSERT_TRUE(world->StageCleared) << "waiting for the last boss's death: it still has " << boss->HP << " HP after "
                                   << steps << " steps; time left " << world->TimeLeft
                                   << " (its charge starts at 7000), mothership " << world->MotherShipHP;
  EXPECT_GT(world->TimeLeft, 7000) << "beaten before its final charge";
  EXPECT_LT(chargeTime, 0);
  EXPECT_GT(world->MotherShipHP, 0);

  // The result, the ranking, "save replay ?" yes; then the ending starter
  // fades for 240 steps and asks for the ending.
  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  const int startStep = StepOf("made TEndingStarter", readyStep);
  ASSERT_GE(startStep, 0) << "no ending starter after the replay question\n" << RecentLines(8);
  EXPECT_EQ(StepOf(Phase(PhaseMenu), startStep - 1), startStep) << "the starter leaves play at once";
  ASSERT_TRUE(StepUntil([&] { return SawSince(Req(RequestEnding), startStep); }, 400))
      << "waiting for the ending request after the starter\n"
      << RecentLines(8);
  const int endingStep = StepOf(Req(RequestEnding), startStep);
  EXPECT_EQ(endingStep - startStep, 241) << "asked for when its age passes 240";
  EXPECT_EQ(StepOf("scene 98", startStep), endingStep);

  // The ending scene: the cut scene of kind 1 runs script 7 with its own
  // sprites until the script kills it at its age 400, and the title
  // follows, which works as before: its menu opens the replay viewer,
  // which lists the saved run.
  ASSERT_TRUE(StepUntil([&] { return Find<TDemoManager>() != nullptr; }, 60)) << "waiting for the ending's cut scene";
  TDemoManager* demo = Find<TDemoManager>();
  EXPECT_EQ(demo->Kind, 1);
  EXPECT_EQ(demo->ScriptIndex, 7);
  EXPECT_TRUE(demo->Started);
  EXPECT_TRUE(world->CutScene);
  EXPECT_EQ(world->Stage, SceneEnding);
  EXPECT_FALSE(demo->Textures.empty()) << "the texture list of stage5.bin";
  ASSERT_TRUE(StepUntil([&] { return demo->Sprite(1) != nullptr; }, 10)) << "the script's first sprite";
  const int demoStep = StepOf("made TDemoManager", endingStep);
  ASSERT_GT(StepsUntilMade("TTitle2", 1200), 0) << "waiting for the title after the ending\n" << RecentLines(8);
  EXPECT_EQ(StepOf(Req(RequestTitle), demoStep) - demoStep, 400) << "the script kills the cut scene at 400";
  EXPECT_EQ(world->Stage, SceneMenu);
  TLocalReplayViewer* viewer = OpenReplayViewer();
  ASSERT_NE(viewer, nullptr) << "the title after the ending opens the replay viewer";
  EXPECT_TRUE(std::any_of(viewer->List.begin(), viewer->List.end(), [&](const auto& e) { return e.FileName == saved; }));

  ExpectTheStormToEndAfterTheLastBossCame();
  std::vector<std::string> order = ToTheLastBoss();
  for (const std::string& l :
       {std::string("made TBossExpWind"), std::string("made TResult2"), Phase(PhaseResult),
        std::string("made TNetRanking"), std::string("made TReplayAsk2"), std::string("made TEndingStarter"),
        Phase(PhaseMenu), Req(RequestEnding), std::string("scene 98"), std::string("made TDemoManager"),
        Req(RequestTitle), std::string("scene 99"), std::string("made TTitle2")})
    order.push_back(l);
  ExpectInOrder(order);
  ExpectNothingMissing();
  EXPECT_GT(hashes.Written(), 5000u) << "states from the countdown through the three forms to the result";
  KeepTape("episode5_blade_ending");
  PlayBackInFreshProcess(saved);
}

TEST_F(Episode5Flow, TheGunShipLeavesTheLastBossAloneUntilItsEraserEndsTheRunAtTimeZero) {
  SetShieldsHoldForTesting(true);
  ASSERT_TRUE(FromTitleIntoEpisode(4, kGun));
  EXPECT_EQ(world->WeaponType, kGun);
  TStage5Boss3* boss = ReachTheLastBoss(kGun);
  ASSERT_NE(boss, nullptr);

  // The boss's minions are shot before they get away, but never with its
  // head in the line of fire (the head is the only part that takes a
  // shot's damage) and never with missiles (which lock on to the boss too).
  int steps = 0;
  for (; steps < 8000 && world->Phase == PhasePlaying; ++steps) {
    const TSpriteEX& head = *boss->Parts[2]->Sprite;
    Fly(Boosted(GuardMask(head), false));
  }
  ASSERT_EQ(world->Phase, PhaseGameOver) << "waiting for the time-out to end the run: after " << steps
                                         << " steps the time left is " << world->TimeLeft << ", the mothership "
                                         << world->MotherShipHP;
  EXPECT_EQ(lastBossHP, boss->MaxHP) << "the boss was not touched";
  EXPECT_FALSE(world->StageCleared);
  // The charge from 7 seconds left (the first step at or below 7000), the
  // eraser at 0, which takes what is left of the mothership.
  EXPECT_LE(chargeTime, 7000);
  EXPECT_GT(chargeTime, 7000 - 17);
  EXPECT_EQ(world->TimeLeft, 0);
  EXPECT_GT(motherShipAtTimeZero, 0) << "the mothership lasted to the time-out";
  EXPECT_LE(world->MotherShipHP, 0);
  EXPECT_GE(std::count(motherShipLosses.begin(), motherShipLosses.end(), 5000), 1) << "an eraser piece got through";
  TGameOver* over = Find<TGameOver>();
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->Kind, 2) << "time over";

  const std::string saved = SaveReplayAfterResult();
  ASSERT_FALSE(saved.empty());
  ASSERT_GT(StepsUntilMade("TTitle2", 600), 0) << "waiting for the title after the replay was saved\n"
                                              << RecentLines(8);
  ExpectTheStormToEndAfterTheLastBossCame();
  std::vector<std::string> order = ToTheLastBoss();
  for (const std::string& l : {std::string("made TEraserCore"), std::string("made TGameOver"), Phase(PhaseGameOver),
                               std::string("made TNetRanking"), std::string("made TReplayAsk2"), Req(RequestTitle),
                               std::string("scene 99"), std::string("made TTitle2")})
    order.push_back(l);
  ExpectInOrder(order);
  EXPECT_LT(StepOf("made TEndingStarter", readyStep), 0) << "no ending after a time-out";
  ExpectNothingMissing();
  KeepTape("episode5_gun_timeout");
  PlayBackInFreshProcess(saved);
}

VL_EPISODE_PLAYBACK_TEST(Episode5Flow)

}  // namespace
