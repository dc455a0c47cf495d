// The episode-5 swordsman: how it is built (or not) from the program
// folder's definition 9 and rows 48..59, its entrance with the bits in a
// bow, the windows in which its blades collide, its escorts, its leave at
// the deadline distance in the middle of an attack, and its death.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bosses/Stage3BossBit.h"
#include "bosses/Stage5Boss2.h"
#include "core/Main.h"
#include "core/screens/HudGauges.h"
#include "effects/Lightning.h"
#include "engine/base/Define.h"
#include "tests/boss5c/swordsman_fixture.h"
#include "tools/fixtures/Art.h"
#include "tools/fixtures/Stage5Boss2Definitions.h"

namespace {

using boss3test::ScopedRecorder;
using boss5ctest::SwordsmanTest;

class Swordsman : public SwordsmanTest {};

std::vector<TStage3BossBit*> LiveBits(const TOBJList& w) {
  std::vector<TStage3BossBit*> r;
  for (TOBJ* o : w.Items)
    if (auto* b = dynamic_cast<TStage3BossBit*>(o); b && !b->Dead) r.push_back(b);
  return r;
}

TEST_F(Swordsman, BuiltFromDefinitionNineWithFourBitsAndItsBladesSheathed) {
  for (uint8_t ex : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(ex));
    ExEffects = ex;
    world->KillAll();
    world->FreeDeadObjects();
    auto* b = MakeSwordsman(400, -200);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name, "TBossBase");
    EXPECT_EQ(b->HP, 2000);
    EXPECT_EQ(b->MaxHP, 2000);
    EXPECT_EQ(b->Armour, 20);
    EXPECT_EQ(b->Damage, 1000);
    EXPECT_EQ(b->ScoreValue, 100000);
    EXPECT_TRUE(b->IsCommander);
    EXPECT_EQ(b->CommanderBonus, 5000);
    EXPECT_EQ(b->FlashCount, 14);
    EXPECT_EQ(b->Deadline, 38000);
    EXPECT_EQ(b->RootPart, 0);
    EXPECT_EQ(b->IdlePose, 48);
    EXPECT_EQ(b->MovePoseLeft, 49);
    EXPECT_EQ(b->MovePoseRight, 50);
    EXPECT_EQ(b->State[6], 1);
    ASSERT_EQ(b->PartCount, ex ? 28 : 14);
    EXPECT_EQ(b->HasGlowCopies(), ex != 0);
    EXPECT_NE(b->GetGauge(), nullptr);
    // The body meets the ship; the blades only in a cut; the glow copies
    // are faint.
    EXPECT_TRUE(Colliding(b, 0));
    EXPECT_FALSE(Colliding(b, 12));
    EXPECT_FALSE(Colliding(b, 13));
    if (ex) {
      EXPECT_EQ(b->Parts[14]->Sprite->GetColorComponent(0), 96);
      EXPECT_EQ(b->Parts[27]->Sprite->GetColorComponent(0), 96);
      EXPECT_EQ(b->Parts[13]->Sprite->GetColorComponent(0), 255);
    }
    // The idle pose is taken at once.
    for (int p : {3, 12, 13}) EXPECT_EQ(b->Parts[size_t(p)]->Angle, world->MotionDefs[48].Rows[size_t(p)].Angle) << p;
    // Four bits on the boss's spot, each with its light.
    const auto bits = LiveBits(*world);
    ASSERT_EQ(bits.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b->Bit(i), bits[size_t(i)]);
      EXPECT_EQ(bits[size_t(i)]->X, b->X);
      EXPECT_EQ(bits[size_t(i)]->Y, b->Y);
      EXPECT_NE(bits[size_t(i)]->Light.Get(), nullptr);
    }
  }
}

TEST_F(Swordsman, TheProgramFolderHoldsItsPartsAndRows48To59AndKeepsTheLastBossAt60) {
  ASSERT_GT(world->SpriteDefs.size(), 9u);
  const auto& parts = world->SpriteDefs[9].Parts;
  ASSERT_EQ(parts.size(), 14u);
  // The blades are long, held by the forearms, and have hit quads.
  for (int p : {12, 13}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(parts[size_t(p)].Right - parts[size_t(p)].Left, vlfix::Stage5Boss2BladeLength);
    EXPECT_NE(parts[size_t(p)].P1x, parts[size_t(p)].P4x);
  }
  EXPECT_EQ(parts[12].Parent, 4);
  EXPECT_EQ(parts[13].Parent, 6);
  // Rows are numbered across the members: the spare rest pose is row 47,
  // the swordsman's own poses 48 to 59, the last boss's from 60.
  EXPECT_EQ(world->MotionDefs[47].Name, "rest");
  EXPECT_EQ(world->MotionDefs[48].Name, "idle");
  EXPECT_EQ(world->MotionDefs[52].Name, "cutOne");
  EXPECT_EQ(world->MotionDefs[59].Name, "wreckLow");
  for (int r = 48; r <= 59; ++r) EXPECT_EQ(world->MotionDefs[size_t(r)].Rows.size(), 14u) << r;
  size_t beforeOwn = 0, beforeLast = 0, beforeActor = 0;
  bool ownSeen = false, lastSeen = false, actorSeen = false;
  for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
    ownSeen = ownSeen || name == "stage5boss2.mot";
    lastSeen = lastSeen || name == "stage5boss3.mot";
    actorSeen = actorSeen || name == "friend.mot";
    if (!name.ends_with(".mot")) continue;
    const size_t n =
        ParseMotionDefinition(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name)
            .size();
    if (!ownSeen) beforeOwn += n;
    if (!lastSeen) beforeLast += n;
    if (!actorSeen) beforeActor += n;
  }
  EXPECT_EQ(beforeOwn, 47u);
  EXPECT_EQ(beforeLast, 60u);
  // The rows after the last boss's (the actor's) stay where they were.
  EXPECT_EQ(beforeActor, 66u);
}

TEST_F(Swordsman, EveryPartIsPaintedInItsOwnColourWhereDefinitionNineCutsIt) {
  const vlfix::Image img = vlfix::PaintArt("stage5enemy.bmp");
  ASSERT_GE(img.width, 512);
  ASSERT_GE(img.height, 512);
  const auto cells = vlfix::Stage5Boss2Cells();
  const auto parts = vlfix::Stage5Boss2Parts();
  ASSERT_EQ(cells.size(), parts.size());
  std::set<uint32_t> colours;
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(parts[i].Name);
    const auto& c = cells[i];
    EXPECT_EQ(parts[i].Left, c.Left);
    EXPECT_EQ(parts[i].Bottom, c.Top + c.Height);
    // Inside, the part's own colour (no later painter drew over it); on its
    // edge, the outline.
    EXPECT_EQ(img.At(c.Left + 2, c.Top + c.Height / 2), c.Colour);
    EXPECT_NE(img.At(c.Left, c.Top), c.Colour);
    colours.insert(c.Colour);
  }
  EXPECT_EQ(colours.size(), cells.size());
  // The bits' body and ring and the death glow are on the same sheet.
  EXPECT_EQ(img.At(100, 400) >> 24, 0xFFu);
  EXPECT_EQ(img.At(256, 288) >> 24, 0xFFu);
  EXPECT_EQ(img.At(32, 176) >> 24, 0xFFu);
}

TEST_F(Swordsman, ADefinitionThatFallsShortIsReportedAndMakesNoBossNorBits) {
  ExpectNothingMadeFrom(
      {
        {"thirteen parts", [](TOBJList& w) { w.SpriteDefs[9].Parts.resize(13); },
         "TStage5Boss2: sprite definition 9 has 13 parts, needs 14; no boss made"},
        {"nine definitions", [](TOBJList& w) { w.SpriteDefs.resize(9); },
         "TStage5Boss2: sprite definition 9 is missing (9 loaded); no boss made"},
        {"rows up to 58", [](TOBJList& w) { w.MotionDefs.resize(59); },
         "TStage5Boss2: motion row 59 is missing (59 loaded); no boss made"},
        {"a short cut row", [](TOBJList& w) { w.MotionDefs[52].Rows.resize(13); },
         "TStage5Boss2: motion row 52 has 13 entries, needs 14; no boss made"},
      },
      [&] { return MakeSwordsman(); });
}

TEST_F(Swordsman, ItGlidesInWithItsBitsInABowAndStartsTheBeamDash) {
  auto* b = MakeSwordsman(400, -200);
  ASSERT_NE(b, nullptr);
  ASSERT_GE(StepUntil([&] { return b->State[6] == 0; }, 300), 0);
  EXPECT_NEAR(b->X, 550, 3);
  EXPECT_NEAR(b->Y, 240, 3);
  EXPECT_EQ(b->State[1], 1);
  // The bow: bits above and below, the outer two ahead of the inner two.
  static constexpr int kBow[4][2] = {{30, -180}, {-60, -120}, {-60, 120}, {30, 180}};
  for (int i = 0; i < 10; ++i) {
    b->State[1] = 0;
    WorldStep();
  }
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(b->Bit(i)->X, b->X + kBow[i][0], 4);
    EXPECT_NEAR(b->Bit(i)->Y, b->Y + kBow[i][1], 4);
  }
}

// One pass of the beam dash against a ship with a wide box: each blade
// collides exactly while its cut runs, touches the ship only then, and
// its ribbon goes 10 steps after the cut.
TEST_F(Swordsman, TheBladesCollideOnlyInTheirCutWindows) {
  auto* b = SwordsmanAtRest();
  auto* ship = MakeWideShip(200, 240, 240);
  audio.clear();
  b->State[1] = 1;
  b->Timer[1] = -1;
  int windowOne = 0, windowTwo = 0, cuts = 0, ribbonSteps = 0;
  bool wasOne = false, wasTwo = false;
  int touchesOne = 0, touchesTwo = 0;
  for (int step = 0; step < 2000 && b->ActionRounds == 0 && b->State[1] != 0; ++step) {
    const int beforeOne = ship->BladeOneTouches, beforeTwo = ship->BladeTwoTouches;
    WorldStep();
    // A touch in this step's collision pass needs the blade on after the
    // previous step.
    if (ship->BladeOneTouches > beforeOne) {
      EXPECT_TRUE(wasOne) << step;
      touchesOne += 1;
    }
    if (ship->BladeTwoTouches > beforeTwo) {
      EXPECT_TRUE(wasTwo) << step;
      touchesTwo += 1;
    }
    wasOne = Colliding(b, 12);
    wasTwo = Colliding(b, 13);
    EXPECT_EQ(wasOne, b->State[1] == 6) << step;
    EXPECT_EQ(wasTwo, b->State[1] == 10) << step;
    windowOne += wasOne;
    windowTwo += wasTwo;
    ribbonSteps += CountLive("TEnemyBladeTrace2");
    if (b->State[1] == 6 && b->Timer[1] == 0) cuts += 1;
    // The ribbon of the first cut goes at Timer 10 of the step after it.
    if (b->State[1] == 8 && b->Timer[1] == 0) {
      EXPECT_EQ(b->BladeTraces[0].Get(), nullptr);
    }
  }
  EXPECT_EQ(b->ActionRounds, 1);
  EXPECT_EQ(cuts, 1);
  // Step 40: the first blade from progress 920 to the move's end (30
  // steps), the second from 1120 (25 steps).
  EXPECT_EQ(windowOne, 30);
  EXPECT_EQ(windowTwo, 25);
  // Each ribbon lives through its cut and 11 steps more.
  EXPECT_EQ(ribbonSteps, 30 + 11 + 25 + 11);
  EXPECT_EQ(CountLive("TEnemyBladeTrace2"), 0);
  EXPECT_GT(touchesOne + touchesTwo, 0);
  // A swing sound for each cut.
  EXPECT_EQ(std::count(audio.begin(), audio.end(), "sound:47,8"), 2);
}

// Near the tip of a blade, in screen pixels.
void BladeTip(const TOBJ* b, int part, int& x, int& y) {
  const THitArea q = b->Parts[size_t(part)]->Sprite->GetHitAreas().at(0);
  // P1, P2 lie on the tip's end of the quad, P3, P4 on the hilt's.
  const double tx = (q.P1.X + q.P2.X) / 2, ty = (q.P1.Y + q.P2.Y) / 2;
  const double hx = (q.P3.X + q.P4.X) / 2, hy = (q.P3.Y + q.P4.Y) / 2;
  x = RoundToInt(0.8 * tx + 0.2 * hx);
  y = RoundToInt(0.8 * ty + 0.2 * hy);
}

// Shots take the boss anywhere it collides: the body always, a blade only
// while its cut is under way.
TEST_F(Swordsman, ShotsPassASheathedBladeAndHitItInACut) {
  auto* b = SwordsmanAtRest();
  MakeWideShip(150, 240, 8);
  int hits = 0, x = 0, y = 0;
  BladeTip(b, 12, x, y);
  Add(new boss3test::TShotStandIn(world.get(), x, y, 10, &hits));
  WorldStep();
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(b->HP, 2000);
  world->KillAll();
  world->FreeDeadObjects();
  b = SwordsmanAtRest();
  MakeWideShip(150, 240, 8);
  Add(new boss3test::TShotStandIn(world.get(), b->X, b->Y, 10, &hits));
  WorldStep();
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(b->HP, 1990);
  b->State[1] = 1;
  b->Timer[1] = -1;
  ASSERT_GE(StepUntil([&] { return b->State[1] == 6 && b->Timer[1] == 10; }, 1000), 0);
  BladeTip(b, 12, x, y);
  // Clear of the body, on the blade swinging through its cut.
  ASSERT_GT(std::abs(x - b->X) + std::abs(y - b->Y), 100);
  Add(new boss3test::TShotStandIn(world.get(), x, y, 10, &hits));
  WorldStep();
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(b->HP, 1980);
}

TEST_F(Swordsman, TheBeamDashSendsTheBitsAboutAndFiresTheirChargedBeamsInTurn) {
  auto* b = SwordsmanAtRest();
  b->State[1] = 1;
  b->Timer[1] = -1;
  WorldStep();
  ASSERT_EQ(b->State[1], 2);
  EXPECT_EQ(b->EntranceX, 550);
  ASSERT_GE(StepUntil([&] { return b->State[1] == 3; }, 200), 0);
  // The bits rest on a 48-px grid, each started in turn 10 steps apart.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Bit(i)->State[2], 0) << i;
  std::vector<int> startedAt(4, -1);
  for (int step = 0; step < 40; ++step) {
    WorldStep();
    for (int i = 0; i < 4; ++i)
      if (startedAt[size_t(i)] < 0 && b->Bit(i)->State[2] > 0) startedAt[size_t(i)] = step;
  }
  EXPECT_EQ(startedAt, (std::vector<int>{0, 10, 20, 30}));
}

TEST_F(Swordsman, TheColumnVolleySendsAtMost25PairsTheLastCommandersAndCountsAgainEachTime) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TZako2_06", "TBoss3Shot"}, &made);
  auto* b = SwordsmanAtRest();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    made.clear();
    b->State[2] = 1;
    b->Timer[2] = -1;
    // Passes added so that the attack outlasts its escorts; escorts come
    // only from the third step on.
    for (int step = 0; step < 3000 && b->State[2] != 0; ++step) {
      if (b->VolleyCount == 3 && b->EscortCount < 28) b->VolleyCount = 0;
      const size_t before = Calls(made, "TZako2_06").size();
      WorldStep();
      if (Calls(made, "TZako2_06").size() > before) {
        EXPECT_GE(b->State[2], 3) << step;
      }
    }
    EXPECT_GT(b->State[3], 0);  // the ring dash next, already under way
    const auto escorts = Calls(made, "TZako2_06");
    ASSERT_EQ(escorts.size(), 50u);
    for (size_t i = 0; i < 50; i += 2) {
      const char* flag = i == 48 ? "1)" : "0)";
      EXPECT_EQ(escorts[i], std::string("TZako2_06(320,530,1024,8,0,") + flag) << i;
      EXPECT_EQ(escorts[i + 1], std::string("TZako2_06(270,-30,-1024,8,0,") + flag) << i;
    }
    b->State[3] = 0;
  }
}

TEST_F(Swordsman, EachColumnPassFiresFiveSteeredBulletsAlongTheAimTakenAtItsStart) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TBoss3Shot", "TZako2_06"}, &made);
  auto* b = SwordsmanAtRest();
  world->PlayerX = 120;
  world->PlayerY = 400;
  b->State[2] = 1;
  b->Timer[2] = -1;
  ASSERT_GE(StepUntil([&] { return b->State[2] == 3; }, 300), 0);
  // Every bit starts its homing volley as the passes begin.
  for (int i = 0; i < 4; ++i) EXPECT_GT(b->Bit(i)->State[3], 0) << i;
  made.clear();
  const int x0 = b->X, y0 = b->Y;
  WorldStep();
  ASSERT_EQ(b->State[2], 4);
  const int aim = AngleTo(float(x0), float(y0), 120.0f, 400.0f);
  EXPECT_EQ(b->AimAngle, aim);
  world->PlayerY = 40;  // the ship moves: the pass keeps its aim
  ASSERT_GE(StepUntil([&] { return b->State[2] == 5; }, 200), 0);
  const auto shots = Calls(made, "TBoss3Shot");
  ASSERT_EQ(shots.size(), 5u);
  for (const auto& s : shots) {
    // (X, Y, angle, speed 20, power 500, drift, x scale 1, steered)
    const std::string tail = "," + std::to_string(aim) + ",20,500,0,1,1)";
    EXPECT_TRUE(s.ends_with(tail)) << s;
  }
}

TEST_F(Swordsman, TheEscortWaveSends29EscortsAndOneCommanderPairWhateverTheCountBefore) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TZako2_06"}, &made);
  auto* b = SwordsmanAtRest();
  b->EscortCount = 99;
  b->State[4] = 1;
  b->Timer[4] = -1;
  const int angle = b->Bit(0)->Parts[0]->Angle;
  ASSERT_GE(StepUntil([&] { return b->State[4] == 0; }, 1000), 0);
  EXPECT_EQ(b->State[1], 1);
  ASSERT_EQ(made.size(), 31u);
  for (size_t i = 0; i < 29; ++i) {
    EXPECT_EQ(made[i].rfind("TZako2_06(700,", 0), 0u) << made[i];
    EXPECT_TRUE(made[i].ends_with(",0,5,12,0)")) << made[i];
  }
  EXPECT_EQ(made[29], "TZako2_06(700,120,0,5,12,1)");
  EXPECT_EQ(made[30], "TZako2_06(700,360,0,5,12,1)");
  // The ring turned all along, 8 a step.
  EXPECT_NE(b->Bit(0)->Parts[0]->Angle, angle);
}

TEST_F(Swordsman, TheRingDashTurnsTheBitsFiresSlowBeamsAndCutsFourTimes) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TSlowBeam"}, &made);
  auto* b = SwordsmanAtRest();
  MakeWideShip(250, 240, 8);
  b->State[3] = 1;
  b->Timer[3] = -1;
  int cuts = 0, turningSteps = 0;
  for (int step = 0; step < 5000 && b->State[3] != 0; ++step) {
    const int before = b->Bit(0)->Parts[0]->Angle;
    WorldStep();
    if (b->State[3] == 6 && b->Timer[3] == 0) cuts += 1;
    if (b->State[3] >= 3) {
      EXPECT_EQ(Angle12(before - 8), b->Bit(0)->Parts[0]->Angle) << step;
      turningSteps += 1;
    }
  }
  EXPECT_EQ(cuts, 4);
  EXPECT_EQ(b->ActionRounds, 0);
  EXPECT_GT(b->State[4], 0);  // the escort wave next, already under way
  // Four slow beams every 40 steps of the ring.
  EXPECT_GT(turningSteps, 400);
  EXPECT_NEAR(double(made.size()), 4.0 * turningSteps / 40.0, 4.0);
  EXPECT_EQ(made.size() % 4, 0u);
}

// At the deadline distance the boss drops its attack on the spot, every
// step, and flies off left holding its bits in the bow; once it is past
// x -200 it ends with its bits and ribbons, at the mothership's cost.
TEST_F(Swordsman, At38000ItLeavesMidAttackTakingItsBitsAndRibbons) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TMotherShipDamaged", "TZ02_3Gene", "TExplarge"}, &made);
  auto* b = SwordsmanAtRest();
  MakeWideShip(250, 240, 8);
  world->MotherShipHP = 12000;
  b->State[1] = 1;
  b->Timer[1] = -1;
  // Mid-cut: the bits' charged beams still under way, a ribbon out.
  ASSERT_GE(StepUntil([&] { return b->State[1] == 6 && b->Timer[1] == 3; }, 1000), 0);
  ASSERT_NE(b->BladeTraces[0].Get(), nullptr);
  ASSERT_TRUE(Colliding(b, 12));
  TObjectRef<> ribbon = b->BladeTraces[0];
  TStage3BossBit* charging = nullptr;
  for (int i = 0; i < 4; ++i)
    if (b->Bit(i)->State[2] > 0) charging = b->Bit(i);
  ASSERT_NE(charging, nullptr);
  const int chargeTimer = charging->Timer[2];
  std::vector<TObjectRef<TStage3BossBit>> bits(b->Bits.begin(), b->Bits.end());
  world->ScrollDistance = 38000;
  WorldStep();
  // The attack stopped where it was; the leave took over.
  EXPECT_EQ(b->State[1], 6);
  EXPECT_EQ(b->Timer[1], 3);
  EXPECT_EQ(b->State[8], 1);
  // The cut is broken off: its blade meets nothing on the way out, though
  // its ribbon stays with the boss.
  EXPECT_FALSE(Colliding(b, 12));
  EXPECT_FALSE(Colliding(b, 13));
  EXPECT_FALSE(ribbon.Get()->Dead);
  // The bits' own attacks go on.
  EXPECT_EQ(charging->Timer[2], chargeTimer + 1);
  const int steps = StepUntil([&] { return b->Dead; }, 1000);
  ASSERT_GT(steps, 0);
  EXPECT_LT(b->X, -200);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(b->Bit(i), nullptr);
    EXPECT_TRUE(b->Bit(i)->Dead) << i;
    // Held in the bow on the way out.
    EXPECT_LT(b->Bit(i)->X, 200) << i;
  }
  ASSERT_NE(ribbon.Get(), nullptr);
  EXPECT_TRUE(ribbon.Get()->Dead);
  EXPECT_EQ(world->MotherShipHP, 6000);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], "TMotherShipDamaged(" + std::to_string(b->X) + "," + std::to_string(b->Y) + ")");
  WorldStep();
  for (auto& bit : bits) EXPECT_EQ(bit.Get(), nullptr);
  EXPECT_EQ(ribbon.Get(), nullptr);
  EXPECT_EQ(CountLive("TBitLight"), 0);
}

// The bar spawner follows a wreck only while the stage is short of 38000
// when the wreck goes; beaten while leaving, past it, there is none.
TEST_F(Swordsman, TheBarSpawnerFollowsOnlyADeathThatEndsBelow38000) {
  struct Case {
    const char* What;
    int32_t Distance;
    bool Leaving;
    int Spawners;
  };
  const Case cases[] = {
      {"beaten early", 30000, false, 1},
      {"beaten at 37000, ends past 38000", 37000, false, 0},
      {"beaten while leaving", 38000, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    world->KillAll();
    world->FreeDeadObjects();
    world->ScrollDistance = 0;
    std::vector<std::string> made;
    ScopedRecorder rec({"TZ02_3Gene", "TMotherShipDamaged"}, &made);
    auto* b = SwordsmanAtRest();
    world->MotherShipHP = 12000;
    world->ScrollDistance = c.Distance;
    if (c.Leaving) {
      ASSERT_GE(StepUntil([&] { return b->State[8] == 1 && b->X < 300; }, 500), 0);
    }
    b->HP = 0;
    ASSERT_GT(StepUntil([&] { return b->Dead; }, 1000), 0);
    EXPECT_EQ(int(Calls(made, "TZ02_3Gene(0)").size()), c.Spawners);
    EXPECT_TRUE(Calls(made, "TMotherShipDamaged").empty());
    EXPECT_EQ(world->MotherShipHP, 12000);
  }
}

// Beaten: the bits explode in the death's first step, after the boss's own
// first blast and its score; the wreck shakes and burns through its two
// poses and goes with a second blast. The stage goes on: no clear, and the
// music is not touched.
TEST_F(Swordsman, BeatenItsBitsExplodeFirstAndTheStageGoesOn) {
  std::vector<std::string> made;
  ScopedRecorder rec({"TExplarge", "TExpmiddle", "TZ02_3Gene", "TMotherShipSmoke", "TMotherShipFire"}, &made);
  auto* b = SwordsmanAtRest();
  world->ScrollDistance = 20000;
  const int score = world->Score;
  const int hits = world->HitCount;
  std::vector<TObjectRef<TStage3BossBit>> bits(b->Bits.begin(), b->Bits.end());
  made.clear();
  audio.clear();
  b->HP = 0;
  WorldStep();
  // Where each bit was as it exploded (dead, still allocated until the
  // next free pass).
  std::vector<std::pair<int, int>> bitSpots;
  for (auto& r : bits) {
    ASSERT_NE(r.Get(), nullptr);
    EXPECT_TRUE(r.Get()->Dead);
    bitSpots.emplace_back(r.Get()->X, r.Get()->Y);
  }
  EXPECT_EQ(b->State[5], 2);
  // Nothing hits the wreck.
  for (int i = 0; i < b->PartCount; ++i) EXPECT_FALSE(Colliding(b, i)) << i;
  for (auto& r : b->Bits) EXPECT_EQ(r.Serial(), TObjectSerial{});
  EXPECT_EQ(LiveBits(*world).size(), 0u);
  // The boss's blast, then the four bits', in the bits' order and spots.
  std::vector<std::string> blasts;
  for (const auto& m : made)
    if (m.rfind("TExp", 0) == 0) blasts.push_back(m);
  ASSERT_EQ(blasts.size(), 5u);
  EXPECT_EQ(blasts[0].rfind("TExplarge(", 0), 0u);
  EXPECT_TRUE(blasts[0].ends_with(",1,1)")) << blasts[0];
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(blasts[size_t(i + 1)], "TExpmiddle(" + std::to_string(bitSpots[size_t(i)].first) + "," +
                                         std::to_string(bitSpots[size_t(i)].second) + ",0,0,0)");
  // Its score: 100000, the hit and the commander bonus.
  EXPECT_EQ(world->HitCount, hits + 1);
  EXPECT_EQ(world->Score, score + 100000 + (hits + 1) * 5000);
  // 122 steps of the first wreck pose, 182 of the second, then the end.
  int steps = 1;
  while (!b->Dead && steps < 1000) {
    WorldStep();
    ++steps;
  }
  EXPECT_EQ(steps, 305);
  EXPECT_EQ(Calls(made, "TExplarge").size(), 2u);
  EXPECT_EQ(Calls(made, "TExpmiddle").size(), 4u);
  EXPECT_EQ(Calls(made, "TZ02_3Gene(0)").size(), 1u);
  // Smoke and fire every second step.
  EXPECT_NEAR(double(Calls(made, "TMotherShipSmoke").size()), 305 / 2.0, 1.0);
  EXPECT_EQ(Calls(made, "TMotherShipSmoke").size(), Calls(made, "TMotherShipFire").size());
  EXPECT_FALSE(world->StageCleared);
  EXPECT_EQ(std::count(audio.begin(), audio.end(), "stop-all:0"), 0);
  EXPECT_EQ(CountLive("TResult2"), 0);
}

}  // namespace
