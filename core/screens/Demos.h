// The scripted scenes of the episodes: the openings of episodes 1 to 5,
// the submarine scene after episode 2 and the closing scene of episode 4.
// Each runs a timeline on its age, moves the player's ship, creates allies
// and effects and hands over to the get-ready overlay at a fixed age.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

class TFriend;

// The age after its start at which an ally standing at X launches:
// allies further right go first.
int32_t AllyLaunchDelay(int32_t X);

// The shot-button skip shared by the openings of episodes 1, 2, 3 and 5.
class TCutSceneBase : public TOBJ {
 public:
  explicit TCutSceneBase(TOBJList* Owner);

 protected:
  // Clears the latch while the shot button is up; true on a fresh press.
  bool SkipPressed();
  // The two black letterbox bars of this frame.
  void Letterbox();
  TOBJ* Ship() const;
  void ShipBody(float DX, float DY, bool Absolute);
  void Sound(int Id, int Channel) const;
  void StopSounds() const;
  void PlayMusic(int Slot) const;
  void FadeMusicOut(int Slot) const;
  void StopMusic() const;
  TFriend* MakeAlly(int32_t X, int32_t Y, float Scale, int32_t Type);

  uint8_t ShotLatch = 1;
};

class TStage1StartingDemo : public TCutSceneBase {
 public:
  explicit TStage1StartingDemo(TOBJList* Owner);
  void Move() override;
  void Teardown() override;
  void Skip();

  std::array<TObjectRef<TFriend>, 10> Allies;
  TObjectRef<> MotherShip;
  TObjectRef<> Eraser;
};

class TStage2StartingDemo : public TCutSceneBase {
 public:
  explicit TStage2StartingDemo(TOBJList* Owner);
  void Move() override;
  void Teardown() override;
  void Skip();

  std::array<TObjectRef<TFriend>, 10> Allies;
  TObjectRef<TFriend> Carrier;
  TObjectRef<> Blur;
  int32_t Launched = 0;
  bool AlliesMade = false;

 private:
  void MakeAllies();
  void SetBlur(bool On);
};

class TStage3StartingDemo : public TCutSceneBase {
 public:
  explicit TStage3StartingDemo(TOBJList* Owner);
  void Move() override;
  void Skip();

  std::array<TObjectRef<TFriend>, 5> Allies;
};

class TStage4StartingDemo : public TCutSceneBase {
 public:
  explicit TStage4StartingDemo(TOBJList* Owner);
  void Move() override;
};

class TStage5StartingDemo : public TCutSceneBase {
 public:
  explicit TStage5StartingDemo(TOBJList* Owner);
  void Move() override;
  void Skip();

  std::array<TObjectRef<TFriend>, 5> Allies;
  TObjectRef<TFriend> Carrier;
  int32_t Launched = 0;
  bool AlliesMade = false;

 private:
  void MakeAllies();
};

class TSubmarineDemo : public TCutSceneBase {
 public:
  explicit TSubmarineDemo(TOBJList* Owner);
  void Move() override;
  void Kill() override;
};

class TStage4EndingDemo : public TCutSceneBase {
 public:
  explicit TStage4EndingDemo(TOBJList* Owner);
  void Move() override;
  void Teardown() override;

  int32_t Step = 0;
};
