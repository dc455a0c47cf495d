// The boss machinery the episode-2 bosses and their guards carry for
// themselves (they are not TBossBase descendants): the graze latch, the
// gauge, the action table on State/Timer, the hit flash, the fast-scroll
// drift and the fields of the eased move. Action 0 is each class's
// entrance and action 1 its eased move; the moves themselves, the hit rules
// and the 1-px shake undo of each class live with the class.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TEnemyGauge2;
class TJoint;

class TStage2Machine : public TOBJ {
 public:
  // Group GroupEnemy, the next gameplay id, flash colour 255; everything
  // else zero. The descendant names itself, sets its hit points and builds
  // its parts and gauge.
  explicit TStage2Machine(TOBJList* Owner);

  bool ContactCooldown = false;
  int32_t ContactFrame = 0;
  TObjectRef<TEnemyGauge2> Gauge;
  int32_t LastHitFrame = 0;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  int32_t FlashFrame = 0;
  int32_t GunAngle = 0;
  float DriftSpeed = 0;
  float MoveDistance = 0;
  int32_t MoveHeading = 0;
  int32_t EntranceX = 0, EntranceY = 0;
  uint8_t FlashColour = 255;

 protected:
  TJoint* Root() const { return Parts[0]; }
  // X and Y rounded from part 0's sprite.
  void ReadRoot();
  // The drift that holds the object on screen while the stage scrolls fast
  // (0.4 px per step more while ScrollSpeed >= 10, 0.4 less otherwise,
  // 0..6), moving part 0.
  void Drift();
  // The graze bonus of a ship whose graze box touches, at most once per 40
  // steps (the latch is released by ReleaseContact).
  void Graze(TOBJ* Ship);
  void ReleaseContact();
  // The gauge hidden 121 steps after the last damaging hit.
  void HideIdleGauge();
  // The gauge shown and the hit clock restarted.
  void ShowGauge();
  // The red channel of parts 0..Count-1.
  void SetFlashRed(int Count, uint8_t Red);
  // Action I goes to its next step: State + 1, Timer -1 (the run's own
  // Timer + 1 at its end makes it 0 in the first step).
  void NextStep(int I) {
    State[size_t(I)] += 1;
    Timer[size_t(I)] = -1;
  }
  // A new eased move toward (TX, TY): it is measured in its next call.
  void StartMove(int32_t TX, int32_t TY) {
    State[1] = 1;
    EntranceX = TX;
    EntranceY = TY;
  }
  // The measuring call of an eased move on action 1 from (X, Y).
  void MeasureMove(int32_t TX, int32_t TY);
  // The eased displacement of a moving call at progress Timer[1]: 0 until
  // the progress passes Step, then the whole-pixel difference of the
  // cosine curve over the last Step.
  float EasedStep(int32_t Step) const;
  // Every part's sprite collidable or not.
  void SetCollidable(bool On);
  void Sound(int Id, int Channel) const;
};
