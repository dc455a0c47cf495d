// The command table of the stage scripts and the operations that the
// commands call on a script's own object.
//
// Commands that create objects (enemies, spawners, bosses, allies, warning
// markers, fades, the night-vision overlay) go through the creation table
// (core/ObjectFactory.h) by class name, with the constructor's arguments
// after the owner; a class that is not registered is skipped with a log
// line. Commands that act on the script's object reach it through the small
// interfaces below, which the cut-scene manager, the tutorial and the
// night-vision overlay implement (and the bloom filter, which the world
// holds); a command whose object is not of that kind does nothing (and logs
// it once per command).
#pragma once

#include <cstdint>
#include <string>

class TScriptEngine;

// Registers the 42 commands on the engine in their table order.
void RegisterScriptCommands(TScriptEngine& Engine);

// The cut-scene manager's sprite operations (TDemoManager). An operation on
// an empty slot or a slot beyond its array does nothing.
class TDemoSpriteLink {
 public:
  virtual ~TDemoSpriteLink() = default;
  virtual void MakeSprite(int32_t Slot, int32_t Texture, int32_t X, int32_t Y, int32_t Priority, int32_t Width,
                          int32_t Height, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH, int32_t PivotX,
                          int32_t PivotY, int32_t Blend) = 0;
  virtual void SprMove(int32_t Slot, float X, float Y) = 0;
  virtual void SprMoveR(int32_t Slot, float DX, float DY) = 0;
  virtual void SprSlideMoveR(int32_t Slot, float DX, float DY) = 0;
  virtual void SprZoom(int32_t Slot, float ScaleX, float ScaleY) = 0;
  virtual void SprZoomR(int32_t Slot, float ScaleX, float ScaleY) = 0;
  virtual void SprRotate(int32_t Slot, int32_t Angle) = 0;
  virtual void SprRotateR(int32_t Slot, int32_t Delta) = 0;
  virtual void SprColor(int32_t Slot, int32_t Value) = 0;
  virtual void SprColorR(int32_t Slot, int32_t Delta) = 0;
  virtual void SprAlpha(int32_t Slot, int32_t Alpha) = 0;
  virtual void SprAlphaR(int32_t Slot, int32_t Delta) = 0;
  virtual void SprRelease(int32_t Slot) = 0;
};

// The night-vision overlay (TNightVision), run by its own script.
class TNightVisionLink {
 public:
  virtual ~TNightVisionLink() = default;
  virtual void Fade(bool On) = 0;
  virtual void WhiteFlash() = 0;
};

// The bloom filter (TBloomingBasic) that the world keeps in TOBJList::Bloom.
// The script command "SetBloomColor" eases it to the five values over 120
// frames while the extra effects are on.
class TBloomLink {
 public:
  virtual ~TBloomLink() = default;
  // Level, alpha and colour reached over 120 frames.
  virtual void SetTarget(int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) = 0;
  // The same at once.
  virtual void SetTargetNow(int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) = 0;
};

// The tutorial (TTutorial), run by the keyboard script.
class TTutorialLink {
 public:
  virtual ~TTutorialLink() = default;
  // The keyboard display (TKeyBoard.SetKeys): Horizontal and Vertical are
  // -1, 0 or 1.
  virtual void SetKeys(int32_t Horizontal, int32_t Vertical, bool Button0, bool Button1, bool Button2) = 0;
  // A text line of the tutorial (TTutorial.MakeCursor).
  virtual void MakeCursor(const std::string& Text, int32_t X, int32_t Delay, int32_t Width, int32_t Spacing,
                          int32_t Y) = 0;
};
