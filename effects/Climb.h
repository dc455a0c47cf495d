// The controllers and sky objects around the 2D sky: the climb through the
// cloud layer and the descent of episode 1, the sun above the clouds with
// its lens flare, and the sandstorm band of episode 5 (also on the menu
// backdrop) with the object that restarts the music after the storm.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

// The climb: the world's vertical offset follows a half-cosine over a
// travel of 1000, moving the scenery and the enemies about 1024 pixels
// down; the sun comes half-way, the storm tunnel at the end.
class TVScroll : public TOBJ {
 public:
  explicit TVScroll(TOBJList* Owner);
  void Move() override;

  int32_t Phase = 0;
  int32_t Travel = 0;
};

// The descent: after a travel of 500, the same profile back down.
class TDownScroll : public TOBJ {
 public:
  explicit TDownScroll(TOBJList* Owner);
  void Move() override;

  int32_t Phase = 0;
  int32_t Travel = 0;
};

// The sun: it comes in with the climb, darkens the storm tiles while the
// tunnel lasts (through the sprites' Layer), and leaves with the descent.
class TSun2 : public TOBJ {
 public:
  TSun2(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  // The base Kill, and the Kill of the rain layer made with the sun.
  void Kill() override;

  int32_t Phase = 0;
  int32_t Timer = 0;
  TObjectRef<> RainLayer;

 private:
  void AddFlare(double Intensity);
  void LayersUp();
  void LayersDown();
};

// A lens flare for a light at (X, Y): ten discs along the line through the
// screen centre, drawn in one frame.
class TFlare : public TOBJ {
 public:
  TFlare(TOBJList* Owner, int32_t X, int32_t Y, float Intensity);
  void Move() override;
};

// Two rows of scrolling strips that multiply the screen with the storm
// texture; ends (with a flash and the music stopped) once the stage has
// travelled 39200.
class TSandStorm : public TOBJ {
 public:
  TSandStorm(TOBJList* Owner, int32_t A, int32_t B);
  void Move() override;
};

// Starts music slot 1 again three seconds after the storm.
class TStage5MusicControl : public TOBJ {
 public:
  explicit TStage5MusicControl(TOBJList* Owner);
  void Move() override;
};
