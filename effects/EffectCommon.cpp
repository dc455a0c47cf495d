/*
 * Implements the shared effect helpers: part placement, colour by channel, copying a part's
 * position back to its object, and the gated sound and music calls. Each audio call checks its
 * setting first and reports to the observer if one is set. It then plays through the world's
 * object only when the world has one. The observer is a function-local static, created on first
 * use.
 */
#include "effects/EffectCommon.h"

#include <cmath>

#include "core/Main.h"
#include "core/Settings.h"
#include "core/WorldLinks.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/SoundEffect.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace fx {

namespace {
TEffectAudioObserver& Observer() {
  static TEffectAudioObserver o;
  return o;
}
}  // namespace

long double ArcAngle(long double DY, long double DX) {
  // In double: the angle is rounded or truncated to a 12-bit step at once,
  // and the extended-precision arctangent costs several times as much.
  constexpr double kPi = 3.141592653589793238462643383279502884;
  // Half a turn is 2048: DY = 1, DX = 0 gives 1024; DY = 0, DX = -1 gives 2048.
  return std::atan2(double(DY), double(DX)) / kPi * 2048.0;
}

TJoint* AddPivotPart(TOBJ& Obj, int Index, int Width, int Height, float PivotX, float PivotY, float AtX, float AtY,
                     uint16_t Priority, uint8_t BlendMode) {
  // The quad starts with its corner at (0, 0), so the pivot offset counts from that corner; MoveTo
  // then carries the pivot to (AtX, AtY).
  TJoint* j = Obj.AddBlankPart(Index, 0, 0, Width, Height, Priority, BlendMode);
  if (!j) return nullptr;
  TSpriteEX& s = *j->Sprite;
  s.X += PivotX;
  s.Y += PivotY;
  s.MoveTo(AtX, AtY);
  return j;
}

TJoint* AddCornerPart(TOBJ& Obj, int Index, int CornerX, int CornerY, int Width, int Height, float PivotX,
                      float PivotY, uint16_t Priority, uint8_t BlendMode) {
  // Unlike AddPivotPart there is no MoveTo: the quad stays where its corner was given.
  TJoint* j = Obj.AddBlankPart(Index, CornerX, CornerY, Width, Height, Priority, BlendMode);
  if (!j) return nullptr;
  j->Sprite->X += PivotX;
  j->Sprite->Y += PivotY;
  return j;
}

void SetRGB(TSpriteEX& S, int32_t R, int32_t G, int32_t B) {
  // Channels 1, 2 and 3 take R, G and B; SetRGBA puts A in channel 0.
  S.SetColorComponent(LowByte(R), 1);
  S.SetColorComponent(LowByte(G), 2);
  S.SetColorComponent(LowByte(B), 3);
}

void SetRGBA(TSpriteEX& S, int32_t R, int32_t G, int32_t B, int32_t A) {
  SetRGB(S, R, G, B);
  S.SetColorComponent(LowByte(A), 0);
}

void PositionFromSprite(TOBJ& Obj, int Part) {
  TJoint* j = Obj.Parts[size_t(Part)];
  // A missing part leaves X and Y unchanged.
  if (!j) return;
  Obj.X = Trunc(j->Sprite->X);
  Obj.Y = Trunc(j->Sprite->Y);
}

void PositionFromSpriteRounded(TOBJ& Obj, int Part) {
  TJoint* j = Obj.Parts[size_t(Part)];
  if (!j) return;
  Obj.X = RoundToInt(j->Sprite->X);
  Obj.Y = RoundToInt(j->Sprite->Y);
}

void PlaySound(TOBJList* World, int Id, int Channel) {
  if (!SoundOn) return;
  // The observer sees the call even when there is no world or no sound object.
  if (Observer()) Observer()("sound", Id, Channel);
  if (World && World->SoundEffects) World->SoundEffects->Play(Id, Channel);
}

void PlaySoundScaled(TOBJList* World, int Id, int Channel, int Percent) {
  if (!SoundOn) return;
  if (Observer()) Observer()("sound-scaled-" + std::to_string(Percent), Id, Channel);
  if (World && World->SoundEffects) World->SoundEffects->PlayScaled(Id, Channel, Percent);
}

void MusicStopAll(TOBJList* World) {
  if (!MusicOn) return;
  if (Observer()) Observer()("stop-all", 0, 0);
  if (World && World->Music) World->Music->StopAll();
}

void MusicPlayLooped(TOBJList* World, int Slot) {
  if (!MusicOn) return;
  if (Observer()) Observer()("play-looped", Slot, 0);
  if (World && World->Music) World->Music->PlayLooped(Slot);
}

void SetEffectAudioObserver(TEffectAudioObserver O) { Observer() = std::move(O); }

int SelectedEpisode(const TOBJList* World) {
  if (!World) return 0;
  TOBJ* o = World->StageSelect.Get();
  auto* link = dynamic_cast<TStageSelectLink*>(o);
  // 0 when the stage-select reference is empty or is not a TStageSelectLink.
  return link ? link->GetSelected() : 0;
}

}  // namespace fx
