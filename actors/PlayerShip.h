// What the gun ship (TJiki) and the blade ship (TJiki2) have in common: the
// input step, the eight-way move with its screen clamp, the direction poses,
// the intro, the knock-back, the invincibility blink, the damage taken in Hit,
// the death, and the boost machine (ShipBoost.cpp).
//
// The ships differ in their part trees, in which parts keep their angle when
// the body turns, in the pose of the "right" direction, in their colours and
// in what the attack button does; those are the virtual hooks below.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/GameObject.h"
#include "core/WorldLinks.h"

class TJoint;
class TVaporControl;

// A pose of the ship: the angles of the body (part 1), the upper leg pair
// (parts 9 and 10) and the lower pair (parts 6 and 7).
struct TShipPose {
  int32_t Body = 0, P9 = 0, P10 = 0, P6 = 0, P7 = 0;
};

// One row of the direction table: the pad's (horizontal, vertical), the
// heading of the move and the pose.
struct TDirectionRow {
  int32_t Horizontal = 0, Vertical = 0, Angle = 0;
  TShipPose Pose;
};

// The eight directions in search order; row 0 is straight right.
extern const std::array<TDirectionRow, 8> kShipDirections;
inline constexpr TShipPose kNeutralPose{0, 3396, 100, 3992, 3992};
inline constexpr TShipPose kBrakePose{3640, 2688, 2532, 2868, 2672};
inline constexpr TShipPose kIntroPose{256, 400, 88, 500, 88};
inline constexpr TShipPose kKnockPose{4240, 3188, 3132, 3368, 3272};

// The pattern of the boost shake: part 1 moves by (S[k], S[9 - k]), k = Age mod 9.
inline constexpr std::array<int32_t, 10> kBoostShake{-1, -1, 0, 1, 1, 0, -1, 0, 1, -1};

class TPlayerShip : public TJikiBase {
 public:
  explicit TPlayerShip(TOBJList* Owner);

  void Hit(TOBJ* Other) override;
  void Kill() override;
  void Teardown() override;

  // --- the operations the ships add ---
  // Moves part 1 (and the tree) by (DX, DY), then keeps its centre inside
  // x 32..608, y 32..448; a clamp zeroes MoveDX and MoveDY.
  virtual void MoveBy(float DX, float DY);
  // The boost machine of one step (ShipBoost.cpp).
  virtual void UpdateBoost();
  // Boosting: BoostState 3 and the pose of the first direction row at once;
  // else BoostState 1 and the neutral pose.
  void SetBoostPose(bool Boosting) override;
  // BoostState 2 (Start) or 4; the boost timer restarts.
  void SetBoostActive(bool Start) override;

  // The intro flight starts at the next Move.
  void StartIntro() override { ActionState[0] = 1; }

  // Parts eased an eighth of the way (rounded up) toward the pose; PoseSnap
  // turns them the whole way at once.
  void PoseEase(const TShipPose& Pose) { TurnToPose(Pose, 8); }
  void PoseSnap(const TShipPose& Pose) { TurnToPose(Pose, 1); }
  // Parts 11, 12, 14 and 15 a quarter of the way toward Angle; the nozzle
  // sprites 14 and 15 one tenth of Scale toward Size * Scale.
  void ThrusterEase(int32_t Angle, float Size);
  // Appends the point (OffX, OffY) of a part to one of the five vapour trails
  // (nothing in episode 4).
  void AddVaporPoint(int32_t Trail, int32_t Part, int32_t OffX, int32_t OffY);

  // --- fields (the order of the original) ---
  int32_t LastShotAge = 0;
  int32_t InvincibleLength = 30;
  int32_t HitAge = 0;
  int32_t MissileAge = 0;
  bool MissileInvincible = false;
  int32_t BoostStartAge = 0;
  int32_t KnockStart = 0;
  int32_t KnockAngle = 0;
  int32_t BoostDir = 0;
  // [0] intro state, [1] knock-back running, [2] the blade ship's slash state.
  std::array<int32_t, 100> ActionState{};
  // [0] intro timer, [2] slash timer.
  std::array<int32_t, 100> ActionTimer{};
  int32_t MoveDX = 0, MoveDY = 0;
  bool PoseEnabled = true;
  TObjectRef<TVaporControl> VaporControl;
  int32_t Speed = 5;
  int32_t FireRequest = -1;  // -1 none, 0 attack, 1 missile salvo
  float Scale = 1.0f;

 protected:
  // --- hooks of the two ships ---
  // The parts that keep their own angle while the body turns.
  virtual std::span<const int> BodyCounterParts() const = 0;
  // The pose of direction row Row (0..7).
  virtual TShipPose DirectionPose(int Row) const { return kShipDirections[size_t(Row)].Pose; }
  // Blue (Flash) or the ship's own colours.
  virtual void Tint(bool Flash) = 0;
  // Step 8 of the input step: what the attack button does while Pressed.
  virtual void AttackButton(bool Pressed) = 0;
  // The ship's parts whose visibility the blink toggles: 1 .. this.
  virtual int LastBlinkPart() const = 0;
  // A heavy hit happened (after the common work of Hit).
  virtual void OnHeavyHit() {}

  // --- pieces of Move ---
  // Steps 1 and 2: publish the shield, clear the request, the obstacle push.
  void BeginMove();
  // Step 4: X, Y from part 1; the world's PlayerX, PlayerY.
  void PublishPosition();
  // Step 5.
  void InvincibilityStep();
  // Step 6 for the salvo request (the shot request is the ship's).
  void RequestSalvo();
  // Steps 8 to 12: shake, death, endless shield, boost, age.
  void EndMove();
  void IntroStep();
  void KnockBackStep();
  void InputStep();
  // The boost button at the end of the input step.
  void BoostButton(int32_t Kind, bool Pressed, int32_t Horizontal, int32_t Vertical);

  // Shared by Create and Reset (the numbers both set).
  void ResetCommon();
  // The vapour controller with five trails, added to the world.
  void CreateVaporControl();

  void TurnToPose(const TShipPose& Pose, int32_t Divisor);
  // Turns Part by DA, its direct children back by DA.
  void TurnKeepChildren(int Part, int32_t DA);
  void TurnPart(int Part, int32_t DA);
  int32_t PartAngle(int Part) const;
  // The point (A, B) * Scale from the centre of Part, turned about that
  // centre by the part's angle (Truncate: the offset point is truncated
  // before it is turned).
  void PartPoint(int Part, float A, float B, float& OutX, float& OutY, bool Truncate = false) const;
  void SetPartsVisible(int First, int Last, bool Visible);
  void TogglePartsVisible(int First, int Last);
  void SetPartsColour(int First, int Last, uint8_t R, uint8_t G, uint8_t B);
  void SetPartColour(int Part, uint8_t R, uint8_t G, uint8_t B);
  void PlaySound(int Id, int Channel, int Percent = 100) const;
  bool HasPart(int Part) const;

 private:
  // Pieces of UpdateBoost.
  void AddLight(float X, float Y, int Priority);
  void AddFlame(float X, float Y, int32_t Angle);
  void NozzleFlames();
  void NozzlePoint(float& OutX, float& OutY) const;
  void VaporPoints();
};

// Reduces a 12-bit angle difference the way the pose easing does:
// d := (Target - Angle) mod 4096 in 0..4095; 1..2046 turns forward by
// Ceil(d / Divisor), 2047 and more back by Ceil((4095 - d) / Divisor).
int32_t PoseTurn(int32_t Target, int32_t Angle, int32_t Divisor);
