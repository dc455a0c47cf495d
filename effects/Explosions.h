// Explosions: the fireball and smoke sprites, the three composite
// explosions every defeated enemy and boss leaves (small, middle, large),
// the explosion of an enemy cut by the blade, tumbling debris, the spark
// burst of a bullet's impact and the glowing ball of a charged shot.
//
// EffectLevel and ExEffects are read whenever an explosion is made or
// stepped, never kept: a change of the setting shows at once.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TSpriteEX;

// Common state of the fireball and smoke sprites: a 64 x 64 sprite that
// spins by Spin inside a stretch pointing along its direction of travel.
class TExpSprite : public TOBJ {
 public:
  int32_t Direction = 0;
  int32_t Rot = 0;
  int32_t Spin = 0;
  float Speed = 0;
  float Decay = 0;
  float StretchX = 1;
  float ScaleY = 1;

 protected:
  TExpSprite(TOBJList* Owner, const char* ClassName, int32_t X, int32_t Y, uint16_t Priority, uint8_t Blend,
             uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2);
  // Turns to Direction and moves Distance along it (the launched sprites).
  void Launch(int32_t Distance, float Speed, float Decay, float Scale);
  // Steps 1 and 2 of the move: position, the undo of last step's stretch,
  // the new stretch and the advance. False when the sprite died (step 1).
  bool StepStretch(bool DeadByAlpha);
  // Step 4 and the base step.
  void Finish();
  TSpriteEX& Sprite() const;
};

// The fireball of a composite explosion (priority 42000 - k from its
// creator; a lone one gets 41999).
class TExpBasic3 : public TExpSprite {
 public:
  TExpBasic3(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Distance, float Speed, float Decay,
             float Scale, int16_t Layer, uint16_t Priority = 41999);
  void Move() override;
};

// The smoke puff of a composite explosion; Layer 1 in the foreground band.
class TExpSmoke2 : public TExpSprite {
 public:
  TExpSmoke2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Distance, float Speed, float Decay,
             float Scale, int16_t Layer);
  void Move() override;
};

// The blade explosion's streaks of fire.
class TExpBasic2 : public TExpSprite {
 public:
  TExpBasic2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, float Speed, float StretchX, float ScaleY);
  void Move() override;
};

// The blade explosion's black smoke.
class TExpSmoke : public TExpSprite {
 public:
  TExpSmoke(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, float Speed, float StretchX, float ScaleY);
  void Move() override;
};

// The composite explosions: a flash, a ring, sets of fireball, smoke and
// sparks by EffectLevel, a drift (small and middle), heat haze with Layer 1
// and ExEffects, and the end.
class TExpComposite : public TOBJ {
 public:
  int32_t Direction = 0;
  int32_t Drift = 0;
  int16_t Layer = 0;
  bool WithDebris = false;

 protected:
  TExpComposite(TOBJList* Owner, const char* ClassName, int32_t X, int32_t Y, float FlashScale, int SoundId,
                int SoundChannel);
  void HideFlashAt(int32_t HideAge);
  void AddRing(int32_t Kind);
  void AddHaze(int32_t Kind);
  void DriftOn();
};

class TExpSmall : public TExpComposite {
 public:
  TExpSmall(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Drift, int16_t Layer);
  void Move() override;

 private:
  void AddSet(int Level);
};

class TExpmiddle : public TExpComposite {
 public:
  TExpmiddle(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Drift, int16_t Layer);
  void Move() override;

 private:
  void AddSet(int Level);
};

class TExplarge : public TExpComposite {
 public:
  TExplarge(TOBJList* Owner, int32_t X, int32_t Y, int16_t Layer, bool WithDebris);
  void Move() override;

 private:
  void AddSet(int Level, int32_t K);
};

// The explosion of an enemy cut by the blade (no part of its own).
class TExpSlashed : public TOBJ {
 public:
  TExpSlashed(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Speed, int32_t Reserved);
  void Move() override;

  int32_t Direction = 0;
  int32_t Speed = 0;

 private:
  // A direction spread about Direction and the point Age x Speed along it.
  void Place(int32_t Spread, int32_t& D, int32_t& PX, int32_t& PY);
};

// A tumbling piece of debris; Kind 0..3 picks the shard.
class TBrokenPiece : public TOBJ {
 public:
  TBrokenPiece(TOBJList* Owner, int32_t X, int32_t Y, int32_t Direction, int32_t Speed, int16_t Kind);
  void Move() override;

  int32_t Direction = 0;
  int32_t Speed = 0;
  int32_t Spin = 0;
};

// The small spark burst at a bullet's impact.
class TExpSS : public TOBJ {
 public:
  TExpSS(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, int32_t Speed);
  void Move() override;

  int32_t Speed = 0;
};

// The glowing ball of the episode-1 boss's charged shot.
class TExpBasic : public TOBJ {
 public:
  TExpBasic(TOBJList* Owner, int32_t X, int32_t Y, int32_t Angle, float Speed, float Scale, int16_t Layer);
  void Move() override;

  float Speed = 0;
};
