// Screens over the running game: the game-over notice that leads to the
// result ranking (TGameOver), the episode's subtitle with the three-second
// countdown before play (TReady), and the line shown while the first
// episode's boss dies (TDying). All are screen objects: they keep moving
// while the world is paused.
#pragma once

#include <cstdint>
#include <memory>

#include "core/GameObject.h"
#include "core/screens/ScreenInput.h"

class TCursorList;

class TGameOver : public TOBJ {
 public:
  // Kind 0 the ship was destroyed, 1 the mothership, 2 the limit time ran out.
  TGameOver(TOBJList* Owner, int32_t Kind);
  ~TGameOver() override;
  void Move() override;
  // Also kills the backdrop and the gauge.
  void Kill() override;
  void Teardown() override;

  int32_t Kind = 0;
  TObjectRef<> Blur;
  TObjectRef<> Gauge;
  bool Done = false;
  std::unique_ptr<TCursorList> Lines;
  TScreenInput Input;
};

class TReady : public TOBJ {
 public:
  // Time: the countdown in ms (the world passes 3000).
  TReady(TOBJList* Owner, int32_t Time);
  ~TReady() override;
  void Move() override;
  void Teardown() override;

  // The subtitle of an episode (0..4; others give the first).
  static const char* Subtitle(int Episode);

  int32_t TimeLeft = 3000;
  int32_t BandSize = 0;
  std::unique_ptr<TCursorList> Lines;
};

class TDying : public TOBJ {
 public:
  // Pauses the world.
  explicit TDying(TOBJList* Owner);
  void Move() override;

  TScreenInput Input;
};
