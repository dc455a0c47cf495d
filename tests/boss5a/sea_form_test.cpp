// The episode-5 sea form: how it is built (or not), where its hits land,
// its gun aim, its chooser and deadline, its leap, its death and leave, and
// the single second form either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bosses/Stage5Boss1.h"
#include "core/Main.h"
#include "core/screens/HudGauges.h"
#include "effects/Wipes.h"
#include "tests/boss5a/sea_form_fixture.h"

namespace {

using boss3test::ScopedRecorder;
using boss5atest::SeaFormTest;

// Adds nothing to the fixture: tests build the boss either raw through MakeSeaForm, mid-entrance,
// or past its entrance through BossAtRest.
class SeaForm : public SeaFormTest {};

TEST_F(SeaForm, BuiltFromDefinitionEightWithItsShadowOnTheWater) {
  // Runs twice, with the extra effects off and on: the part count goes from 16 to 32 with them on,
  // and only then is there a part 16 to check.
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(ex));
    ExEffects = ex;
    // Clears the first pass's boss so the second build starts from an empty world.
    world->KillAll();
    world->FreeDeadObjects();
    auto* b = MakeSeaForm(700, 240);
    ASSERT_NE(b, nullptr);
    // The creation key is TStage5Boss1, yet the object reports the base class's Name.
    EXPECT_EQ(b->Name, "TBossBase");
    EXPECT_EQ(b->HP, 1280);
    EXPECT_EQ(b->MaxHP, 1280);
    EXPECT_EQ(b->Armour, 10);
    EXPECT_EQ(b->ScoreValue, 100000);
    EXPECT_TRUE(b->IsCommander);
    EXPECT_EQ(b->CommanderBonus, 5000);
    EXPECT_EQ(b->RootPart, 13);
    EXPECT_EQ(b->FlashCount, 16);
    EXPECT_EQ(b->Deadline, 18000);
    EXPECT_EQ(b->State[6], 1);
    EXPECT_EQ(b->PartCount, ex ? 32 : 16);
    // Only the glow copies are faint.
    EXPECT_EQ(b->Parts[15]->Sprite->GetColorComponent(0), 255);
    if (ex) {
      EXPECT_EQ(b->Parts[16]->Sprite->GetColorComponent(0), 16);
    }
    // The root carries every part: moving it moves the head.
    const float hx = b->Parts[2]->Sprite->X;
    // Moved back at once so the root ends where it was built.
    b->Parts[13]->MoveBy(10, 0);
    EXPECT_FLOAT_EQ(b->Parts[2]->Sprite->X, hx + 10);
    b->Parts[13]->MoveBy(-10, 0);
    TBossShadow* s = b->Shadow.Get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Y, 480);
    EXPECT_EQ(s->Near, -200);
    EXPECT_EQ(s->Far, 300);
    EXPECT_EQ(s->TargetPart, 0);
  }
}

TEST_F(SeaForm, TheProgramFolderPutsItsPosesAtRows40To46AndTheLastBossAt60) {
  // Rows are numbered across the members: every member before moves them.
  EXPECT_EQ(world->MotionDefs[40].Name, "idle");
  EXPECT_EQ(world->MotionDefs[46].Name, "sky");
  EXPECT_EQ(world->MotionDefs[41].Rows.size(), 16u);
  // Sums the rows of every .mot member that comes before stage5boss3.mot in archive order; that
  // total, 60, is the row index the member's first pose gets.
  size_t before = 0;
  for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
    if (name == "stage5boss3.mot") break;
    if (name.ends_with(".mot"))
      before += ParseMotionDefinition(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      name)
                    .size();
  }
  EXPECT_EQ(before, 60u);
}

TEST_F(SeaForm, ADefinitionThatFallsShortIsReportedAndMakesNoBoss) {
  // Each case shrinks one definition below what the boss needs, and the report names the index and
  // the count; keeping 46 motion rows (0..45), for example, leaves row 46 missing.
  ExpectNothingMadeFrom(
      {
        {"fifteen parts", [](TOBJList& w) { w.SpriteDefs[8].Parts.resize(15); },
         "TStage5Boss1: sprite definition 8 has 15 parts, needs 16; no boss made"},
        {"eight definitions", [](TOBJList& w) { w.SpriteDefs.resize(8); },
         "TStage5Boss1: sprite definition 8 is missing (8 loaded); no boss made"},
        {"rows up to 45", [](TOBJList& w) { w.MotionDefs.resize(46); },
         "TStage5Boss1: motion row 46 is missing (46 loaded); no boss made"},
        {"a short aiming row", [](TOBJList& w) { w.MotionDefs[41].Rows.resize(15); },
         "TStage5Boss1: motion row 41 has 15 entries, needs 16; no boss made"},
      },
      [&] { return SpawnObject(*world, "TStage5Boss1", {700, 240}); });
}

TEST_F(SeaForm, EntranceDropsIntoTheSeaSplashesAndMarksTheWeakPart) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TSplashDebris", "TWeakPoint2"}, &made);
  auto* b = MakeSeaForm(700, 240);
  ASSERT_NE(b, nullptr);
  // The position is the head's, not the root's.
  WorldStep();
  int hx = 0, hy = 0;
  PartCentre(b, 2, hx, hy);
  EXPECT_EQ(b->X, hx);
  EXPECT_LT(b->Y, 0);
  // Steps until the first recorded creation: the two splashes at X − 176 and X + 176 on Y 470,
  // which come only once the boss has fallen to at least 70.
  ASSERT_GE(StepUntil([&] { return !made.empty(); }, 200), 0);
  EXPECT_GE(b->Y, 70);
  EXPECT_EQ(made, (std::vector<std::string>{"TSplashDebris(" + std::to_string(b->X - 176) + ",470)",
                                            "TSplashDebris(" + std::to_string(b->X + 176) + ",470)"}));
  EXPECT_TRUE(world->QuakeActive);
  EXPECT_NE(std::find(audio.begin(), audio.end(), "sound:49,10"), audio.end());
  // The weak-part marker is made only as the entrance state ends, as the third creation, and the
  // first volley (State[1]) is set then.
  ASSERT_GE(StepUntil([&] { return b->State[6] == 0; }, 200), 0);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[2].rfind("TWeakPoint2(", 0), 0u);
  EXPECT_EQ(b->State[1], 1);
}

// Where each kind of blow lands and what it costs: shots only on the weak
// part, the blade half elsewhere, missiles minus armour anywhere.
TEST_F(SeaForm, HitsByWeaponAndPlace) {
  struct Case {
    const char* What;
    uint8_t Group;
    bool OnWeak;
    int Damage;
    int Loss;
    bool Flash;
    const char* Sound;
  };
  // Damage 91 rather than 90 shows the blade's halving rounds down to 45; a missile's 30 less the
  // armour of 10 gives 20 in either place, with no sound.
  const Case cases[] = {
      {"shot on the weak part", GroupPlayerShot, true, 30, 30, true, "sound:7,7"},
      {"shot on the hull", GroupPlayerShot, false, 30, 0, false, "sound:18,7"},
      {"blade on the weak part", GroupPlayer, true, 90, 90, true, "sound:7,7"},
      {"blade on the hull", GroupPlayer, false, 91, 45, false, "sound-scaled-60:35"},
      {"missile on the weak part", GroupPlayerMissile, true, 30, 20, true, ""},
      {"missile on the hull", GroupPlayerMissile, false, 30, 20, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    world->KillAll();
    world->FreeDeadObjects();
    auto* b = BossAtRest();
    ASSERT_NE(b, nullptr);
    int x = 0, y = 0;
    // Part 15 is the weak part; the hull point is 100 right of and 30 below the root's centre, and
    // PartHit[15] confirms that point misses part 15.
    if (c.OnWeak) PartCentre(b, 15, x, y);
    else {
      PartCentre(b, 13, x, y);
      x += 100;
      y += 30;
    }
    auto* a = AttackerOn(c.Group, x, y, c.Damage);
    // Gives the stroke a serial; for the blade, the repeat Hit below carries the same serial and
    // must cost nothing.
    a->AttackSerial = 5;
    audio.clear();
    ASSERT_TRUE(PartsOverlap(a, b));
    EXPECT_EQ(b->PartHit[15], c.OnWeak);
    const int rootX = RoundToInt(b->Parts[13]->Sprite->X);
    b->Hit(a);
    EXPECT_EQ(b->HP, 1280 - c.Loss);
    EXPECT_EQ(b->LockHP, b->HP);
    // A green channel of 0 on parts 0 and 15 marks the flash; the shot and the blade on the hull
    // leave it at 255.
    EXPECT_EQ(b->Parts[0]->Sprite->GetColorComponent(1), c.Flash ? 0 : 255);
    EXPECT_EQ(b->Parts[15]->Sprite->GetColorComponent(1), c.Flash ? 0 : 255);
    if (*c.Sound) {
      EXPECT_NE(std::find(audio.begin(), audio.end(), c.Sound), audio.end());
    } else {
      EXPECT_TRUE(audio.empty());
    }
    // Everything that hurts pushes the boss by a pixel.
    EXPECT_EQ(RoundToInt(b->Parts[13]->Sprite->X), rootX + (c.Loss > 0 ? 1 : 0));
    if (c.Group == GroupPlayer) {
      // The same stroke hurts once.
      b->Hit(a);
      EXPECT_EQ(b->HP, 1280 - c.Loss);
    }
  }
}

TEST_F(SeaForm, OnlyAMissileKillPassesItsMultiplier) {
  struct Case {
    uint8_t Group;
    int Multiplier;
  };
  for (const Case& c : {Case{GroupPlayerShot, 1}, Case{GroupPlayer, 1}, Case{GroupPlayerMissile, 8}}) {
    SCOPED_TRACE(int(c.Group));
    world->KillAll();
    world->FreeDeadObjects();
    auto* b = BossAtRest();
    // With HP 5 and damage 100 on the weak part, every weapon kills (a missile still deals 90
    // after armour), so only the multiplier rule differs between cases.
    b->HP = 5;
    int x = 0, y = 0;
    PartCentre(b, 15, x, y);
    auto* a = AttackerOn(c.Group, x, y, 100);
    a->ScoreMultiplier = 8;
    a->AttackSerial = 1;
    ASSERT_TRUE(PartsOverlap(a, b));
    b->Hit(a);
    EXPECT_LE(b->HP, 0);
    EXPECT_EQ(b->ScoreMultiplier, c.Multiplier);
  }
}

TEST_F(SeaForm, GunAIsNeverTurnedBackward) {
  auto* b = BossAtRest();
  int mx = 0, my = 0;
  b->Muzzle(5, mx, my);
  struct Case {
    int DX, DY;
    bool Held;
  };
  // Ahead (left), up ahead, steeply below and behind.
  const Case cases[] = {{-300, 0, false}, {-200, -200, false}, {-300, 100, false},
                        {300, 0, true},   {0, 300, true},      {-40, 300, true}, {200, -300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.DX) + "," + std::to_string(c.DY));
    // AimGun turns gun A toward the point; a free angle from 1024 to 3328 inclusive, which points
    // behind, is held at 1024.
    b->AimGun(mx + c.DX, my + c.DY);
    // The unclamped angle in 4096 units; straight left is 0, as the last check shows, so the held
    // band is the rear half of the circle.
    const int free = TBossBase::GunAngleFrom(mx, my, mx + c.DX, my + c.DY);
    const bool back = free >= 1024 && free <= 3328;
    EXPECT_EQ(back, c.Held);
    EXPECT_EQ(b->GunAngle, c.Held ? 1024 : free);
    // Row 41 follows the aim: part 5 gets the angle and part 3 the angle plus 512.
    EXPECT_EQ(world->MotionDefs[41].Rows[5].Angle, b->GunAngle);
    EXPECT_EQ(world->MotionDefs[41].Rows[3].Angle, b->GunAngle + 512);
  }
  // The boundaries themselves are held, just outside them not.
  EXPECT_EQ(TBossBase::GunAngleFrom(0, 0, -100, 0), 0);
}

TEST_F(SeaForm, SetGunAngleWritesTheRowOfTheGunAsked) {
  auto* b = BossAtRest();
  // −512 wraps to 3584; gun 0 writes row 41, with parts 5 and 3 both given the same value here.
  b->SetGunAngle(-512, 0);
  EXPECT_EQ(b->GunAngle, 3584);
  EXPECT_EQ(world->MotionDefs[41].Rows[5].Angle, 3584);
  EXPECT_EQ(world->MotionDefs[41].Rows[3].Angle, 3584);
  // 4100 wraps to 4; gun 1 writes row 42, part 6 with 4 and part 4 with 4 + 512 = 516.
  b->SetGunAngle(4100, 1);
  EXPECT_EQ(b->GunAngle, 4);
  EXPECT_EQ(world->MotionDefs[42].Rows[6].Angle, 4);
  EXPECT_EQ(world->MotionDefs[42].Rows[4].Angle, 516);
  // Gun index 2 leaves GunAngle at 4.
  b->SetGunAngle(100, 2);
  EXPECT_EQ(b->GunAngle, 4);
}

TEST_F(SeaForm, TheCycleAndTheDeadlineAtTheHandOver) {
  auto* b = BossAtRest();
  struct Step {
    int Finished, Next;
  };
  // The order after each finished action: 6 (entrance), 1, 2, 3, 4, 7, 8, then 1 again; the
  // finished one is cleared unless it is also the next, and State[9] stays 0.
  for (const Step& s : {Step{6, 1}, Step{1, 2}, Step{2, 3}, Step{3, 4}, Step{4, 7}, Step{7, 8}, Step{8, 1}}) {
    SCOPED_TRACE(s.Finished);
    b->State.fill(0);
    b->State[size_t(s.Finished)] = 3;
    b->ChooseNextAction(s.Finished);
    EXPECT_EQ(b->State[size_t(s.Finished)], s.Finished == s.Next ? 1 : 0);
    EXPECT_EQ(b->State[size_t(s.Next)], 1);
    EXPECT_EQ(b->State[9], 0);
  }
  // At ScrollDistance 18000, the boss's Deadline, the choice after the rain is State[9], the
  // leave, instead of the volley.
  world->ScrollDistance = 18000;
  b->State.fill(0);
  b->State[8] = 3;
  b->ChooseNextAction(8);
  EXPECT_EQ(b->State[1], 0);
  EXPECT_EQ(b->State[9], 1);
}

TEST_F(SeaForm, AVolleyFiresElevenBulletsAndThreeHomingShotsAPassThreeTimes) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TBoss3Shot", "TZakoHomingCore3", "TShotFireLarge", "TMissileFlash"}, &made);
  auto* b = BossAtRest();
  b->State[1] = 1;
  int bullets = 0, homing = 0;
  ASSERT_GE(StepUntil(
                [&] {
                  // Counts and clears the recordings every step so that none is counted twice.
                  for (const auto& m : made) {
                    bullets += m.rfind("TBoss3Shot(", 0) == 0;
                    homing += m.rfind("TZakoHomingCore3(", 0) == 0;
                  }
                  made.clear();
                  return b->State[1] == 0;
                },
                2000),
            0);
  // Three passes of 11 bullets and 3 homing shots each.
  EXPECT_EQ(bullets, 33);
  EXPECT_EQ(homing, 9);
  // The fans follow at once.
  EXPECT_GE(b->State[2], 1);
}

TEST_F(SeaForm, TheLeapArcsSixtyOneStepsAndLands366PixelsLeft) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TSplashDebris"}, &made);
  auto* b = BossAtRest();
  made.clear();
  world->ScrollSpeed = 0;  // no fast-scroll drift
  // The shadow's offset from part 0, kept to show afterwards that the shadow tracks part 0.
  const int shadowOffset = b->Shadow.Get()->X - RoundToInt(b->Parts[0]->Sprite->X);
  b->State[7] = 1;
  b->Timer[7] = 0;
  // State[7] 1 is the lead-up; 2 is the airborne arc counted below.
  ASSERT_GE(StepUntil([&] { return b->State[7] == 2; }, 100), 0);
  const float x0 = b->Parts[13]->Sprite->X, y0 = b->Parts[13]->Sprite->Y;
  float top = y0;
  int air = 0;
  while (b->State[7] == 2 && air < 200) {
    WorldStep();
    ++air;
    top = std::min(top, b->Parts[13]->Sprite->Y);
  }
  // 61 steps of 6 px make the 366; the arc peaks 465 px above the take-off and lands at the same
  // height.
  EXPECT_EQ(air, 61);
  EXPECT_FLOAT_EQ(b->Parts[13]->Sprite->X, x0 - 366);
  EXPECT_FLOAT_EQ(b->Parts[13]->Sprite->Y, y0);
  EXPECT_FLOAT_EQ(top, y0 - 465);
  EXPECT_EQ(made.size(), 2u);
  // The shadow keeps to the back part as the creature flies.
  WorldStep();
  EXPECT_EQ(b->Shadow.Get()->X, RoundToInt(b->Parts[0]->Sprite->X) + shadowOffset);
}

TEST_F(SeaForm, BeatenMidLeapItFinishesTheArcThenIsBlownAwayAndOneSecondFormComes) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TSplashDebris", "TStage5Boss2", "TExplarge"}, &made);
  auto* b = BossAtRest();
  made.clear();
  world->ScrollSpeed = 0;
  b->State[7] = 1;
  ASSERT_GE(StepUntil([&] { return b->State[7] == 2; }, 100), 0);
  const float x0 = b->Parts[13]->Sprite->X;
  const int mothership = world->MotherShipHP;
  // Killed 20 steps into the arc.
  ASSERT_GE(StepUntil([&] { return b->Timer[7] == 20; }, 100), 0);
  b->HP = 0;
  WorldStep();
  // The death shows at once as State[5] 2, one large explosion and a root that is no longer
  // collidable, while the arc continues.
  EXPECT_EQ(b->State[5], 2);
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& m) { return m.rfind("TExplarge(", 0) == 0; }),
            1);
  EXPECT_EQ(b->Parts[13]->Sprite->Collidable, 0);
  // The arc goes on: 61 steps of 6 px, the death not moving it meanwhile.
  ASSERT_GE(StepUntil([&] { return b->State[7] == 3; }, 100), 0);
  EXPECT_FLOAT_EQ(b->Parts[13]->Sprite->X, x0 - 366);
  EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& m) { return m.rfind("TSplash", 0) == 0; }),
            2);
  // The leap sees the death at its next decision and ends there; only then
  // is the boss blown off to the left.
  ASSERT_GE(StepUntil([&] { return b->State[7] == 0; }, 100), 0);
  EXPECT_FLOAT_EQ(b->Parts[13]->Sprite->X, x0 - 366);
  ASSERT_GE(StepUntil([&] { return b->Dead; }, 1000), 0);
  for (int i = 0; i < 50; ++i) WorldStep();
  // The second form is made once, at (400, −200).
  EXPECT_EQ(std::count(made.begin(), made.end(), "TStage5Boss2(400,-200)"), 1);
  // A beaten boss costs the mothership nothing.
  EXPECT_EQ(world->MotherShipHP, mothership);
}

TEST_F(SeaForm, PastTheDeadlineMidAttackItFinishesThenSwimsOffAtTheMothershipsCost) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TStage5Boss2", "TMotherShipDamaged"}, &made);
  auto* b = BossAtRest();
  world->MotherShipHP = 12000;
  b->State[3] = 1;  // the water charge
  // Waits for the charge's move phase (State[3] 2) before passing the deadline; the wait's result
  // is not checked.
  StepUntil([&] { return b->State[3] == 2; }, 200);
  world->ScrollDistance = 18000;
  // The charge goes on to its end, and nothing further starts.
  ASSERT_GE(StepUntil([&] { return b->State[3] == 0; }, 1000), 0);
  EXPECT_EQ(b->State[4], 0);
  EXPECT_EQ(b->State[9], 1);
  // A reference kept apart from the boss, to see the shadow removed along with it.
  TObjectRef<TBossShadow> shadow = b->Shadow;
  ASSERT_NE(shadow.Get(), nullptr);
  ASSERT_GE(StepUntil([&] { return b->Dead; }, 2000), 0);
  for (int i = 0; i < 50; ++i) WorldStep();
  // Leaving past the deadline halves the mothership, from 12000 to 6000, and a damaged-mothership
  // object is made after the second form.
  EXPECT_EQ(world->MotherShipHP, 6000);
  EXPECT_EQ(std::count(made.begin(), made.end(), "TStage5Boss2(400,-200)"), 1);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].rfind("TMotherShipDamaged(", 0), 0u);
  // The shadow went with the boss.
  EXPECT_EQ(shadow.Get(), nullptr);
}

TEST_F(SeaForm, BeatenWhileLeavingItDiesAndStillOnlyOneSecondFormComes) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TStage5Boss2", "TMotherShipDamaged"}, &made);
  auto* b = BossAtRest();
  world->MotherShipHP = 12000;
  b->State[9] = 1;
  // Waits until the leave has carried it left of x 100, then kills it there.
  ASSERT_GE(StepUntil([&] { return b->State[9] == 2 && b->X < 100; }, 1000), 0);
  b->HP = 0;
  ASSERT_GE(StepUntil([&] { return b->Dead; }, 2000), 0);
  for (int i = 0; i < 50; ++i) WorldStep();
  EXPECT_EQ(made, std::vector<std::string>{"TStage5Boss2(400,-200)"});
  // A beaten boss costs the mothership nothing.
  EXPECT_EQ(world->MotherShipHP, 12000);
}

}  // namespace
