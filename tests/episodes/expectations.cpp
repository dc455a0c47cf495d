// What each shipped episode must go through, from the rules of its scroll
// sections, set pieces and bosses: the moments in their order, and the
// classes it brings into play. One row an episode; the tape is the run that
// plays it from the title (tests/<folder>/<name>.tape).
#include <algorithm>
#include <memory>
#include <set>

#include "actors/Friend.h"
#include "bosses/Stage4Boss1.h"
#include "core/Main.h"
#include "effects/Climb.h"
#include "effects/ScreenFx.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "support/HitBounds.h"
#include "tests/episodes/EpisodeCheck.h"

namespace vlcheck {

namespace {

// Episode 1: the climb through the cloud layer (the sun rises half-way up,
// the mecha come), the storm tunnel that the climb's end starts, thickening
// (the sky flag cleared) and ending in its white flash (the flag set again)
// once the stage has travelled more than 47300, the descent, during which
// the sun, having lived through its phases after the storm (3) and in the
// descent (4), dies, and only after the descent the boss, beaten.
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
      Beaten("TBoss", "the boss is beaten"),
  };
}

// Play runs: the world plays and no cut scene holds it.
bool InPlay(const StepView& v) { return v.World().Phase == PhasePlaying && !v.World().CutScene; }

Checkpoint PlayBegins() { return {"play begins", InPlay}; }

// The class appears while the world plays (not in a cut scene).
Checkpoint MadeInPlay(const std::string& cls, const std::string& name) {
  return {name, [cls](const StepView& v) { return InPlay(v) && v.Alive(cls) > 0 && v.AliveBefore(cls) == 0; }};
}

// An allied ship of the type is alive while the world plays.
Checkpoint AllyInPlay(int type) {
  return {"an ally of type " + std::to_string(type) + " in play", [type](const StepView& v) {
            if (!InPlay(v)) return false;
            for (const TOBJ* o : v.World().Items)
              if (const auto* f = dynamic_cast<const TFriend*>(o); f && !f->Dead && f->Type == type) return true;
            return false;
          }};
}

// Every class of the list has been seen alive.
Checkpoint AllSeen(const std::vector<std::string>& classes, const std::string& name) {
  auto seen = std::make_shared<std::set<std::string>>();
  return {name, [classes, seen](const StepView& v) {
            for (const std::string& c : classes)
              if (v.Alive(c) > 0) seen->insert(c);
            return seen->size() == classes.size();
          }};
}

// The screen box around the hit areas of an object's collidable part;
// false when it has none.
bool HitBox(const TOBJ& o, int part, vltest::HitBounds& b) {
  b = vltest::PartHitBounds(o, part);
  return !b.Empty();
}

// Alive and on screen, with a margin for the sprite around its position.
bool Seen(const TOBJ* o) { return o && !o->Dead && o->X > -32 && o->X < 672 && o->Y > -32 && o->Y < 512; }

// The night vision draws a black and a white layer over the picture; one
// that shows at half its alpha or more hides everything drawn before it:
// every sprite of larger priority, and those of equal priority as the sort
// may put them (the order within a priority follows the textures).
bool UnderNightVision(const StepView& v, const TOBJ& o) {
  int top = 1 << 30;  // the object's sprite drawn last
  for (const TJoint* j : o.Parts)
    if (j && j->Sprite && j->Sprite->Visible) top = std::min<int>(top, j->Sprite->Priority);
  for (const TOBJ* n : v.World().Items) {
    const auto* nv = dynamic_cast<const TNightVision*>(n);
    if (!nv || nv->Dead) continue;
    const TJoint* fade = nv->Parts[size_t(nv->FadeLayer)];
    for (const TSpriteEX* layer : {fade ? fade->Sprite.get() : nullptr, nv->WhiteLayer ? nv->WhiteLayer->Sprite.get() : nullptr})
      if (layer && layer->Visible && layer->GetColorComponent(0) >= 128 && top >= layer->Priority) return true;
  }
  return false;
}

// The actor's whole scene (198 steps: the craft glides in, the two strokes,
// the departure, the two allies it sends) with neither the actor nor its
// craft ever hidden by the night vision.
Checkpoint ActorSceneInView() {
  struct Watch {
    int steps = 0, craftSteps = 0;
    bool hidden = false;
  };
  auto w = std::make_shared<Watch>();
  return {"the actor's scene, never under the night vision", [w](const StepView& v) {
            if (const TOBJ* actor = v.First("TFriend2")) {
              w->steps += 1;
              w->hidden = w->hidden || UnderNightVision(v, *actor);
              if (const TOBJ* craft = v.First("TYarareZako")) {
                w->craftSteps += 1;
                w->hidden = w->hidden || UnderNightVision(v, *craft);
              }
            }
            return v.AliveBefore("TFriend2") > 0 && v.Alive("TFriend2") == 0 && w->steps >= 190 &&
                   w->craftSteps >= 100 && !w->hidden;
          }};
}

// The gunships that come while the night vision runs are never on screen
// under its layers (checked up to the first boss, well after the stretch).
Checkpoint GunshipsInViewUnderTheNightVision() {
  struct Watch {
    int steps = 0;
    bool hidden = false;
  };
  auto w = std::make_shared<Watch>();
  return {"the gunships in the night vision's stretch, never under it", [w](const StepView& v) {
            if (v.Alive("TNightVision") > 0)
              for (const TOBJ* o : v.World().Items)
                if (Seen(o) && ClassOf(*o) == "TZako2_01") {
                  w->steps += 1;
                  w->hidden = w->hidden || UnderNightVision(v, *o);
                }
            return v.Alive("TStage2Boss1") > 0 && w->steps >= 120 && !w->hidden;
          }};
}

// Episode 2: the scripted opening and the starting scene that hands over to
// play; the waves after it, under a night vision that leaves the actor's
// scene and the gunships in view; the first boss, which the ship can beat
// before the stage's jump to 44700 (left alone, it leaves after the jump, at
// its deadline); the second boss with its guards (it flew past in the
// opening: here it comes to fight); its death ends the episode, and the
// submarine scene follows the clear; left alone, it leaves when the limit
// time runs out, and the run ends in time over.
std::vector<Checkpoint> Episode2(Exit first, Exit last) {
  std::vector<Checkpoint> c = {
      Made("TDemoManager"),
      Made("TStage2StartingDemo"),
      PlayBegins(),
      AllyInPlay(0),
      AllyInPlay(1),
      ActorSceneInView(),
      GunshipsInViewUnderTheNightVision(),
      MadeInPlay("TStage2Boss1", "the first boss comes"),
  };
  const Checkpoint jump = {"the stage reaches 44700",
                           [](const StepView& v) { return v.World().ScrollDistance >= 44700; }};
  const Checkpoint second = MadeInPlay("TStage2Boss2", "the second boss comes to fight");
  if (first == Exit::Beaten) {
    c.push_back(Beaten("TStage2Boss1", "the first boss is beaten"));
    c.push_back(jump);
    c.push_back(second);
  } else {
    // It turns to leave at its deadline, after the jump, and is still flying
    // off when the second boss comes.
    c.push_back(jump);
    c.push_back(second);
    c.push_back(Left("TStage2Boss1", "the first boss leaves at its deadline"));
  }
  if (last == Exit::Beaten) {
    c.push_back(Beaten("TStage2Boss2", "the second boss is beaten"));
    c.push_back(Made("TSubmarineDemo"));
  } else {
    c.push_back(Left("TStage2Boss2", "the second boss leaves as the limit time runs out"));
    c.push_back(Made("TGameOver"));
  }
  return c;
}

// The shutter's collision part comes down into the play field (its lower
// edge a quarter of the way down or more) while it stands on screen.
Checkpoint ShutterCloses() {
  return {"the shutter closes into the play field", [](const StepView& v) {
            const TOBJ* s = v.First("TShutter");
            vltest::HitBounds b;
            return s && HitBox(*s, 0, b) && b.Y1 >= 120 && b.X1 > 0 && b.X0 < 640;
          }};
}

// The closed shutter sweeps across the screen from the right of the ship to
// its left, and the ship's core never touches its collision part.
Checkpoint ShipPassesTheShutter() {
  struct Watch {
    bool ahead = false, touched = false;
  };
  auto w = std::make_shared<Watch>();
  return {"the ship passes the closed shutter untouched", [w](const StepView& v) {
            const TOBJ* s = v.First("TShutter");
            const TOBJ* ship = v.World().Player.Get();
            vltest::HitBounds shutter, core;
            if (!s || !ship || !HitBox(*s, 0, shutter) || !HitBox(*ship, 1, core) || shutter.Y1 < 120) return false;
            w->touched = w->touched || shutter.Overlaps(core);
            if (shutter.X0 > core.X1) w->ahead = true;
            return w->ahead && shutter.X1 < core.X0 && !w->touched;
          }};
}

// Episode 3: the opening with the allies, play, an ally of type 2 diving in
// with its beam volley, the shutter closing into the play field and the ship
// passing it, the set pieces of the 3D ground that meet the play field (the
// ground, the shutter, the elevator), and only then the boss, beaten, or
// leaving when the limit time runs out (its beams then end the run).
std::vector<Checkpoint> Episode3(Exit boss) {
  return {
      Made("TStage3StartingDemo"),
      PlayBegins(),
      AllyInPlay(2),
      MadeInPlay("TBeamControl", "the allies' beam volley"),
      ShutterCloses(),
      ShipPassesTheShutter(),
      AllSeen({"TLandscape", "TShutter", "TElevator"}, "the ground, the shutter and the elevator in play"),
      MadeInPlay("TStage3Boss", "the boss comes"),
      boss == Exit::Beaten ? Beaten("TStage3Boss", "the boss is beaten")
                           : Left("TStage3Boss", "the boss leaves as the limit time runs out"),
      boss == Exit::Beaten ? Made("TResult2") : Made("TBSBeamGen_St3"),
  };
}

// The core is made beyond the right edge (its glow wholly off the screen)
// and comes into view as the stage scrolls on to its halt.
Checkpoint CoreComesInFromTheRight() {
  auto firstX = std::make_shared<int>(-1);
  return {"the core comes into view from beyond the right edge", [firstX](const StepView& v) {
            const auto* c = dynamic_cast<const TStage4Boss1*>(v.First("TStage4Boss1"));
            if (!c) return false;
            if (*firstX < 0) *firstX = c->X;
            return *firstX >= 720 && c->X <= 600 && v.World().ScrollDistance < TStage4Boss1::HoldDistance;
          }};
}

// From 47915 the stage stands still (scroll speed 0) while the core fights,
// and the core stands in view right of x 200 all that time, to its end.
Checkpoint CoreHoldsTheStageInView() {
  struct Watch {
    int steps = 0;
    bool broken = false;
  };
  auto w = std::make_shared<Watch>();
  return {"the stage halts at 47915 with the core in view right of x 200 until its end", [w](const StepView& v) {
            const auto* c = dynamic_cast<const TStage4Boss1*>(v.First("TStage4Boss1"));
            if (!c) return false;
            const TOBJList& world = v.World();
            if (c->State[5] == 0) {
              if (world.ScrollDistance >= TStage4Boss1::HoldDistance) {
                w->steps += 1;
                w->broken = w->broken || world.ScrollDistance != TStage4Boss1::HoldDistance ||
                            world.ScrollSpeed != 0 || c->X <= 200 || c->X > 608;
              }
              return false;
            }
            return w->steps >= 600 && !w->broken;
          }};
}

// Episode 4: the opening, play, the mid-boss warped in by its generator and
// beaten or gone at its leave, the core coming into view from the right and
// standing in view while it holds the stage, the wall of explosions it
// releases once destroyed or given up (the core goes a step later), and the
// ending scene once the ship has flown far enough ahead of it (or the blast
// ends the run when the time runs out).
std::vector<Checkpoint> Episode4(Exit midBoss, Exit core) {
  return {
      Made("TStage4StartingDemo"),
      PlayBegins(),
      Made("TStage4Boss2Gene"),
      Made("TStage4Boss2"),
      midBoss == Exit::Beaten ? Beaten("TStage4Boss2", "the mid-boss is beaten")
                              : Left("TStage4Boss2", "the mid-boss leaves"),
      Made("TStage4Boss1"),
      CoreComesInFromTheRight(),
      CoreHoldsTheStageInView(),
      Made("TStage4Boss1Exp"),
      core == Exit::Beaten ? Beaten("TStage4Boss1", "the core, destroyed, is gone")
                           : Left("TStage4Boss1", "the core, given up, is gone"),
      core == Exit::Beaten ? Made("TStage4EndingDemo") : Made("TGameOver"),
  };
}

// Episode 5: the opening over the sandstorm, play, the sea creature (beaten,
// or gone by 18000) and the swordsman it hands over to (beaten, or gone by
// 38000), then the last boss, whose defeat ends the game's last stage with
// the wind of light; left alone, it charges at 7 s of limit time left and
// its eraser ends the run at 0.
std::vector<Checkpoint> Episode5(Exit sea, Exit sword, Exit last) {
  return {
      Made("TStage5StartingDemo"),
      PlayBegins(),
      Made("TStage5Boss1"),
      sea == Exit::Beaten ? Beaten("TStage5Boss1", "the first form is beaten")
                          : Left("TStage5Boss1", "the first form leaves"),
      Made("TStage5Boss2"),
      sword == Exit::Beaten ? Beaten("TStage5Boss2", "the swordsman is beaten")
                            : Left("TStage5Boss2", "the swordsman leaves"),
      Made("TStage5Boss3"),
      last == Exit::Beaten ? Made("TBossExpWind") : Made("TEraserCore"),
  };
}

}  // namespace

const std::vector<EpisodeExpectation>& ShippedEpisodes() {
  static const std::vector<std::string> kEpisode1 = {
      // the opening and the sky
      "TStage1StartingDemo", "TMotherShip", "TSky2", "TCloudMaker", "TCloud", "TCloudMaker4", "TCloud3",
      "TWarningGauge2",
      // the waves
      "TZ01Gene", "TZako01", "TZ01BFire", "TZ01Shot", "TZ02Gene", "TZako02", "TZ01Shot2", "TZ03Gene", "TZako03",
      "TZ04Gene", "TZ04Warn", "TZako04", "TZako05", "TZ05Missile", "TZBeamPart",
      // the climb, the sun, the mecha, the storm and the descent
      "TVScroll", "TSunShine", "TSun2", "TFlare", "TTransGene", "TTransFormer", "TTransBeamCore", "TTransBeamPart",
      "TCloudMaker2", "TCloud2", "TCloudFast", "TRain", "TDownScroll",
      // the boss and its weapons
      "TBoss", "TBossGauge2", "TWeakPoint2", "TBossShot0", "THoming", "TFunnel"};
  // Episodes 2 to 5: the script's commands, what their spawners release and
  // what the bosses bring with them or summon.
  static const std::vector<std::string> kEpisode2 = {
      // the opening
      "TDemoManager", "TStage2StartingDemo", "TStage2ScrollBlur",
      // the waves: gunships, beam ships, light fighters and their spawner,
      // turrets, sprayers and rotating bars with their after-images; the
      // allies ("ShowFriend", types up to 8 and above), the night vision
      "TZ02_1Gene", "TZako2_01", "TZ02_5Gene", "TZako2_05", "TZ02_6Gene", "TZako2_06", "TZako2_04", "TZako2_02",
      "TZako2_03", "TRevBarBasic", "TFriend", "TFriend2", "TNightVision",
      // the first boss with its warning and the cursor that points at it
      "TWarningGauge2", "TStage2Boss1", "TAttractionCursor",
      // the fade before the jump; the final boss, its guards and their beam
      // cores
      "TBoxContrl", "TStage2Boss2", "TStage2Guard", "TStage2GuardBWS", "TBoss2BeamCore"};
  static const std::vector<std::string> kEpisode3 = {
      "TStage3StartingDemo", "TFriend", "TBeamControl",
      // the waves
      "TZ02_1Gene", "TZako2_01", "TZako3_01", "TZ02_6Gene", "TZako2_06", "TZ02_5Gene", "TZako2_05",
      // the ground's set pieces
      "TLandscape", "TShutter", "TElevator",
      // the boss and its bits
      "TStage3Boss", "TStage3BossBit"};
  static const std::vector<std::string> kEpisode4 = {
      "TStage4StartingDemo",
      // the waves, the guards and the rotating bars
      "TZ02_1Gene", "TZako2_01", "TStage4Guard", "TZ02_6Gene", "TZako2_06", "TZako3_01", "TZ02_5Gene", "TZako2_05",
      "TZako2_02", "TZako2_04", "TZako2_03", "TRevBarBasic",
      // the mid-boss, the core and its blast
      "TStage4Boss2Gene", "TStage4Boss2", "TStage4Boss1", "TStage4Boss1Exp"};
  static const std::vector<std::string> kEpisode5 = {
      "TStage5StartingDemo", "TSandStorm", "TStage5MusicControl", "TFriend",
      // the waves: the episode-1 fighters and chargers come back among the
      // later ones
      "TZ01Gene", "TZako01", "TZ02Gene", "TZako02", "TZako3_01", "TZako2_02", "TZ02_1Gene", "TZako2_01", "TZ02_5Gene",
      "TZako2_05", "TZ02_6Gene", "TZako2_06", "TZako2_04",
      // the sea form with its shadow; the swordsman with its bits, the
      // fighters it summons, and the bars it leaves behind when it is
      // destroyed early
      "TStage5Boss1", "TBossShadow", "TStage5Boss2", "TStage3BossBit", "TZ02_3Gene", "TZako2_03", "TRevBarBasic",
      // the last boss and its hair
      "TStage5Boss3", "TStage5Boss3HairControler", "TStage5Boss3Hair"};
  auto with = [](std::vector<std::string> classes, std::initializer_list<const char*> more) {
    classes.insert(classes.end(), more.begin(), more.end());
    return classes;
  };
  static const std::vector<EpisodeExpectation> table = {
      {1, "ep1flow/episode1_gun_boss.tape", Episode1, kEpisode1},
      {2, "ep2flow/gun_beats_the_bosses.tape", [] { return Episode2(Exit::Beaten, Exit::Beaten); },
       with(kEpisode2, {"TSubmarineDemo", "TSubmarine"})},
      {2, "ep2flow/blade_leaves_the_final_boss.tape", [] { return Episode2(Exit::Left, Exit::Left); }, kEpisode2},
      {3, "ep3flow/gun_ship_beats_the_boss.tape", [] { return Episode3(Exit::Beaten); }, kEpisode3},
      {3, "ep3flow/blade_ship_time_over.tape", [] { return Episode3(Exit::Left); },
       with(kEpisode3, {"TBSBeamGen_St3", "TBSBeam_St3"})},
      {4, "ep4flow/gun_ship_destroys_the_core.tape", [] { return Episode4(Exit::Beaten, Exit::Beaten); },
       with(kEpisode4, {"TStage4EndingDemo"})},
      {4, "ep4flow/blade_ship_leaves_the_core.tape", [] { return Episode4(Exit::Beaten, Exit::Left); }, kEpisode4},
      {5, "ep5flow/episode5_blade_ending.tape", [] { return Episode5(Exit::Beaten, Exit::Beaten, Exit::Beaten); },
       with(kEpisode5, {"TBossExpWind"})},
      // Left alone, the last boss summons beam ships of its own before its
      // eraser.
      {5, "ep5flow/episode5_gun_timeout.tape", [] { return Episode5(Exit::Beaten, Exit::Beaten, Exit::Left); },
       with(kEpisode5, {"TZako2_05_2", "TEraserCore"})},
  };
  return table;
}

}  // namespace vlcheck
