// Score pop-ups of a defeat: the points at the defeated object
// (TEnemyScore), the multiplier of a missile kill (TMultiple), the running
// count of defeated enemies at the right edge (THitCount) and the commander
// bonus sliding in from the right (TComBonus).
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TSprSentence;
class TMojiAndGlassCursor;

class TEnemyScore : public TOBJ {
 public:
  // The points centred on X in the bright font; lives 50 steps.
  TEnemyScore(TOBJList* Owner, int32_t X, int32_t Y, int32_t Value);
  void Move() override;
  void Kill() override;
  TObjectRef<TSprSentence> Sentence;
};

class TMultiple : public TOBJ {
 public:
  // The sign and the digits centred on X (clamped to 64..576, Y to
  // 64..448); rises and blinks, lives 50 steps.
  TMultiple(TOBJList* Owner, int32_t Multiplier, int32_t X, int32_t Y);
  void Move() override;
};

class THitCount : public TOBJ {
 public:
  // The world's hit count ending near X; replaced by a newer count, slides
  // out from age 121, gone at 150.
  THitCount(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  int32_t Count = 0;
};

class TComBonus : public TOBJ {
 public:
  // "commander bonus" and the bonus, sliding in from the right 48 px below
  // the bonuses still on screen; 150 steps.
  TComBonus(TOBJList* Owner, int32_t Bonus);
  void Move() override;
  // Kills both lines.
  void Teardown() override;
  std::array<TObjectRef<TMojiAndGlassCursor>, 2> Lines;
};
