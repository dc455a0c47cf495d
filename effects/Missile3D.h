// Missiles that rise out of the 3D background: the launcher a stage places
// (types 520, 521 and 548), the missile itself with its smoke trail, and
// the fading fireball a missile leaves where it ends.
//
// A diving missile (mode 0) steers on the screen round the ship and is an
// enemy the ship can shoot, graze or cut; it turns harmful to touch at age
// 30 and bursts into energy balls once the stage passes its end distance.
// A cruising missile (mode 1) flies in 3D round a point ahead of the camera
// and only shows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "effects/SetPiece.h"
#include "engine/base/VectorMath.h"

class TPolyLine;
class TFrameManager;

// The smoke trail: a ribbon through a ring of the head's last positions.
// The launcher makes it; the missile adds it to the world and hands it its
// head every step; once the missile is gone it fades out (4 alpha a step).
class TMissileSmoke3D : public TOBJ {
 public:
  TMissileSmoke3D(TOBJList* Owner, int32_t X, int32_t Y, int32_t PointCount);
  ~TMissileSmoke3D() override;

  void Move() override;
  int Draw() override;

  // Every point at the world point under the smoke's X, Y.
  void ResetAt();
  // The newest position; the first call shows the trail. (The direction is
  // not used by the trail.)
  void SetHead(const TVector3& Position, const TVector3& Direction);
  void StartFading() { Fading = true; }

  std::unique_ptr<TFrameManager> Root;  // declared first: freed last
  std::unique_ptr<TPolyLine> Ribbon;
  std::vector<TVector3> Points;  // the ring
  int32_t Head = 0;
  TVector3 HeadPosition;
  bool Fading = false;
  int32_t Alpha = 255;
  bool Active = false;
  int32_t PointCount = 0;
};

class TMissile3D : public TOBJ {
 public:
  // Takes the smoke (made by the launcher, not yet in the world) and adds
  // it to the world.
  TMissile3D(TOBJList* Owner, TMissileSmoke3D* Smoke, int32_t X, int32_t Y, float Homing, int32_t Mode,
             int32_t EndDistance);
  ~TMissile3D() override;

  void Move() override;
  void Hit(TOBJ* Other) override;
  // Leaves a fireball where the missile is (once).
  void Kill() override;
  int Draw() override;
  // The middle explosion, then the score and the kill.
  void Defeated() override;
  // The trail starts fading.
  void Teardown() override;

  bool Grazed = false;
  int32_t GrazeAge = 0;
  TObjectRef<TMissileSmoke3D> Smoke;
  TVector2 ScreenVelocity;
  TVector3 WorldVelocity;
  TVector2 ScreenPosition;
  TVector3 WorldPosition;
  float Homing = 0;
  int32_t Mode = 0;
  int32_t StartDistance = 0;
  int32_t EndDistance = 0;
  int32_t ExtraDistance = 300;
  int32_t Radius = 0;
  int32_t OrbitStep = 0;
  std::unique_ptr<TFrameManager> Mesh;

 private:
  // False when the missile burst (and did nothing else this step).
  bool Dive();
  void Cruise();
  // Smoke head, mesh place and heading for the step to W.
  void Advance(const TVector3& W);
};

// The launcher: waits for its distance, then fires one missile (two
// cruising ones at the highest effect level) from its screen point X, Y and
// ends. A smoke it did not hand to a missile is freed with it.
class TMissile3DGen : public TSetPiece {
 public:
  // ModeCode: 1 cruise, 0 dive, 2 cruise with a long trail (128 points).
  TMissile3DGen(TOBJList* Owner, float ModeCode, float P0, float P1, float P2, float P3, float P4);
  ~TMissile3DGen() override;

  void Move() override;
  // (LaunchDistance, EndDistance, Homing, X, Y).
  void SetParams(std::span<const float> P) override;
  TFrameManager* Root() override { return FRoot.get(); }

  float Homing = 0;
  int32_t LaunchDistance = 0;
  int32_t EndDistance = 0;
  bool Launched = false;
  int32_t Mode = 0;
  std::unique_ptr<TMissileSmoke3D> SmokePair[2];  // until handed to a missile

 private:
  std::unique_ptr<TFrameManager> FRoot;
};

// A billboard fading out where a missile ended (2 alpha a step).
class TFireBall : public TOBJ {
 public:
  TFireBall(TOBJList* Owner, const TVector3& Position);
  void Move() override;
  int Draw() override;

  TVector3 Position;
  int32_t Alpha = 255;
};
