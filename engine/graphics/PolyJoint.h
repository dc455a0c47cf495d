// Jointed parts: one node of a tree of sprite parts.
//
// A joint owns one sprite and keeps a list of child joints (in the order
// added; empty entries are allowed and skipped by every operation). Moving,
// turning or scaling a joint carries its whole subtree, so an object made of
// parts moves and turns through its root joint. A joint has no position of its
// own: its position is its sprite's pivot.
//
// A joint does not own its children; the owning object frees every joint it
// holds. The tree must not contain cycles (a joint listed below itself); the
// operations stop descending at kMaxJointDepth levels so that a faulty tree
// cannot overflow the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/SpriteEX.h"

class TJoint {
 public:
  static constexpr int kMaxJointDepth = 256;

  // A new sprite from the record, made visible; Angle 0, PartIndex -1.
  explicit TJoint(const TSpriteCreateInfo& Info);
  ~TJoint();  // frees the sprite, not the children
  TJoint(const TJoint&) = delete;
  TJoint& operator=(const TJoint&) = delete;

  // --- the child list ---
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Appends a child (null is stored as an empty entry); returns its index.
  int32_t Add(TJoint* Child);
  // Inserts at Index (0..Count); out of range does nothing.
  void Insert(int32_t Index, TJoint* Child);
  // Removes entry Index; out of range does nothing.
  void Delete(int32_t Index);
  // The child at Index; null when out of range or empty.
  TJoint* GetChild(int32_t Index) const;
  // Index of the child, -1 when not listed.
  int32_t IndexOf(const TJoint* Child) const;

  // --- transforms (the whole subtree follows) ---
  void MoveBy(float DX, float DY);
  // Moves the pivot to (X, Y); the children move by the same delta.
  void MoveTo(float X, float Y);
  // Own sprite by (DX, DY) turned by the sprite's angle; children by the
  // delta turned by the joint's Angle.
  void MoveLocal(float DX, float DY);
  // Turns the whole tree rigidly by DA and 0xFFF about this joint's pivot;
  // every joint in it adds the turn to its Angle.
  void Rotate(int32_t DA);
  // Like Rotate, but a child with FollowParentAngle 0 (and its subtree) turns
  // back about its new pivot: it orbits and keeps its orientation.
  void RotateKeep(int32_t DA);
  void SetAngle(int32_t A) { Rotate(A - Angle); }
  // Turns only the own sprite, but Angle still changes.
  void RotateSprite(int32_t DA);
  void SetSpriteAngle(int32_t A) { RotateSprite(A - Angle); }
  // Scales the own sprite about its pivot and the children's offsets from it
  // (the children's sprites keep their size).
  void Scale(float FX, float FY);
  void SetScale(float FX, float FY);

  // --- gliding ---
  void SetTarget(int32_t X, int32_t Y, int32_t NewDivisor);
  void AddTarget(int32_t DX, int32_t DY);
  // Moves 1/Divisor of the remaining distance on each axis not yet on the
  // target. A Divisor of 0 leaves the joint where it is.
  void Approach();

  // --- fields ---
  float StepX = 0, StepY = 0;  // last step of Approach per axis
  int32_t TargetX = 0, TargetY = 0;
  int32_t Divisor = 0;
  std::unique_ptr<TSpriteEX> Sprite;
  int32_t Angle = 0;       // 0..4095
  int32_t PartIndex = -1;  // index of the part in its owning object
  uint8_t FollowParentAngle = 0;
  std::vector<TJoint*> Items;  // children; null entries are skipped

 private:
  void MoveByImpl(float DX, float DY, int Depth);
  void RotateImpl(int32_t D, bool Keep, int Depth);
};
