// The episode-4 final boss TStage4Boss1: a glowing core fixed at a point of
// the 3D background, so it stays where the background puts it while the
// camera moves. When the stage reaches it, it halts the scroll and fires
// rings of curving lasers until it is destroyed or only ten seconds of
// limit time remain; either way it swells up, lets the stage scroll again
// and releases TStage4Boss1Exp, a wall of explosions that chases the ship
// from the left edge until the episode's end starts the ending cut scene.
#pragma once

#include <cstdint>

#include "bosses/BossBase.h"

class TDangerAlarm;

class TStage4Boss1 : public TBossBase {
 public:
  TStage4Boss1(TOBJList* Owner, int32_t X, int32_t Y);

  void Move() override;
  void ChooseNextAction(int32_t Finished) override;

  void FireLaserRing();
  void CoreAttack();  // action 1
  void CoreEnd();     // action 5

  // The core's place in the background scene (x along the camera's flight).
  static constexpr float PointX = 730.278f, PointY = -5.0f, PointZ = 18.1f;
  // The stage distance from which the core holds the stage and fights.
  static constexpr int32_t HoldDistance = 47915;
  // The limit time (ms) at which it gives up.
  static constexpr int32_t GiveUpTime = 10000;

 private:
  // X, Y from the projection of the core's point, and part 0 moved there.
  void Place();
};

// The screen position of the core's point through the scene's camera, as
// integer logical-screen pixels. False when the world has no scene.
bool ProjectStage4Core(const TOBJList* World, int32_t& X, int32_t& Y);

class TStage4Boss1Exp : public TOBJ {
 public:
  explicit TStage4Boss1Exp(TOBJList* Owner);

  void Move() override;
  void Kill() override;
  void Teardown() override;

  int32_t Mode = 0;  // 0 chasing, 1 withdrawing
  TObjectRef<TDangerAlarm> Alarm;

  // The stage distance at which the episode is over.
  static constexpr int32_t EndDistance = 63600;
};
