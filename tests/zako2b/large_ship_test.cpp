// The large enemy ship: the hull as drawn and hit, the spin after a blade
// kill, the two rounds of bullets and homing cores, the ram, and escapes
// judged on the position the step began with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "actors/enemies/Zako3Ship.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "tests/zako2b/zako2b_fixture.h"

namespace z2btest {
namespace {

// Every test spawns through the "TZako3_01" factory with the arguments x, y, target x, target y,
// mode and a commander flag of 0 or 1.
class LargeShipTest : public Zako2bTest {
 protected:
  TZako3_01* Ship(int x, int y, int tx, int ty, int mode, bool commander = false) {
    auto* z = Spawn<TZako3_01>("TZako3_01", {x, y, tx, ty, mode, commander ? 1 : 0});
    // A failed spawn is reported as a test failure, and the pointer is still returned as it came.
    EXPECT_NE(z, nullptr);
    return z;
  }
  // Arguments of a recorded creation "TName(a,b,...)".
  static std::vector<int> Args(const std::string& e) {
    std::vector<int> r;
    // Parses from just after the first '(' to the end. The trailing ')' stays on the last item,
    // but atoi stops there, so "TBoss3Shot(760,332,-512,10,500,0,1,1)" still ends with 1.
    std::stringstream s(e.substr(e.find('(') + 1));
    std::string item;
    while (std::getline(s, item, ',')) r.push_back(std::atoi(item.c_str()));
    return r;
  }
  // Folds a turn onto a 4096-unit circle in the range -2048 to 2047, so a wrap counts as a short
  // turn: from 4000 to 100 gives (100 - 4000 + 2048) & 4095 = 2244, less 2048, which is 196.
  static int SignedTurn(int from, int to) { return ((to - from + 2048) & 4095) - 2048; }
};

TEST_F(LargeShipTest, TheHitQuadLiesInsideTheDrawnHull) {
  for (bool commander : {false, true}) {
    auto* z = Ship(400, 240, 400, 240, 0, commander);
    TSpriteEX& hull = Spr(z);
    // 160 x 384 nose down on the sheet, turned to point left: 384 wide on
    // screen, the pivot 128 px from the tail and 256 from the nose.
    const TScreenBox drawn = Drawn(hull);
    EXPECT_NEAR(drawn.L, 400 - 256, 0.5);
    EXPECT_NEAR(drawn.R, 400 + 128, 0.5);
    EXPECT_NEAR(drawn.T, 240 - 80, 0.5);
    EXPECT_NEAR(drawn.B, 240 + 80, 0.5);
    EXPECT_EQ(z->Parts[0]->Angle, 1024);
    ASSERT_EQ(hull.Collidable, 1);
    const THitAreaAry quads = hull.GetHitAreas();
    ASSERT_EQ(quads.size(), 1u);
    // Sentinels far outside the screen, so the first corner sets all four bounds.
    float l = 1e9f, r = -1e9f, t = 1e9f, b = -1e9f;
    for (const TVector2& p : {quads[0].P1, quads[0].P2, quads[0].P3, quads[0].P4}) {
      l = std::min(l, p.X), r = std::max(r, p.X), t = std::min(t, p.Y), b = std::max(b, p.Y);
    }
    EXPECT_GE(l, drawn.L - 0.5f);
    EXPECT_LE(r, drawn.R + 0.5f);
    EXPECT_GE(t, drawn.T - 0.5f);
    EXPECT_LE(b, drawn.B + 0.5f);
    EXPECT_NEAR(l, 400 - 224, 0.5);
    EXPECT_NEAR(r, 400 + 80, 0.5);
    EXPECT_NEAR(t, 240 - 48, 0.5);
    EXPECT_NEAR(b, 240 + 48, 0.5);
    // The haze copy covers the hull and turns with it.
    ASSERT_NE(z->Parts[1], nullptr);
    const TScreenBox haze = Drawn(Spr(z, 1));
    EXPECT_NEAR(haze.L, drawn.L, 0.5);
    EXPECT_NEAR(haze.B, drawn.B, 0.5);
    EXPECT_EQ(Spr(z, 1).Collidable, 0);
    EXPECT_EQ(hull.GetColorComponent(2), commander ? 64 : 255);
  }
}

TEST_F(LargeShipTest, ABladeKillSpinsItOutAndItIsDefeatedWhenTheSpinStops) {
  struct Case {
    int PlayerY;
    int Sign;
  };
  // A ship below the hull's y of 240 spins it one way; one level with it or above spins it the
  // other way.
  for (const Case& c : std::vector<Case>{{400, 1}, {240, -1}, {100, -1}}) {
    SCOPED_TRACE(testing::Message() << "ship at y " << c.PlayerY);
    world->PlayerY = c.PlayerY;
    world->Score = 0;
    auto* z = Ship(400, 240, 400, 240, 0);
    // Three slashes of damage 90: the third leaves -30 hit points.
    for (int serial = 1; serial <= 3; ++serial) z->Hit(Blade(400, 240, 90, serial));
    EXPECT_EQ(z->HP, -30);
    EXPECT_EQ(z->SpinRate, 360 * c.Sign);
    EXPECT_EQ(Spr(z).Collidable, 0) << "no further hits or graze";
    std::vector<int> turns;
    std::vector<float> drift;
    int slashedAt = -1, defeatedAt = -1;
    // Stops at the defeat, so turns holds exactly the steps up to and including it.
    for (int n = 1; n <= 30 && defeatedAt < 0; ++n) {
      const int a0 = z->Parts[0]->Angle;
      const float x0 = RX(z);
      const size_t m = Mark();
      z->Move();
      turns.push_back(SignedTurn(a0, z->Parts[0]->Angle));
      drift.push_back(RX(z) - x0);
      if (!Since(m, "TExpSlashed").empty()) slashedAt = n;
      if (z->Dead) {
        defeatedAt = n;
        EXPECT_EQ(Since(m, "TExplarge").size(), 1u);
      }
    }
    // Three still steps, then 360. Each later turn in this list is six tenths of the one before,
    // truncated: 216 * 0.6 = 129.6 gives 129, and 3 * 0.6 = 1.8 gives 1.
    std::vector<int> want{0, 0, 0, 360, 216, 129, 77, 46, 27, 16, 9, 5, 3, 1};
    for (int& w : want) w *= c.Sign;
    EXPECT_EQ(turns, want);
    EXPECT_EQ(slashedAt, 5) << "spin step 4";
    EXPECT_EQ(defeatedAt, 14) << "defeated in the step the rate reaches 0";
    // The sideways drift is the step's turn divided by 7: 360 / 7 on the first spinning step and
    // 77 / 7 three steps later.
    EXPECT_NEAR(drift[3], 360.0f / 7.0f, 0.01f);
    EXPECT_NEAR(drift[6], 77.0f / 7.0f, 0.01f);
    EXPECT_EQ(world->Score, 50000) << "a blade kill passes no multiplier";
  }
}

TEST_F(LargeShipTest, GlideAndFireShootsEightBulletsAndSixCoresTwiceThenLeaves) {
  std::vector<std::string> log;
  fxtest::ScopedStandIns s({"TBoss3Shot", "TZakoHomingCore2"}, &log);
  auto* z = Ship(760, 300, 480, 280, 0);
  std::vector<int> shotSteps, shotAngles, coreSteps, coreAngles;
  int end = -1, survivedPast = 0;
  for (int n = 1; n <= 2000 && end < 0; ++n) {
    log.clear();
    audio.clear();
    z->Move();
    int shots = 0, cores = 0;
    for (const std::string& e : log) {
      const std::vector<int> a = Args(e);
      if (e.starts_with("TBoss3Shot")) {
        ++shots;
        shotSteps.push_back(n);
        // The third argument is the firing angle. The remaining five are the same for every
        // bullet.
        shotAngles.push_back(a[2]);
        EXPECT_EQ(std::vector<int>(a.begin() + 3, a.end()), (std::vector<int>{10, 500, 0, 1, 1}));
        if (shotSteps.size() == 1) {
          EXPECT_EQ(a[0], z->X);
        }
        // Only the first pair is checked: its two bullets leave 32 px above and below the hull's
        // centre.
        if (shotSteps.size() <= 2) {
          EXPECT_EQ(std::abs(a[1] - z->Y), 32);
        }
      } else {
        ++cores;
        coreSteps.push_back(n);
        coreAngles.push_back(a[2]);
        EXPECT_EQ(a[3], 3);
      }
    }
    int shotSounds = 0, coreSounds = 0;
    for (const auto& a : audio) shotSounds += a == "sound:24,9", coreSounds += a == "sound:22,10";
    EXPECT_EQ(shotSounds, shots);
    EXPECT_EQ(coreSounds, cores);
    if (z->Dead) end = n;
    else if (RX(z) < -144) ++survivedPast;
  }
  // Two bullets per burst step, mirrored about the nose except the last pair, which both go
  // straight at 2048.
  const std::vector<int> fan{-512, 512, -1024, 1024, -1536, 1536, 2048, 2048};
  const std::vector<int> volley{0, 0, -512, 512, -1024, 1024};
  std::vector<int> wantShotSteps, wantCoreSteps, wantShotAngles, wantCoreAngles;
  // The second round repeats the first 302 steps later. That gives 4 bursts of 2 bullets (8) and 3
  // volleys of 2 cores (6) per round.
  for (int round : {0, 302}) {
    for (int k : {69, 79, 89, 99}) wantShotSteps.insert(wantShotSteps.end(), {k + round, k + round});
    for (int k : {185, 245, 305}) wantCoreSteps.insert(wantCoreSteps.end(), {k + round, k + round});
    wantShotAngles.insert(wantShotAngles.end(), fan.begin(), fan.end());
    wantCoreAngles.insert(wantCoreAngles.end(), volley.begin(), volley.end());
  }
  EXPECT_EQ(shotSteps, wantShotSteps);
  EXPECT_EQ(shotAngles, wantShotAngles);
  EXPECT_EQ(coreSteps, wantCoreSteps);
  EXPECT_EQ(coreAngles, wantCoreAngles);
  // Gone past x -144, judged on the position each step began with: the
  // step that carries it past goes on, the next one ends it.
  ASSERT_GT(end, 667);
  EXPECT_EQ(survivedPast, 1);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 1000);
  EXPECT_EQ(CountLive("TMotherShipDamaged"), 1);
  EXPECT_EQ(world->Score, 0);
}

TEST_F(LargeShipTest, AimAndRamPointsItsNoseAtTheShipAndRamsAlongThatLine) {
  world->PlayerX = 100;
  world->PlayerY = 400;
  auto* z = Ship(760, 100, 540, 140, 1);
  for (int n = 1; n <= 183; ++n) {
    z->Move();
    if (n > 1) {
      // After the first step the hull angle is the aim at the ship plus 3072, which is the aim
      // minus 1024 on the 4096 circle.
      EXPECT_EQ(z->Parts[0]->Angle, (AngleTo(float(z->X), float(z->Y), 100.0f, 400.0f) + 3072) & 4095);
    }
  }
  EXPECT_EQ(z->State[0], LargeShipFire);
  // Adding back 1024 turns the hull angle into the direction the nose points.
  const int heading = (z->Parts[0]->Angle + 1024) & 4095;  // the nose
  const float x0 = RX(z), y0 = RY(z);
  int end = -1;
  for (int n = 1; n <= 400 && end < 0; ++n) {
    z->Move();
    if (z->Dead) end = n;
  }
  ASSERT_GT(end, 0);
  // Converts the travelled direction from radians to the game's 4096-unit circle: pi becomes 2048.
  const double moved = std::atan2(double(RY(z) - y0), double(RX(z) - x0)) / 3.141592653589793 * 2048.0;
  // fmod brings a negative angle such as -1024 to 3072 so it can be compared with heading.
  EXPECT_NEAR(std::fmod(moved + 4096.0, 4096.0), heading, 2.0);
  EXPECT_EQ(world->MotherShipHP, FullMotherShipHP - 100);
  EXPECT_EQ(world->Score, 0);
}

TEST_F(LargeShipTest, AnotherModeNeitherMovesNorFires) {
  std::vector<std::string> log;
  fxtest::ScopedStandIns s({"TBoss3Shot", "TZakoHomingCore2"}, &log);
  auto* z = Ship(500, 240, 300, 240, 2);
  // At age 2 the flash restore of the common rules runs with no hit taken
  // and nudges the hull 3 px left, as it does for every flashing enemy.
  for (int n = 0; n < 2; ++n) z->Move();
  // 500 - 3: the nudge of age 2 and nothing more.
  EXPECT_FLOAT_EQ(RX(z), 497);
  for (int n = 0; n < 600; ++n) z->Move();
  EXPECT_FLOAT_EQ(RX(z), 497);
  EXPECT_FLOAT_EQ(RY(z), 240);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(z->Dead);
}

TEST_F(LargeShipTest, ShotKillsPassTheMultiplierAndEndInTheNextStep) {
  auto* z = Ship(400, 240, 400, 240, 0);
  z->Hit(Missile(400, 240, 200, 9));
  EXPECT_EQ(z->HP, 40);
  // The multiplier is set on the killing shot only. The earlier missile leaves the ship's own
  // multiplier, and the test expects the killing shot's value to be carried over.
  auto* shot = Shot(40);
  shot->ScoreMultiplier = 4;
  z->Hit(shot);
  EXPECT_EQ(z->HP, 0);
  EXPECT_EQ(z->ScoreMultiplier, 4) << "the killing shot's";
  z->Move();
  EXPECT_TRUE(z->Dead);
  // The kill value of 50000 times the passed multiplier of 4.
  EXPECT_EQ(world->Score, 50000 * 4);
}

}  // namespace
}  // namespace z2btest
