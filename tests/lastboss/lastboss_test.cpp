// The last boss: where it takes damage, the final charge breaking into any
// attack, the fan of spreading lasers, the ring of lock-on cores, the swarm
// that holds it until every orbiter is down, the hair chains leaving its
// head, the death, and the refusal to build from a short definition.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actors/HomingShots.h"
#include "actors/enemies/Zako2Beams.h"
#include "core/ScoreFile.h"
#include "core/SettingsButtons.h"
#include "effects/Lightning.h"
#include "effects/Lights.h"
#include "engine/base/Define.h"
#include "tests/lastboss/lastboss_fixture.h"

namespace lbtest {
namespace {

TEST_F(LastBossTest, BuildsItsPartsHairAndEntrance) {
  auto* b = MakeBoss(320, -200);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Name, "TBossBase");
  EXPECT_EQ(b->HP, 2560);
  EXPECT_EQ(b->Armour, 20);
  EXPECT_EQ(b->State[5], 1);
  // Nineteen parts, their glow copies, and the death glow last: invisible,
  // additive, hung on the root.
  EXPECT_EQ(b->PartCount, 2 * 19 + 1);
  TSpriteEX& glow = Spr(b, b->DeathGlowPart());
  EXPECT_EQ(glow.GetColorComponent(0), 0);
  EXPECT_EQ(glow.BlendMode, 3);
  EXPECT_GE(b->Parts[0]->IndexOf(b->Parts[size_t(b->DeathGlowPart())]), 0);
  EXPECT_EQ(Spr(b, 4).Priority, 16000 + 2 * 3 + 300);  // drawn further back
  // Twelve chains of twenty, all hung on the head.
  ASSERT_EQ(b->HairChains.size(), 12u);
  EXPECT_EQ(CountLive("TStage5Boss3Hair"), 240);
  for (auto& c : b->HairChains) {
    ASSERT_TRUE(c.Get());
    EXPECT_GE(b->Parts[2]->IndexOf(c->Parts[0]), 0);
  }
  // The chains follow the head when the boss moves.
  auto chainX = [&] { return b->HairChains[0]->Parts[0]->Sprite->X; };
  const float before = chainX();
  b->Parts[0]->MoveBy(10, 0);
  EXPECT_FLOAT_EQ(chainX(), before + 10);
}

// --- hits ------------------------------------------------------------------

struct THitCase {
  const char* What;
  uint8_t Group;
  bool OnHead;
  int Damage;
  int Slot;
  int Loss;
  const char* Sound;  // expected among the sounds, "" for none of 7/18/35
};

TEST_F(LastBossTest, OnlyTheHeadTakesShotsAndTheBlade) {
  const THitCase cases[] = {
      {"slash on the head", GroupPlayer, true, 90, 17, 70, "sound:7,7"},
      {"spin stroke on the head", GroupPlayer, true, 5, 17, 5, "sound:7,7"},
      {"armour-strong stroke on the head", GroupPlayer, true, 20, 17, 20, "sound:7,7"},
      {"slash off the head", GroupPlayer, false, 90, 17, 0, "sound-scaled-60:35"},
      {"shot on the head", GroupPlayerShot, true, 12, 0, 12, "sound:7,7"},
      {"shot off the head", GroupPlayerShot, false, 12, 0, 0, "sound:18,7"},
      {"missile on the head", GroupPlayerMissile, true, 50, 0, 30, ""},
      {"missile off the head", GroupPlayerMissile, false, 50, 0, 30, ""},
  };
  for (const THitCase& c : cases) {
    SCOPED_TRACE(c.What);
    FreshWorld();
    audio.clear();
    auto* b = MakeBoss();
    ASSERT_NE(b, nullptr);
    // The head's centre also lies on the body; the body's centre is off the head.
    const int x = c.OnHead ? CX(b, 2) : CX(b, 0);
    const int y = c.OnHead ? CY(b, 2) : CY(b, 0) + 40;
    auto* strike = Add(new TStrike(world.get(), c.Group, x, y, c.Damage, c.Slot, 1));
    LockOn(strike, b);
    world->Collide();
    EXPECT_EQ(b->PartHit[2], c.OnHead);
    EXPECT_EQ(2560 - b->HP, c.Loss);
    EXPECT_EQ(b->LockHP, b->HP);
    const bool sounded7 = std::count(audio.begin(), audio.end(), "sound:7,7") > 0;
    if (std::string(c.Sound).empty()) {
      EXPECT_FALSE(sounded7);
    } else {
      EXPECT_NE(std::find(audio.begin(), audio.end(), c.Sound), audio.end());
    }
    if (c.Group == GroupPlayer) {
      // Every blade stroke shakes the boss and is taken once.
      EXPECT_EQ(b->ShakeCount, 1);
      EXPECT_EQ(b->AttackSerial, 1);
      world->Collide();
      EXPECT_EQ(2560 - b->HP, c.Loss);
    }
  }
}

// --- the final charge --------------------------------------------------------

TEST_F(LastBossTest, FinalChargeBreaksIntoEveryAttack) {
  for (int action : {5, 1, 6, 2, 10, 7, 8}) {
    SCOPED_TRACE("action " + std::to_string(action));
    FreshWorld();
    world->TimeLeft = 60000;
    world->BossMinionCount = 0;
    auto* b = MakeBoss(450, 230);
    ASSERT_NE(b, nullptr);
    if (action != 5) {
      b->State[5] = 0;
      b->State[size_t(action)] = 1;
    }
    for (int i = 0; i < 70; ++i) b->Move();
    ASSERT_GT(b->State[size_t(action)], 0);
    const int orbiters = CountLive("TZako2_05_2");
    world->TimeLeft = 7000;
    b->Move();
    EXPECT_EQ(b->State[9], 1);
    for (int a : {1, 6, 7, 8, 2, 10}) EXPECT_EQ(b->State[size_t(a)], 0) << a;
    // The entrance goes on; orbiters already out stay.
    if (action == 5) {
      EXPECT_GT(b->State[5], 0);
    }
    EXPECT_EQ(CountLive("TZako2_05_2"), orbiters);
    // At time 0 the eraser leaves the charged boss, which no longer collides.
    world->TimeLeft = 0;
    const size_t mark = Mark();
    for (int i = 0; i < 400 && Since(mark, "TEraserCore").empty(); ++i) b->Move();
    ASSERT_EQ(Since(mark, "TEraserCore").size(), 1u);
    EXPECT_EQ(b->State[9], 4);
    for (int p = 0; p < b->PartCount; ++p) EXPECT_EQ(Spr(b, p).Collidable, 0) << p;
    for (int i = 0; i < 30; ++i) b->Move();
    EXPECT_EQ(Since(mark, "TEraserCore").size(), 1u);
  }
}

TEST_F(LastBossTest, ABossMadeLateChargesInItsFirstStep) {
  world->TimeLeft = 5000;
  auto* b = MakeBoss(320, -200);
  ASSERT_NE(b, nullptr);
  b->Move();
  EXPECT_EQ(b->State[9], 1);
  EXPECT_GT(b->State[5], 0);
  // Both drive the one eased move; the boss still ends up at its post.
  for (int i = 0; i < 400; ++i) b->Move();
  EXPECT_NEAR(b->X, 450, 24);
  EXPECT_NEAR(b->Y, 230, 24);
}

TEST_F(LastBossTest, VolleyGlowsFollowTheBossAndEndWithIt) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  b->State[5] = 0;
  b->State[1] = 1;
  const size_t mark = Mark();
  b->Move();
  auto glows = Since(mark, "TBeamShotEffect");
  ASSERT_EQ(glows.size(), 9u);
  for (TOBJ* g : glows) EXPECT_EQ(static_cast<TBeamShotEffect*>(g)->Target.Get(), b);
  b->Kill();
  WorldStep();
  WorldStep();
  EXPECT_EQ(CountLive("TBeamShotEffect"), 0);
}

// --- the laser fan and the core ring -----------------------------------------

TEST_F(LastBossTest, LaserFanSendsTenCoresThenEightShuffledSpreads) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  b->State[5] = 0;
  b->State[10] = 1;
  const size_t mark = Mark();
  int steps = RunUntil(b, [&] { return b->State[10] == 0; }, 1000);
  ASSERT_LT(steps, 1000);
  EXPECT_EQ(Since(mark, "TZakoHomingCore").size(), 10u);
  std::vector<int> spreads;
  for (TOBJ* o : Since(mark, "TSpreadLaser")) spreads.push_back(static_cast<TSpreadLaser*>(o)->Spread);
  EXPECT_EQ(spreads, (std::vector<int>{64, -128, 192, 0, 256, -64, 128, -192}));
  EXPECT_EQ(b->State[7], 1);  // the swarm comes next
}

TEST_F(LastBossTest, CoreTargetsKeepClearOfTheShip) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  const std::pair<int, int> ships[] = {{60, 120}, {120, 200}, {300, 40}, {420, 280}, {240, 360}};
  for (auto [sx, sy] : ships) {
    world->PlayerX = sx;
    world->PlayerY = sy;
    for (int round = 0; round < 6; ++round) {
      const size_t mark = Mark();
      b->FireCoreRing();
      auto cores = Since(mark, "TZakoHomingCore");
      ASSERT_EQ(cores.size(), 10u);
      for (size_t i = 0; i < cores.size(); ++i) {
        auto* c = static_cast<TZakoHomingCore*>(cores[i]);
        EXPECT_EQ(c->TargetX, i < 5 ? 60 * int(i) : 60 * int(i - 5) + 300);
        EXPECT_FALSE(IsWithinDistance(c->TargetX, c->TargetY, sx, sy, 80))
            << "core " << i << " at " << c->TargetX << "," << c->TargetY;
      }
      world->Frame += 1;
    }
  }
}

TEST_F(LastBossTest, CoreRingEndsWhenEveryDrawLandsNearTheShip) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  // A generator state that repeats itself within the step, with the ship
  // on the first core's column at the height that state draws: every draw
  // for that core is taken back.
  int32_t fixedSeed = -1, drawn = -1;
  for (int v = 0; v <= 10 && fixedSeed < 0; ++v) {
    world->PlayerX = 0;
    world->PlayerY = 40 * v;
    for (int32_t s = 0; s < 65536; ++s) {
      world->RandomSeed = uint32_t(s);
      const int32_t d = GameRandom(world.get(), 10);
      if (int32_t(world->RandomSeed) == s && d == v) {
        fixedSeed = s;
        drawn = d;
        break;
      }
    }
  }
  ASSERT_GE(fixedSeed, 0) << "no repeating generator state found";
  world->RandomSeed = uint32_t(fixedSeed);
  const size_t mark = Mark();
  b->FireCoreRing();
  auto cores = Since(mark, "TZakoHomingCore");
  ASSERT_EQ(cores.size(), 10u);
  // The last draw stands.
  auto* first = static_cast<TZakoHomingCore*>(cores[0]);
  EXPECT_EQ(first->TargetX, 0);
  EXPECT_EQ(first->TargetY, 40 * drawn);
}

// --- the orbiter swarm --------------------------------------------------------

TEST_F(LastBossTest, SwarmHoldsUntilTheLastOrbiterIsDown) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  b->State[5] = 0;
  b->State[7] = 1;
  const size_t mark = Mark();
  for (int i = 0; i < 62; ++i) b->Move();
  auto orbiters = Since(mark, "TZako2_05_2");
  ASSERT_EQ(orbiters.size(), 8u);
  EXPECT_EQ(world->BossMinionCount, 8);
  // The boss tours on while one orbiter lives, however long.
  for (size_t i = 0; i + 1 < orbiters.size(); ++i) orbiters[i]->Kill();
  for (int i = 0; i < 1500; ++i) b->Move();
  EXPECT_GT(b->State[7], 2);
  EXPECT_EQ(b->State[8], 0);
  orbiters.back()->Kill();
  EXPECT_EQ(world->BossMinionCount, 0);
  b->Move();
  EXPECT_EQ(b->State[7], 0);
  EXPECT_GT(b->State[8], 0);  // the return runs in the same step
}

// --- hair chains ----------------------------------------------------------------

TEST_F(LastBossTest, ChainsLeaveTheHeadByIdentityInAnyOrder) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  TJoint* head = b->Parts[2];
  std::vector<TJoint*> others;
  for (TJoint* j : head->Items) {
    bool chain = false;
    for (auto& c : b->HairChains) chain |= j == c->Parts[0];
    if (!chain) others.push_back(j);
  }
  ASSERT_FALSE(others.empty());  // the crest and the head's glow copy
  // First to last (the order the index removal could not survive), each
  // twice.
  for (auto& c : b->HairChains) {
    c->Kill();
    c->Kill();
  }
  EXPECT_EQ(head->Items, others);
  // The dead chains are freed; the boss and its head keep moving and turning.
  WorldStep();
  WorldStep();
  EXPECT_EQ(CountLive("TStage5Boss3Hair"), 0);
  b->Parts[0]->Rotate(100);
  b->Parts[0]->MoveBy(5, 5);
  for (int i = 0; i < 5; ++i) WorldStep();
  // The boss's own kill finds nothing more to take off.
  b->Kill();
  EXPECT_EQ(head->Items, others);
  WorldStep();
}

TEST_F(LastBossTest, BossKillTakesEveryChainAndHairWithIt) {
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 20; ++i) WorldStep();
  b->Kill();
  for (auto& c : b->HairChains) EXPECT_TRUE(c->Dead);
  WorldStep();
  WorldStep();
  EXPECT_EQ(CountLive("TStage5Boss3Hair"), 0);
  EXPECT_EQ(CountLive("TStage5Boss3HairControler"), 0);
  EXPECT_EQ(CountLive("TBossGauge2"), 0);
}

// --- the death ------------------------------------------------------------------

TEST_F(LastBossTest, DeathTimeline) {
  world->Stage = 0;  // the skip reads episode 5's table whatever runs
  TimeRanking[4][0].TimeLeft = 0;
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  LockOn(Add(new TStrike(world.get(), GroupPlayerMissile, CX(b, 0), CY(b, 0), 3000)), b);
  world->Collide();
  ASSERT_LE(b->HP, 0);
  const size_t mark = Mark();
  int moves = 0;
  while (!b->Dead && moves < 1000) {
    b->Move();
    ++moves;
    if (moves == 1) {
      EXPECT_TRUE(world->StageCleared);
      EXPECT_EQ(Since(mark, "TExplarge").size(), 2u);
      EXPECT_EQ(Spr(b, 5).Visible, 0);
      EXPECT_EQ(Spr(b, 19 + 5).Visible, 0);
      for (int p = 0; p < b->PartCount; ++p) EXPECT_EQ(Spr(b, p).Collidable, 0);
    }
    if (moves == 1 + 122) {
      EXPECT_EQ(Spr(b, b->DeathGlowPart()).GetColorComponent(0), 0);
    }
    if (moves == 1 + 122 + 1) {
      EXPECT_EQ(Spr(b, b->DeathGlowPart()).GetColorComponent(0), 8);
    }
    if (moves == 1 + 122 + 10) {
      // The wreck darkens a step at a time; the glow keeps its colour.
      EXPECT_EQ(Spr(b, 0).GetColorComponent(2), 245);
      EXPECT_EQ(Spr(b, b->DeathGlowPart()).GetColorComponent(2), 255);
    }
  }
  // 1 + 122 + 302 + 32 steps, then the wind and the kill.
  EXPECT_EQ(moves, 1 + 122 + 302 + 32 + 1);
  EXPECT_EQ(Since(mark, "TBossExpWind").size(), 1u);
  EXPECT_EQ(world->ClearFrame, world->Frame);
  EXPECT_EQ(Spr(b, b->DeathGlowPart()).GetColorComponent(0), 255);
  EXPECT_EQ(Spr(b, 0).GetColorComponent(2), 0);  // darkened to black
  for (auto& c : b->HairChains) EXPECT_TRUE(c->Dead);
  EXPECT_TRUE(Since(mark, "TResult2").empty());
}

TEST_F(LastBossTest, DeathSkipsToTheResultAgainstEpisodeFivesTable) {
  world->Stage = 2;
  auto saved = TimeRanking[4][0].TimeLeft;
  TimeRanking[4][0].TimeLeft = 12345;
  auto* b = MakeBoss(450, 230);
  ASSERT_NE(b, nullptr);
  b->HP = 0;
  ButtonsNow[0] = 1;
  ButtonsLatched[0] = 0;
  const size_t mark = Mark();
  b->Move();
  EXPECT_EQ(Since(mark, "TResult2").size(), 1u);
  b->Move();
  EXPECT_EQ(Since(mark, "TResult2").size(), 1u);  // held: no second
  ButtonsNow[0] = 0;
  TimeRanking[4][0].TimeLeft = saved;
}

// --- data -------------------------------------------------------------------------

TEST_F(LastBossTest, AShortDefinitionIsReportedAndMakesNoBoss) {
  ASSERT_GT(world->SpriteDefs.size(), 10u);
  world->SpriteDefs[10].Parts.resize(18);
  const size_t before = world->Items.size();
  EXPECT_EQ(SpawnObject(*world, "TStage5Boss3", {450, 230}), nullptr);
  EXPECT_EQ(world->Items.size(), before);
  bool named = false;
  for (const std::string& l : factoryLog)
    named |= l.find("TStage5Boss3") != std::string::npos && l.find("10") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(LastBossTest, AShortMotionRowIsReportedAndMakesNoBoss) {
  ASSERT_GT(world->MotionDefs.size(), 65u);
  world->MotionDefs[63].Rows.resize(5);
  EXPECT_EQ(SpawnObject(*world, "TStage5Boss3", {450, 230}), nullptr);
  bool named = false;
  for (const std::string& l : factoryLog) named |= l.find("motion row 63") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace lbtest
