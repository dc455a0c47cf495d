// What every effect object shares: placing its parts, the game-wide angle
// tables reduced before every look-up, the field bounds, the rolling
// draw-priority counters, and the sound and music calls (played only while
// the settings ask for them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/GameObject.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"

class TOBJList;
class TJoint;
class TSpriteEX;

namespace fx {

// Sine and cosine of a 12-bit angle from the game-wide tables; the angle is
// reduced with "& 4095" first, so negative angles and angles past a turn
// are safe.
inline float Cos(int32_t A) { return CosTable[Angle12(A)]; }
inline float Sin(int32_t A) { return SinTable[Angle12(A)]; }

// atan2(DY, DX) / pi * 2048, not yet rounded (the callers truncate or round
// as their text says).
long double ArcAngle(long double DY, long double DX);

// A part of Width x Height at slot Index whose pivot sits (PivotX, PivotY)
// from the quad's top-left corner and is then moved to (AtX, AtY). Null when
// the index is out of range. The sprite is visible.
TJoint* AddPivotPart(TOBJ& Obj, int Index, int Width, int Height, float PivotX, float PivotY, float AtX, float AtY,
                     uint16_t Priority, uint8_t BlendMode);
// A part whose quad's top-left corner is at (CornerX, CornerY) and whose
// pivot sits (PivotX, PivotY) from that corner.
TJoint* AddCornerPart(TOBJ& Obj, int Index, int CornerX, int CornerY, int Width, int Height, float PivotX,
                      float PivotY, uint16_t Priority, uint8_t BlendMode);

// Sets red, green and blue (and alpha) by channel; values are taken as
// their low byte.
void SetRGB(TSpriteEX& S, int32_t R, int32_t G, int32_t B);
void SetRGBA(TSpriteEX& S, int32_t R, int32_t G, int32_t B, int32_t A);
inline uint8_t LowByte(int32_t V) { return static_cast<uint8_t>(static_cast<uint32_t>(V) & 0xFFu); }

// Copies the object's position from the sprite's pivot, truncated.
void PositionFromSprite(TOBJ& Obj, int Part = 0);
// The same, rounded (halves away from zero).
void PositionFromSpriteRounded(TOBJ& Obj, int Part = 0);

// Field bounds of the effects.
constexpr bool OutsideNarrowField(int32_t X, int32_t Y) { return X > 672 || X < -32 || Y > 512 || Y < -32; }
constexpr bool OutsideWideField(int32_t X, int32_t Y) { return X > 710 || X < -70 || Y > 550 || Y < -70; }

// Rolling priority: the counter's value, then the counter goes up by 1 and
// back to Start once it passes Limit.
inline int32_t TakePriority(int32_t& Counter, int32_t Limit, int32_t Start) {
  int32_t p = Counter;
  Counter = WrapAdd(Counter, 1);
  if (Counter > Limit) Counter = Start;
  return p;
}
// Start values of the counters (those of the stage reset).
inline constexpr int32_t EffectCounterStart = 19500;
inline constexpr int32_t CloudBurstCounterStart = 12100;
inline constexpr int32_t SplashCounterStart = 18000;
inline constexpr int32_t VaporCounterStart = 3000;
// Limits of the users of EffectPriorityCounter.
inline constexpr int32_t EffectLimitWide = 21000;    // under-layers, TExpSmoke, cloud bursts of layer 0
inline constexpr int32_t EffectLimitNarrow = 19600;  // TExpSmoke2, mothership smoke
inline int32_t NextEffectPriority(int32_t Limit) {
  return TakePriority(EffectPriorityCounter, Limit, EffectCounterStart);
}
// Priority of an explosion's smoke: Layer 1 in the foreground band
// (counter - 7000), any other layer behind everything (counter + 40000 as a
// 16-bit value).
inline uint16_t SmokeLayerPriority(int32_t Counter, int32_t Layer) {
  return Layer == 1 ? static_cast<uint16_t>(Counter - 7000) : static_cast<uint16_t>(Counter + 40000);
}

// Sound effect Id on Channel, only while SoundOn is set (and the world has
// its sound-effect object).
void PlaySound(TOBJList* World, int Id, int Channel);
// The same at Percent of the normal playback rate ("sound-scaled-" +
// Percent for the observer).
void PlaySoundScaled(TOBJList* World, int Id, int Channel, int Percent);
// The music calls of the sky objects, only while MusicOn is set.
void MusicStopAll(TOBJList* World);
void MusicPlayLooped(TOBJList* World, int Slot);

// Tests watch the sound and music calls here: What is "sound" (A id,
// B channel), "stop-all" or "play-looped" (A slot). Called whenever the
// setting lets the call through, whether or not a sound object exists.
using TEffectAudioObserver = std::function<void(const std::string& What, int A, int B)>;
void SetEffectAudioObserver(TEffectAudioObserver Observer);

// The episode selected on the menu backdrop (0 when the world has none).
int SelectedEpisode(const TOBJList* World);

}  // namespace fx
