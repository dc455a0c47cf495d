// The eased move of the bosses as their step machine runs it, watched from
// outside: where it was measured from, what target it took, how far the
// root joint travelled; and that travel worked out from the move's rule
// (the distance and heading of the measuring call, the rounded steps of the
// moving calls).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bosses/BossBase.h"
#include "effects/EffectCommon.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace vltest {

// One eased move seen from outside.
struct TEasedMove {
  int FromX = 0, FromY = 0;          // X, Y at the measuring call
  int TargetX = 0, TargetY = 0;      // the target it measured to
  float RootStartX = 0, RootStartY = 0;  // root joint when it was measured
  float RootEndX = 0, RootEndY = 0;      // and when it ended
  bool Ended = false;
  float TravelX() const { return RootEndX - RootStartX; }
  float TravelY() const { return RootEndY - RootStartY; }
};

// Call After once after every step of the boss: it notes each move that is
// measured and each that ends.
struct TMoveWatch {
  std::vector<TEasedMove> Moves;
  int PrevState = 0;
  void After(const TBossBase& b) {
    const TSpriteEX& root = *b.Parts[size_t(b.RootPart)]->Sprite;
    if (PrevState != 2 && b.State[0] == 2) {
      TEasedMove m;
      m.FromX = b.X;
      m.FromY = b.Y;
      m.TargetX = b.EntranceX;
      m.TargetY = b.EntranceY;
      m.RootStartX = root.X;
      m.RootStartY = root.Y;
      Moves.push_back(m);
    }
    // A move ends with State[0] back at 0, or at 1 when the same step set
    // the next target.
    if (PrevState == 2 && b.State[0] != 2 && !Moves.empty()) {
      Moves.back().Ended = true;
      Moves.back().RootEndX = root.X;
      Moves.back().RootEndY = root.Y;
    }
    PrevState = b.State[0];
  }
};

// The travel of the root in an eased move from (FromX, FromY) to (ToX, ToY)
// with Step: D the distance rounded, H the heading rounded to 12 bits; each
// moving call at progress t = Step, 2 Step, ... up to the first at or past
// 2048 moves -Round((Cos[t] - Cos[t - Step]) x D / 2), none while t - Step
// is 0; the sum split along H.
inline void EasedTravel(int FromX, int FromY, int ToX, int ToY, int Step, double& DX, double& DY) {
  const int dx = ToX - FromX, dy = ToY - FromY;
  const int d = RoundToInt(std::sqrt(double(dx) * dx + double(dy) * dy));
  const int heading = RoundToInt(std::atan2(double(dy), double(dx)) / M_PI * 2048) & 4095;
  double total = 0;
  for (int t = Step;; t += Step) {
    if (t - Step > 0) total += -RoundToInt((double(fx::Cos(t)) - double(fx::Cos(t - Step))) * (d / 2.0));
    if (t >= 2048) break;
  }
  DX = total * double(fx::Cos(heading));
  DY = total * double(fx::Sin(heading));
}

// The same for a move seen: its own start and target.
inline void EasedTravel(const TEasedMove& M, int Step, double& DX, double& DY) {
  EasedTravel(M.FromX, M.FromY, M.TargetX, M.TargetY, Step, DX, DY);
}

// Whether a move seen ended and its root travelled as the rule says (to a
// hundredth of a pixel, the split along the heading being fractional).
inline ::testing::AssertionResult TravelledAsEased(const TEasedMove& M, int Step) {
  if (!M.Ended) return ::testing::AssertionFailure() << "the move did not end";
  double dx = 0, dy = 0;
  EasedTravel(M, Step, dx, dy);
  if (std::abs(M.TravelX() - dx) > 0.01 || std::abs(M.TravelY() - dy) > 0.01)
    return ::testing::AssertionFailure() << "travelled (" << M.TravelX() << ", " << M.TravelY() << ") from ("
                                         << M.FromX << ", " << M.FromY << ") toward (" << M.TargetX << ", "
                                         << M.TargetY << "), the rule gives (" << dx << ", " << dy << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace vltest
