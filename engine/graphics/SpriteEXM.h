// The sprite manager: the per-frame sprite list, its sort, the vertex build
// into one dynamic vertex buffer and the batched drawing.
//
// The world's frame, in order: Clear at the start of the step; Add from the
// objects' Draw; Sort; BuildVertices; the 3D pass; Render (inside the scene);
// end of scene and present.
//
// Sort order: priority, larger first; then the texture of pattern 0 (one
// fixed order of texture objects, none first); then blend mode, smaller
// first; stable otherwise.
//
// Render draws the sorted sprites in runs that share the same draw state
// (filter, blend mode, texture, effect mode and amount), one draw call per
// run. The states set last are remembered, so unchanged states are not sent
// again.
//
// Render passes. While Render walks down the priorities it calls the pass
// checks after each visible sprite (CheckThresholds): the first sprite at or
// below PrioOffscreenBegin switches render target 0 to the additive layer,
// the first at or below PrioOffscreenEnd back to the back buffer. The layer
// targets are attached with AttachLayers (by the owner of the render
// targets); without them everything is drawn into the back buffer at its
// own scale. A frame that ends on an off-screen layer gets the back buffer
// back at the end of Render.
//
// Screen scroll. The scroll offset (ScrollX, ScrollY, logical pixels; the
// world's screen shake writes it) is multiplied by the pass's screen scale
// and subtracted before the logical-to-target scale, so it reaches the target
// multiplied by the square of the scale: at 1280 x 960 (scale 2) a scroll of
// 3 moves a sprite by 12 pixels. The screen shake and the screen-capture
// coordinates of effect modes 1 and 2 follow the same offset.
//
// Device states. Stage 0 modulates the texture by the vertex colour in both
// colour and alpha (an untextured sprite takes both from its colour). The
// manager sets its default states when it is made, after every device
// re-creation or Reset, and at the start of every Render (the 3D pass before
// it may change them); a pass inside Render that changes stage states sets
// them again with SetStageDefaults.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"

class TBrennox;
class TBXTexture;
class TBXVertexBuffer;

// Priorities at which the render passes change (the world adds invisible
// blend-mode-0 markers at exactly these values every frame).
inline constexpr uint16_t PrioOffscreenBegin = 51200;
inline constexpr uint16_t PrioOffscreenEnd = 25601;
inline constexpr uint16_t PrioCaptureDistort = 17100;
inline constexpr uint16_t PrioCaptureModulate = 9100;
inline constexpr uint16_t PrioBloom = 2100;
inline constexpr uint16_t PrioScreenCapture = 300;

// ARGB with red, green and blue multiplied by Factor, rounded to nearest
// (halves to even) and held in 0..255; alpha kept.
uint32_t ScaleColor(uint32_t Color, double Factor);

class TSpriteEXManager {
 public:
  TSpriteEXManager(TBrennox* Device, uint8_t EffectsOn, uint8_t BloomOn);
  ~TSpriteEXManager();
  TSpriteEXManager(const TSpriteEXManager&) = delete;
  TSpriteEXManager& operator=(const TSpriteEXManager&) = delete;

  // Appends the sprite when Visible; MaxLayer := max(MaxLayer, its Layer) in
  // any case. The manager does not own the sprites; they must live until
  // Render has run (or the next Clear).
  void Add(TSpriteEX* Sprite);
  // Empties the list; MaxLayer := 0.
  void Clear();
  void Sort();
  void ScrollBy(float DX, float DY);
  void SetScroll(float X, float Y);
  void SetScrollInt(int16_t X, int16_t Y);
  void SetScreenScale(float WX, float WY);
  // Fills this frame's vertex buffer: six vertices per visible sprite.
  void BuildVertices();
  // Draws the list; between the scene's begin and end. Draws nothing when
  // the list was added to or sorted after the last BuildVertices.
  void Render();
  // The default device states of the sprite passes: texture 0 none, no
  // culling, lighting, depth test or writes, local viewer off, alpha blending
  // on, and the stage defaults.
  void SetDefaultStates();
  // Stage 0 the texture modulated by the diffuse colour (colour and alpha),
  // sampler 0 wrapping; stages 1 and 2 as the effect passes start from.
  void SetStageDefaults();

  // Render targets of the off-screen passes: the alpha layer (sprites above
  // PrioOffscreenBegin) and the additive layer (down to PrioOffscreenEnd + 1).
  // Both surfaces null detaches them. The manager does not own them.
  void AttachLayers(plat::gfx::Surface* AlphaLayer, uint32_t AlphaWidth, uint32_t AlphaHeight,
                    plat::gfx::Surface* AdditiveLayer);
  // Capture textures read by the effect modes (1: DistortCapture, 2 and 3:
  // ModulateCapture); null until the owner of the render targets sets them.
  TBXTexture* DistortCapture = nullptr;
  TBXTexture* ModulateCapture = nullptr;

  // --- fields ---
  TBrennox* Device = nullptr;
  std::vector<TSpriteEX*> Sprites;  // this frame's queue (not owned)
  int32_t MaxLayer = 0;
  float ScrollX = 0, ScrollY = 0;
  float ScreenScaleX = 1.0f, ScreenScaleY = 1.0f;
  int16_t CameraCentreX = 0, CameraCentreY = 0;
  float CameraZoomX = 1.0f, CameraZoomY = 1.0f;
  uint16_t CameraAngle = 0;  // the screen is turned by its negative
  std::unique_ptr<TBXVertexBuffer> VertexBuffer;
  uint8_t DrawEnabled = 0;
  uint8_t Smoothing = 0;
  uint8_t EffectsOn = 0;
  uint8_t BloomOn = 0;
  uint8_t CurBlendMode = 255;
  uint8_t CurFilter = 0;
  TBXTexture* CurTexture = nullptr;
  uint16_t CurEffectMode = 255;
  float CurEffectAmount = 99.0f;
  uint8_t RunBreak = 0;
  int32_t DrawCalls = 0;
  int32_t SpritesDrawn = 0;

 private:
  plat::gfx::Device* Dev() const;
  // The scale of the first pass (the alpha layer's, or the back buffer's).
  void FirstPassScale(float& WX, float& WY) const;
  void BackBufferScale(float& WX, float& WY) const;
  void SetBlendStates(uint8_t Mode);
  void SetEffectStates(const TSpriteEX& S);
  void SetFilterStates(bool Linear);
  // Draws the pending run (one call).
  void DrawPending();
  // Draws a run-breaking sprite still held at the head of the pending run by
  // itself, so that a pass which follows finds it drawn.
  void SettleBreaker();
  // The pass checks after a visible sprite of priority P.
  void CheckThresholds(uint16_t P);
  void SetTarget(plat::gfx::Surface* Target, bool ClearIt);

  int32_t FResourceID = -1;  // registration with the device component
  plat::gfx::Surface* FAlphaLayer = nullptr;
  plat::gfx::Surface* FAdditiveLayer = nullptr;
  uint32_t FAlphaWidth = 0, FAlphaHeight = 0;
  bool FOnLayer = false;  // render target 0 is an off-screen layer

  // What BuildVertices wrote: the list length it saw, which entries it
  // wrote (Render walks the same ones) and how many vertices.
  size_t FBuiltCount = 0;
  std::vector<uint8_t> FBuiltVisible;
  uint32_t FBuiltSprites = 0;
  bool FBuilt = false;

  // Scratch of Sort.
  std::vector<const TBXTexture*> FSortTextures;
  std::vector<uint64_t> FSortKeys, FSortSwap;
  std::vector<TSpriteEX*> FSortPresent;

  // Run state of Render.
  uint32_t FPending = 0;
  uint32_t FCursor = 0;
  bool FBreakerPending = false;
  bool FSwitchedAdditive = false;
  bool FSwitchedBack = false;
};
