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
// checks after each visible sprite (CheckThresholds), in this order: with
// EffectsOn the back buffer is copied into ModulateCapture at 9100 and into
// DistortCapture at 17100; with BloomOn the bloom pass runs at 2100; a
// requested screen capture (the pause backdrop) runs at 300; the first
// sprite at or below PrioOffscreenBegin switches render target 0 to the
// additive layer, the first at or below PrioOffscreenEnd to the back buffer.
// Render starts on the alpha layer. The manager owns its eight targets
// (TargetSide square, the layers half as high); a target that could not be
// made is skipped by every pass, and without the alpha layer the sprites of
// the first pass go straight to the back buffer.
//
// A pass leaves the device as the run logic remembers it: the filter, blend
// mode, texture and effect states it changed are either put back for the
// sprites still waiting in the current run (they are drawn after the pass,
// into the target that follows it) or recorded as the current ones, so the
// next sprite sets what it needs. Stages 1 and 2 are switched off by the
// passes themselves.
//
// Targets in the back buffer's format store no alpha and are read with
// alpha 1 (the bloom relies on it); the alpha layer keeps alpha. The blurs
// read with wrapping addressing, so they wrap at the edges.
//
// Device resets: the kept level surfaces are let go before a Reset (or a new
// device) and fetched again from the restored textures afterwards.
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
// it may change them). The screen passes inside Render set the stage-0
// states they need themselves and switch stages 1 and 2 off, which is what
// effect mode 0 asks for; the run logic remembers it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/RenderProbe.h"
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

// Writes ARGB pixels (top row first) as an uncompressed 24-bit BMP: 14-byte
// file header, 40-byte information header, no palette, rows bottom-up and
// padded to four bytes. False (and the reason in Error) when it cannot.
bool WriteBitmap24(const std::string& FileName, const std::vector<uint32_t>& Pixels, uint32_t Width,
                   uint32_t Height, std::string* Error = nullptr);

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

  // --- render targets and screen passes ---
  // Side of the square targets for a back buffer of W x H: 512 when the
  // larger side is at least 1024, 256 when it is above 512, else 128.
  static uint16_t TargetSideFor(uint32_t W, uint32_t H);
  // Computes TargetSide, makes every missing target of the flags now on
  // (the capture pair with EffectsOn, the bloom pair with BloomOn, the rest
  // always) with its level-0 surface, then sets the default device states.
  // Targets of another side (the back buffer changed size) are made anew.
  void CreateRenderTargets();
  // Lets go of every kept surface and frees every target.
  void ReleaseRenderTargets();
  // Stores both flags and makes the targets the flags now need. Switching a
  // flag off keeps its targets.
  void SetEffects(uint8_t EffectsOn, uint8_t BloomOn);
  void SetBloomPasses(int32_t N);
  // That byte of BloomColor := 255 - V (a larger V lowers the threshold).
  void SetBloomRed(uint8_t V);
  void SetBloomGreen(uint8_t V);
  void SetBloomBlue(uint8_t V);
  // One capture pass at the next sprite at or below PrioScreenCapture.
  void RequestScreenCapture();
  // Saves the back buffer under FileName at the end of the next Render.
  void RequestScreenshot(const std::string& FileName);
  // Saves a requested screenshot now, from the back buffer as it stands: a
  // frame drawn without Render (the opening movie) is photographed too.
  void TakeScreenshot();
  // Reads a locked back-buffer copy (its format's pixels) into a 24-bit BMP
  // under ScreenshotFile. False (nothing written) when it cannot.
  bool SaveScreenshot(plat::gfx::Surface* Copy);

  // The targets (owned by the manager; null when missing). Others read
  // BloomB, Backdrop, AlphaLayer and AdditiveLayer as sprite textures.
  TBXTexture* ModulateCapture = nullptr;  // read by effect modes 2 and 3
  TBXTexture* DistortCapture = nullptr;   // read by effect mode 1
  TBXTexture* BloomA = nullptr;
  TBXTexture* BloomB = nullptr;
  TBXTexture* BackdropSource = nullptr;
  TBXTexture* Backdrop = nullptr;
  TBXTexture* AlphaLayer = nullptr;
  TBXTexture* AdditiveLayer = nullptr;
  uint16_t TargetSide = 0;
  uint32_t BloomColor = 0xFF080808u;  // threshold subtracted by the bloom pass
  int32_t BloomPasses = 2;            // the bloom blurs BloomPasses + 1 times
  uint8_t CaptureRequest = 0;
  uint8_t ScreenshotRequest = 0;
  std::string ScreenshotFile;
  // One-shot flags of the current Render, cleared when it ends.
  uint8_t Captured9100 = 0, Captured17100 = 0, BloomDone = 0;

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
  // Work that cannot change a pixel is left out (on unless a test compares
  // a frame drawn both ways): a sprite whose colour alpha is 0 at every
  // corner, in a blend mode where that writes nothing, is built as a quad of
  // no area outside the target; an effect layer drawn over the back buffer
  // is held by the scissor to the part of the screen where it samples a
  // texel that was drawn into this frame (its cleared texels write nothing
  // in the blend modes that allow this).
  bool SkipIdleWork = true;
  // With a render probe set: the pixels each pass of the last Render
  // covered (sprite quads clipped to their target, pass quads, copies).
  double PassPixels[kRenderPassCount] = {};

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
  // The pass checks after a visible sprite (its priority decides).
  void CheckThresholds(const TSpriteEX& S);
  void SetTarget(plat::gfx::Surface* Target, bool ClearIt);

  // Target slots, in the order of the public pointers above.
  enum TTargetSlot : int {
    kModulateCapture,
    kDistortCapture,
    kBloomA,
    kBloomB,
    kBackdropSource,
    kBackdrop,
    kAlphaLayer,
    kAdditiveLayer,
    kTargetCount
  };
  // The target's level-0 surface when it has a device texture (fetched
  // again when a reset left it without one); null when missing.
  plat::gfx::Surface* TargetSurface(int Slot);
  void DropSurfaces();
  void FetchSurfaces();
  void SyncTargetPointers();
  void RegisterTargets();
  void UnregisterTargets();
  // The states every pass starts from and the ones it leaves.
  void BeginPass();
  void EndPass(const TSpriteEX* Last, uint8_t BlendAfter, TBXTexture* TextureAfter);
  // Writes a pass quad of (0, 0)-(W, H) texels into Quad.
  void PassQuad(TSpriteVertex* Quad, float W, float H, uint32_t Diffuse, float ScaleX, float ScaleY, float OffsetX,
                float OffsetY) const;
  void CopyBackBuffer(int Slot);
  void BloomPass(const TSpriteEX* Last);
  void CapturePass(const TSpriteEX* Last);

  std::unique_ptr<TBXTexture> FTargets[kTargetCount];
  plat::gfx::Surface* FSurfaces[kTargetCount] = {};
  int32_t FResourceID = -1;  // registration with the device component
  int32_t FTargetsID = -1;   // registration of the kept surfaces
  bool FOnLayer = false;    // render target 0 is an off-screen layer
  bool FOnAdditive = false;  // ... the additive one

  // What BuildVertices wrote: the list length it saw, which entries it
  // wrote (Render walks the same ones) and how many vertices.
  size_t FBuiltCount = 0;
  std::vector<uint8_t> FBuiltVisible;
  uint32_t FBuiltSprites = 0;
  bool FBuilt = false;

  // The area of each built quad inside its target (only with a probe).
  std::vector<float> FQuadPixels;
  // Each built quad's bounds in its target (empty, Box[0] > Box[2], for a
  // quad left out), and for quads that show an effect layer the index of
  // their corners (x, y, u, v for each of the six vertices) in FLayerQuads.
  std::vector<std::array<float, 4>> FQuadBox;
  std::vector<int32_t> FQuadLayer;
  struct TLayerQuad {
    std::array<float, 24> Corners;
    int Layer;  // 0 alpha, 1 additive
    uint8_t BlendMode, EffectMode;
  };
  std::vector<TLayerQuad> FLayerQuads;
  // What each effect layer (0 alpha, 1 additive) holds since its last
  // clear: Known false when that is not known (made, reset); else the
  // bounds of every quad drawn into it (Empty when none).
  struct TLayerContent {
    bool Known = false;
    bool Empty = true;
    float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  };
  TLayerContent FLayerContent[2];
  // Draws the next N quads from the cursor (one call), with what goes with
  // it: the probe's pass and pixels, the layer's content, the scissor of a
  // composite.
  void DrawQuads(uint32_t N);
  // The scissor rectangle of a run of N quads from First that shows an
  // effect layer over the back buffer: false when the run may write
  // anywhere it covers.
  bool CompositeScissor(uint32_t First, uint32_t N, plat::gfx::Rect& Out) const;
  TRenderPass FProbePass = TRenderPass::Done;
  // Tells the probe the pass that starts (when it is another one).
  void EnterPass(TRenderPass Pass);
  // The pass of the run about to be drawn.
  TRenderPass RunPass() const;
  // Counts the pixels of the next N quads from the cursor.
  void CountQuads(uint32_t N);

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
