// Determinism: a small game of objects that use the input and GameRandom is
// run twice from the same scripted input; the world state must hash the same
// after every step. On a mismatch the check names the first step and the
// fields that differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/JoyScan.h"
#include "platform/app/App.h"
#include "tests/core/world_fixture.h"
#include "tests/support/world_hash.h"

namespace {

using vltest::Capture;
using vltest::FirstMismatch;
using vltest::Snapshot;
using vltest::TProbe;

// The little game: a ship steered by the pad that fires on button 0, a
// spawner that places enemies by GameRandom, enemies that drift and zig-zag
// by GameRandom and die when shot.
struct Game {
  TOBJList& W;
  explicit Game(TOBJList& w) : W(w) {}

  TProbe* Add(const char* name, uint8_t group, int x, int y) {
    auto* p = new TProbe(&W, name, group);
    p->WithBox(x, y, 12, 12);
    W.Add(p);
    return p;
  }

  void Setup(int perturbAt) {
    TProbe* ship = Add("ship", GroupPlayer, 100, 240);
    W.Player = ship;
    ship->OnMove = [this](TProbe& s) {
      int dx = W.JoyPad->AxisX * 3, dy = W.JoyPad->AxisY * 3;
      s.Parts[0]->MoveBy(float(dx), float(dy));
      s.X += dx;
      s.Y += dy;
      if (ButtonsNow[0] && s.Age % 4 == 0) {
        TProbe* shot = Add("shot", GroupPlayerShot, s.X + 16, s.Y);
        shot->OnMove = [](TProbe& b) {
          b.Parts[0]->MoveBy(8, 0);
          b.X += 8;
          if (b.X > 660) b.Kill();
        };
        shot->OnHit = [](TProbe& b, TOBJ*) { b.Kill(); };
      }
    };
    TProbe* spawner = Add("spawner", GroupSpawner, 0, 0);
    spawner->OnMove = [this, perturbAt](TProbe& sp) {
      if (sp.Age % 15 != 0) return;
      int y = 40 + GameRandom(&W, 400);
      // The deliberate fault of the checker's own test: one draw from the
      // library generator instead.
      if (perturbAt >= 0 && W.Frame == perturbAt) y = 441 + Random(10);
      TProbe* e = Add("enemy", GroupEnemy, 640, y);
      e->HP = 1 + GameRandom(&W, 2);
      e->ScoreValue = 100;
      e->OnMove = [this](TProbe& en) {
        int dy = GameRandom(&W, 4) - 2;
        en.Parts[0]->MoveBy(-2, float(dy));
        en.X -= 2;
        en.Y += dy;
        if (en.X < -20) en.Kill();
      };
      e->OnHit = [](TProbe& en, TOBJ* other) {
        if (other->Group != GroupPlayerShot || en.Dead) return;
        if (--en.HP <= 0) en.Defeated();
      };
    };
  }
};

// Scripted input: which keys are down at each step.
void ApplyInput(int step) {
  using plat::input::InjectKey;
  InjectKey('Z', (step / 7) % 3 != 0);                 // shot
  InjectKey(plat::app::VK_UP, (step / 40) % 4 == 1);  // up
  InjectKey(plat::app::VK_DOWN, (step / 40) % 4 == 3);
  InjectKey(plat::app::VK_RIGHT, (step / 90) % 2 == 1);
}

std::vector<Snapshot> RunGame(int steps, int perturbAt = -1) {
  plat::input::InjectReleaseAllKeys();
  ResetButtons();
  BoostState = BoostNormal;
  TOBJList w(nullptr);
  w.Stage = 0;
  w.ResetStage();
  w.Phase = PhasePlaying;
  Game g(w);
  g.Setup(perturbAt);
  std::vector<Snapshot> out;
  for (int i = 0; i < steps; ++i) {
    ApplyInput(i);
    w.Step();
    out.push_back(Capture(w));
  }
  return out;
}

class Determinism : public vltest::WorldTest {};

TEST_F(Determinism, TheSameInputGivesTheSameWorldAtEveryStep) {
  auto a = RunGame(900);
  auto b = RunGame(900);
  EXPECT_EQ(FirstMismatch(a, b), "");
  // The run did something worth checking: enemies came and were shot.
  EXPECT_GT(a.back().Fields[1].second, 0) << "no score";
  EXPECT_GT(a.back().Fields[5].second, 3) << "few objects";
}

TEST_F(Determinism, AMismatchNamesTheFirstStepAndTheFields) {
  auto a = RunGame(400);
  auto b = RunGame(400, 299);
  std::string m = FirstMismatch(a, b);
  ASSERT_FALSE(m.empty());
  // The enemy placed at frame 299 differs from the end of step 299 on.
  EXPECT_EQ(m.rfind("step 299:", 0), 0u) << m;
  EXPECT_NE(m.find("].Y ("), std::string::npos) << m;
  EXPECT_EQ(m.find("Frame "), std::string::npos) << m;     // ... but not the frame
}

}  // namespace
