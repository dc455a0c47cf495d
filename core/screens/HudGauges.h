// The head-up display: the shield and mothership bars, the missile stock,
// the limit time, the plates behind the score line and the frame counter
// (the set the world's AddHud makes), and the bars of large enemies, bosses
// and boss funnels.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TMoji_counter;

// Shield bar: fill and glow scaled by the shield / 7000 while playing.
class THPGauge2 : public TOBJ {
 public:
  THPGauge2(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// Mothership bar: hit points / 12000; a frozen bar stays full and shown.
class TMSGauge2 : public TOBJ {
 public:
  TMSGauge2(TOBJList* Owner, int32_t X, int32_t Y, uint8_t Frozen);
  void Move() override;
  uint8_t Frozen = 0;
};

// Missile label; its eight cells are objects of their own.
class TMiSGauge2 : public TOBJ {
 public:
  TMiSGauge2(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

// One missile cell: lit while more than Index missiles are left.
class TMiSGaugeParts : public TOBJ {
 public:
  TMiSGaugeParts(TOBJList* Owner, int32_t X, int32_t Y, int32_t Index);
  void Move() override;
  int32_t Index = 0;
};

// Limit time: three digits of seconds, the point, two of hundredths.
class TLimitTime : public TOBJ {
 public:
  TLimitTime(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  void Kill() override;
  std::array<TObjectRef<TMoji_counter>, 6> Digits;
};

// Dark plate behind the score line.
class TMojiBack : public TOBJ {
 public:
  TMojiBack(TOBJList* Owner, int32_t X, int32_t Y, int32_t Width);
  void Move() override;
};

// Frames drawn in the last second, left-aligned in three positions.
class TFPSIndicator : public TOBJ {
 public:
  TFPSIndicator(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  void Kill() override;
  std::array<TObjectRef<TMoji_counter>, 3> Digits;
};

// The bar over a large enemy. It holds its target weakly and kills itself
// once the target has been freed; a target without hit points shows an
// empty bar. Hidden until the owner calls Show.
class TEnemyGauge2 : public TOBJ {
 public:
  TEnemyGauge2(TOBJList* Owner, TOBJ* Target, int32_t OffsetX, int32_t OffsetY);
  void Move() override;
  void Show();
  void Hide();
  TObjectRef<> Target;
  int32_t OffsetX = 0, OffsetY = 0;

 protected:
  TEnemyGauge2(TOBJList* Owner, TOBJ* Target, int32_t OffsetX, int32_t OffsetY, bool Boss);
  // The hit points at or below which the bar blinks red.
  virtual int32_t WarningLevel(const TOBJ& T) const { return 30; }

 private:
  void Build(bool Boss);
};

// The boss's bar: one mark at the damage of a full missile salvo.
class TBossGauge2 : public TEnemyGauge2 {
 public:
  TBossGauge2(TOBJList* Owner, TOBJ* Target, int32_t OffsetX, int32_t OffsetY);

 protected:
  int32_t WarningLevel(const TOBJ& T) const override { return 240 - 8 * T.Armour; }
};

// A one-frame small bar (the boss funnels make one every step).
class TEnemyGauge : public TOBJ {
 public:
  TEnemyGauge(TOBJList* Owner, int32_t X, int32_t Y, int32_t HP, int32_t MaxHP);
  void Move() override;
};
