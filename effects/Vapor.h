// Vapour trails: a chain of stretched puffs behind a fast ship.
//
// TVaporControl keeps the newest segment (the head) of each trail; every
// AddPoint appends a segment there. A segment stretches itself back to its
// older neighbour (Previous) and fades; the chain is linked only through
// weak handles, so a segment that dies or is freed simply ends the visible
// trail behind its newer neighbour.
#pragma once

#include <cstdint>
#include <vector>

#include "core/GameObject.h"

class TVapor2 : public TOBJ {
 public:
  // Group 4; one 32 x 32 puff centred on (X, Y), hidden until its first
  // step, alpha from the scroll speed, priority from VaporPriorityCounter.
  TVapor2(TOBJList* Owner, int32_t X, int32_t Y, TVapor2* Previous);
  void Move() override;
  // The base Kill, then the newer neighbour's link to this one is cut.
  void Kill() override;

  TObjectRef<TVapor2> Previous;  // the older segment, towards the tail
  TObjectRef<TVapor2> Next;      // the newer segment
  double Width = 0;
  int32_t Rot = 0;
  int32_t Spin = 0;
};

class TVaporControl : public TOBJ {
 public:
  // Group 10, no parts; TrailCount empty trails.
  TVaporControl(TOBJList* Owner, int32_t TrailCount);
  // Appends a segment at (X, Y) to trail Index and adds it to the world.
  // A head that died or was freed counts as an empty trail. An Index
  // outside the trails does nothing.
  void AddPoint(int32_t X, int32_t Y, int32_t Index);
  // Forgets every head; the segments live on and fade.
  void ClearTrails();
  int TrailCount() const { return int(Heads.size()); }
  // The live head of a trail (null when empty).
  TVapor2* Head(int32_t Index) const;

  std::vector<TObjectRef<TVapor2>> Heads;
};
