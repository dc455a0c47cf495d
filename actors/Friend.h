// The allied ships of the cut scenes (TFriend, a scaled copy of the gun
// ship with a scripted behaviour by Type), the streamers of the banner
// carrier (TBeamFlag), the scripted actor that cuts down an enemy craft and
// sends two allies off (TFriend2) and that craft (TYarareZako).
#pragma once

#include <array>
#include <cstdint>

#include "actors/Jiki.h"
#include "core/AllyLink.h"

class TJoint;

class TFriend : public TJiki, public TAllyLink {
 public:
  TFriend(TOBJList* Owner, int32_t X, int32_t Y, float Scale, int32_t Type);

  void Move() override;
  // A large explosion; the body leaves the joint it was attached to.
  void Kill() override;
  // An ally removed with its scene still leaves the joint it hangs on.
  void Teardown() override;
  void MoveBy(float DX, float DY) override;
  void FireShot() override;
  void UpdateBoost() override;
  // Boost mode 3 and the boost angles at once (the argument is ignored).
  void SetBoostPose(bool Boosting) override;

  // 1: start the departure with a boost; 2: the banner carrier raises its
  // pole. Other orders do nothing.
  void Command(int32_t Order);
  // Gone without an explosion.
  void Vanish();
  // The body becomes a child of List and moves and turns with it.
  // ListOwner (optional) is the object whose part List is: the ally lets
  // go of List only while that object is still there.
  void AttachToList(TJoint* List, TOBJ* ListOwner = nullptr) override;
  TJoint* Body() const { return Parts[1]; }

  int32_t Type = 0;
  int32_t BoostMode = 1;
  TJoint* AttachList = nullptr;  // not owned
  int32_t AttachIndex = 0;
  TObjectRef<> AttachOwner;
  bool HasAttachOwner = false;

 private:
  void Detach();
  void Behaviour();
  void ArmEase();
  void AddFlag(float FlagScale);
  void AllyLight(float LX, float LY);
  void AllyFlame(float FX, float FY, int32_t Angle);
  void AllyNozzleFlames();
  void AllyNozzlePoint(float& OutX, float& OutY) const;
  TObjectRef<TFriend> Self() { return TObjectRef<TFriend>(this); }
};

// A fading streamer on the banner pole of a type-5 ally.
class TBeamFlag : public TOBJ {
 public:
  TBeamFlag(TOBJList* Owner, int32_t X, int32_t Y, float Scale, TJoint* Joint, TOBJ* Carrier = nullptr);
  void Move() override;
  void Kill() override;
  void Teardown() override;

  TJoint* Joint = nullptr;  // the pole; not owned
  TObjectRef<> Carrier;     // the ally that owns the pole
  bool HasCarrier = false;

 private:
  void Detach();
};

class TYarareZako : public TOBJ {
 public:
  TYarareZako(TOBJList* Owner, int32_t X, int32_t Y, float Scale);
  void Move() override;
  // Explodes where it stands.
  void Kill() override;
};

class TFriend2 : public TOBJ {
 public:
  TFriend2(TOBJList* Owner, int32_t X, int32_t Y, float Scale, int32_t Type);
  void Move() override;
  void Kill() override;
  void PlayScene();

  int32_t Type = 0;
  std::array<int32_t, 100> State{};
  std::array<int32_t, 100> Timer{};
  float Scale = 1.0f;
  TObjectRef<TYarareZako> YarareZako;  // owned by the world
};
