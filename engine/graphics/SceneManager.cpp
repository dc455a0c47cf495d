// The game's one 3D scene: frame tree, camera, light, fog, projection,
// billboards and the scene texture.
#include <cmath>

#include "engine/base/Numeric.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"

using namespace plat::gfx;

namespace {
// Pi in long double, so that SetFieldOfView can work out radians at the wider precision before one
// final rounding to float.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Fog colour the constructor passes to SetFog, together with a fog range from 5 to 10 units.
constexpr uint32_t kDefaultFogColour = 0xFF9F4242;
}  // namespace

// Order matters: Scene must exist before SetFieldOfView, because SetFieldOfView already applies a
// projection through it, and ApplyProjection runs again once NearPlane is set. The tree is
// RootFrame with three children (LayerFrame, CameraRig and OverlayFrame), with CameraFrame under
// the rig, so the rig carries the camera's position and CameraFrame its angles. Calibrate comes
// last because it needs both the camera and the projection.
TSceneManager::TSceneManager(TBrennox* Device) : Device(Device) {
  Scene = new TQMScene(Device, {});
  ReadScreenSize();
  SetFieldOfView(90);
  NearPlane = 0.01f;
  ApplyProjection();

  RootFrame = new TQMFrame(nullptr);
  LayerFrame = new TQMFrame(RootFrame);
  CameraRig = new TQMFrame(RootFrame);
  CameraFrame = new TQMFrame(CameraRig);
  Scene->Camera = CameraFrame;
  OverlayFrame = new TQMFrame(RootFrame);
  CameraAngleX = CameraAngleY = CameraAngleZ = 0;
  CameraRig->SetPosition(RootFrame, TVector3{});
  CameraFrame->SetPosition(CameraRig, TVector3{});
  CameraFrame->SetOrientation(RootFrame, MakeVector3(0, 0, 1), MakeVector3(0, 1, 0));

  // One light, changed between BeginUpdate and EndUpdate: white diffuse and specular, a 0.3
  // ambient, shining along +x.
  Lights = new TQMLightGroup(Device, {}, 1);
  Light = Lights->GetLight(0);
  Light->BeginUpdate();
  Light->SetDiffuse(1, 1, 1);
  Light->SetSpecular(1, 1, 1);
  Light->SetAmbient(0.3f, 0.3f, 0.3f);
  Light->SetDirection(MakeVector3(1, 0, 0));
  Light->Enable(true);
  Light->EndUpdate();

  SetFog(kDefaultFogColour, 5.0f, 10.0f);
  if (plat::gfx::Device* d = Scene->Dev()) d->SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
  CreateSceneTexture();
  Calibrate(10);
}

// Each delete takes the frame out of its parent, so deleting the children before RootFrame frees
// each frame once. Frames that NewFrame hung under RootFrame or LayerFrame are freed with them,
// since a frame frees its subtree.
TSceneManager::~TSceneManager() {
  delete OverlayFrame;
  OverlayFrame = nullptr;
  delete Lights;
  Lights = nullptr;
  Light = nullptr;
  delete CameraFrame;
  CameraFrame = nullptr;
  delete CameraRig;
  CameraRig = nullptr;
  delete LayerFrame;
  LayerFrame = nullptr;
  delete RootFrame;
  RootFrame = nullptr;
  delete Scene;
  Scene = nullptr;
  ReleaseSceneTexture();
}

// ---------------------------------------------------------------------------
// Scene texture

void TSceneManager::ReadScreenSize() {
  // Keeps the previous size when there is no device or the back buffer reports a zero size.
  if (Device && Device->BackBufferWidth > 0 && Device->BackBufferHeight > 0) {
    ScreenWidth = int32_t(Device->BackBufferWidth);
    ScreenHeight = int32_t(Device->BackBufferHeight);
  }
}

void TSceneManager::DropSceneSurface() {
  // Gives back the reference that GetSurfaceLevel took; a second call does nothing, since the
  // pointer is cleared.
  if (SceneSurface) SceneSurface->Release();
  SceneSurface = nullptr;
}

void TSceneManager::FetchSceneSurface() {
  DropSceneSurface();
  // A new or restored texture holds nothing known.
  SceneTextureBlank = false;
  if (SceneTexture && SceneTexture->Texture) {
    Surface* s = nullptr;
    // Only a successful call sets SceneSurface; on failure it stays null and RenderToSceneTexture
    // skips its pass.
    if (Succeeded(SceneTexture->Texture->GetSurfaceLevel(0, &s))) SceneSurface = s;
  }
}

void TSceneManager::CreateSceneTexture() {
  if (SceneTexture) ReleaseSceneTexture();
  plat::gfx::Device* d = Scene ? Scene->Dev() : nullptr;
  if (d) d->SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
  // A new device starts with default states: the fog comes back with it.
  SendFog();
  ReadScreenSize();
  // The texture is twice as wide as it is high, sized by the screen width: 1280 gives 1024x512,
  // 800 gives 512x256 and 512 gives 256x128.
  const int32_t b = ScreenWidth >= 1024 ? 512 : ScreenWidth > 512 ? 256 : 128;
  SceneTexture = new TBXTexture(Device, FormatsAlpha, USAGE_RENDERTARGET, POOL_DEFAULT, 1);
  SceneTexture->SetSize(uint32_t(2 * b), uint32_t(b));
  FetchSceneSurface();
  // The level surface must be let go before the device is reset or
  // re-created (a render target still held would make the reset fail) and
  // taken again from the texture made afterwards; states the device forgot
  // are sent again. Registered after the texture, so the texture is back
  // first.
  if (Device) {
    auto restore = [this] {
      FetchSceneSurface();
      if (plat::gfx::Device* dev = Scene ? Scene->Dev() : nullptr)
        dev->SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
      SendFog();
    };
    // The last callback drops the surface and marks the registration as gone with -1, so
    // ReleaseSceneTexture does not unregister it a second time.
    FResourceID = Device->RegisterResource(
        this, {}, [this] { DropSceneSurface(); }, restore, [this] { DropSceneSurface(); }, restore,
        [this] {
          DropSceneSurface();
          FResourceID = -1;
        });
  }
}

void TSceneManager::ReleaseSceneTexture() {
  // Unregistered before the texture is deleted, so no callback runs FetchSceneSurface against the
  // deleted texture afterwards.
  if (FResourceID >= 0 && Device) Device->UnregisterResource(FResourceID);
  FResourceID = -1;
  DropSceneSurface();
  delete SceneTexture;
  SceneTexture = nullptr;
}

// ---------------------------------------------------------------------------
// Projection and fog

void TSceneManager::SetFieldOfView(int32_t Degrees) {
  // Worked out wide and rounded once to float.
  FieldOfView = static_cast<float>(static_cast<long double>(Degrees) / 180.0L * kPi);
  // Applied at once, unlike SetNearPlane; 90 degrees becomes about 1.5708 radians.
  ApplyProjection();
}

// Only stored: the new plane takes effect at the next ApplyProjection, for instance through
// SetFieldOfView or at the end of RenderToSceneTexture.
void TSceneManager::SetNearPlane(float Near) { NearPlane = Near; }

void TSceneManager::ApplyProjection() {
  // The aspect is height over width: 640x480 gives 0.75, which is also the fallback when the width
  // is not positive.
  const float aspect = ScreenWidth > 0 ? float(ScreenHeight) / float(ScreenWidth) : 0.75f;
  Scene->SetProjection(true, FieldOfView, aspect, NearPlane, kFarPlane);
  Scene->SetViewport(0, 0, ScreenWidth, ScreenHeight);
}

void TSceneManager::SendFog() {
  plat::gfx::Device* d = Scene ? Scene->Dev() : nullptr;
  // Without a device the values stay only in the fields; CreateSceneTexture and the restore
  // callback send them again later.
  if (!d) return;
  d->SetRenderState(RS_FOGCOLOR, FogColour);
  d->SetRenderState(RS_FOGSTART, FloatBits(FogStart));
  d->SetRenderState(RS_FOGEND, FloatBits(FogEnd));
  d->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
}

void TSceneManager::SetFog(uint32_t Colour, float Start, float End) {
  FogColour = Colour;
  FogStart = Start;
  FogEnd = End;
  SendFog();
}

void TSceneManager::SetFogEnable(bool On) {
  // Only turns fog on or off; the colour and range stay as SetFog left them.
  if (plat::gfx::Device* d = Scene->Dev()) d->SetRenderState(RS_FOGENABLE, On ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Camera

void TSceneManager::RebuildCameraOrientation() {
  // Rebuilt each time from a facing along +z with +y up, so the three angles never pile up
  // rounding. The frame is then turned about its own y axis, then its new x axis, then its new z
  // axis, each turn pre-multiplied into LocalMatrix. A different order gives a different view.
  CameraFrame->SetOrientation(RootFrame, MakeVector3(0, 0, 1), MakeVector3(0, 1, 0));
  CameraFrame->SetTransform(CameraFrame, MatrixRotationY(CameraAngleY));
  CameraFrame->SetTransform(CameraFrame, MatrixRotationX(CameraAngleX));
  CameraFrame->SetTransform(CameraFrame, MatrixRotationZ(CameraAngleZ));
}

void TSceneManager::SetCameraAngles(int32_t X, int32_t Y, int32_t Z) {
  // Masking wraps negative values too: -1 gives 4095 and 4100 gives 4.
  CameraAngleX = X & 4095;
  CameraAngleY = Y & 4095;
  CameraAngleZ = Z & 4095;
  RebuildCameraOrientation();
}

void TSceneManager::RotateCamera(int32_t dX, int32_t dY, int32_t dZ) {
  // The sums may leave the 0..4095 range; SetCameraAngles wraps them back.
  SetCameraAngles(CameraAngleX + dX, CameraAngleY + dY, CameraAngleZ + dZ);
}

// Moves the rig, not CameraFrame, so changing the position leaves untouched the angles that
// RebuildCameraOrientation writes into CameraFrame.
void TSceneManager::SetCameraPosition(float X, float Y, float Z) { SetFramePosition(CameraRig, X, Y, Z); }

void TSceneManager::MoveCamera(float dX, float dY, float dZ) { MoveFrame(CameraRig, dX, dY, dZ); }

TVector3 TSceneManager::GetCameraPosition() const { return CameraRig->GetPosition(RootFrame); }

// ---------------------------------------------------------------------------
// Frames

TQMFrame* TSceneManager::NewFrame(bool OnLayer) { return new TQMFrame(OnLayer ? LayerFrame : RootFrame); }

void TSceneManager::SetFramePosition(TQMFrame* Frame, float X, float Y, float Z) {
  // The position is given in RootFrame's space, so a frame under another parent still lands at
  // these root coordinates; a null frame is ignored.
  if (Frame) Frame->SetPosition(RootFrame, MakeVector3(X, Y, Z));
}

void TSceneManager::MoveFrame(TQMFrame* Frame, float dX, float dY, float dZ) {
  if (!Frame) return;
  // Reads and writes in the same root space, so the step follows the world axes whatever the
  // frame's rotation.
  const TVector3 p = Frame->GetPosition(RootFrame);
  Frame->SetPosition(RootFrame, MakeVector3(p.X + dX, p.Y + dY, p.Z + dZ));
}

void TSceneManager::RotateFrameX(TQMFrame* Frame, int32_t Angle) {
  // A rotation in the frame's own space turns it about its current local x axis and leaves its
  // origin where it is.
  if (Frame) Frame->SetTransform(Frame, MatrixRotationX(Angle));
}

void TSceneManager::RotateFrameY(TQMFrame* Frame, int32_t Angle) {
  if (Frame) Frame->SetTransform(Frame, MatrixRotationY(Angle));
}

void TSceneManager::RotateFrameZ(TQMFrame* Frame, int32_t Angle) {
  if (Frame) Frame->SetTransform(Frame, MatrixRotationZ(Angle));
}

// ---------------------------------------------------------------------------
// Screen mapping

TMatrix4 TSceneManager::LogicalViewport() const { return MatrixViewport(320, -240, 320, 240); }

// Applies the camera view, then the projection, then the logical viewport, so coordinates come out
// on the 640x480 logical screen whose centre (320, 240) Calibrate subtracts, whatever the back
// buffer's size.
bool TSceneManager::ProjectToScreen(const TVector3& Point, int32_t& ScreenX, int32_t& ScreenY) const {
  const TMatrix4 m =
      MatrixMultiply(MatrixMultiply(CameraFrame->GetInverseWorld(), Scene->Projection), LogicalViewport());
  const TVector4 v = Vec4Transform(Vec3ToVec4(Point), m);
  // A W of zero puts the point in the camera's plane, where there is no screen position; the
  // result is then (0, 0) and false.
  if (v.W == 0) {
    ScreenX = ScreenY = 0;
    return false;
  }
  ScreenX = RoundToInt(v.X / v.W);
  ScreenY = RoundToInt(v.Y / v.W);
  return true;
}

// Measures how many world units one logical pixel spans at distance Depth: a point one unit right
// and one unit up in the camera's orientation is projected, and its offset from the centre is
// inverted. If it lands at (400, 160), UnitsPerPixelX is 1/80 = 0.0125 and UnitsPerPixelY is
// 1/-80; the sign carries the screen's y direction.
void TSceneManager::Calibrate(float Depth) {
  // TransformNormal applies only the camera frame's rotation, so the offset follows the view
  // direction; the rig supplies the position.
  const TVector3 p = Vec3Add(TransformNormal(MakeVector3(1, 1, Depth), CameraFrame->LocalMatrix), GetCameraPosition());
  const TMatrix4 m =
      MatrixMultiply(MatrixMultiply(CameraFrame->GetInverseWorld(), Scene->Projection), LogicalViewport());
  const TVector4 v = Vec4Transform(Vec3ToVec4(p), m);
  UnitsPerPixelX = 1.0f / (v.X / v.W - 320.0f);
  UnitsPerPixelY = 1.0f / (v.Y / v.W - 240.0f);
  CalibratedDepth = Depth;
}

// Undoes Calibrate linearly, so the result lies on the plane at CalibratedDepth in front of the
// camera. With 0.0125 units per pixel, screen (400, 240) maps to the camera offset (1, 0,
// CalibratedDepth) before rotation and translation.
TVector3 TSceneManager::ScreenToWorld(float ScreenX, float ScreenY) const {
  const TVector3 c =
      MakeVector3((ScreenX - 320.0f) * UnitsPerPixelX, (ScreenY - 240.0f) * UnitsPerPixelY, CalibratedDepth);
  return Vec3Add(TransformNormal(c, CameraFrame->LocalMatrix), CameraFrame->GetPosition(RootFrame));
}

// ---------------------------------------------------------------------------
// Quads

void TSceneManager::AddBillboard(TQMFrame* Frame, const TQMUVRect& UV, float X, float Y, float Z, float Width,
                                 float Height, uint8_t Alpha, TBXTexture* Texture, int32_t RenderMode,
                                 bool ScaleWithDistance, bool NoDepth) {
  // When a watch is set, it sees every billboard before the billboard is queued.
  if (BillboardWatch) BillboardWatch(BillboardWatchContext, Texture, UV, RenderMode, Alpha, Width, Height);
  // White, with Alpha in the top byte: an Alpha of 128 gives 0x80FFFFFF.
  const uint32_t colour = uint32_t(Alpha) << 24 | 0xFFFFFFu;
  // The corners are offset from the centre, so the quad is centred on (X, Y, Z): a Width of 2
  // gives x from -1 to +1.
  const float w = Width / 2, h = Height / 2;
  const TQMQuadVertex v[4] = {
      {-w, -h, colour, 0, UV.Left, UV.Top},
      {+w, -h, colour, 0, UV.Right, UV.Top},
      {-w, +h, colour, 0, UV.Left, UV.Bottom},
      {+w, +h, colour, 0, UV.Right, UV.Bottom},
  };
  Scene->AddQuad(Frame, MakeVector3(X, Y, Z), v, Texture, RenderMode, ScaleWithDistance, true, TADDRESS_CLAMP,
                 TADDRESS_CLAMP, NoDepth);
}

void TSceneManager::AddSceneOverlay(float Width, float Height, float X, float Y, const TQMUVRect& UV, uint8_t Alpha,
                                    TBXTexture* Texture, int32_t RenderMode) {
  // Overlay sizes are given on a 640x480 layout and scaled to the scene texture, or to the screen
  // when there is no texture. A 512x256 texture gives factors of 0.8 and about 0.533, so a width
  // of 640 becomes 512.
  float tw = float(ScreenWidth), th = float(ScreenHeight);
  if (SceneTexture) {
    tw = float(SceneTexture->TexWidth);
    th = float(SceneTexture->TexHeight);
  }
  const float sx = tw / 640.0f, sy = th / 480.0f;
  const uint32_t colour = uint32_t(Alpha) << 24 | 0xFFFFFFu;
  const float w = Width * sx, h = Height * sy;
  const TQMQuadVertex v[4] = {
      {0, 0, colour, 0, UV.Left, UV.Top},
      {w, 0, colour, 0, UV.Right, UV.Top},
      {0, h, colour, 0, UV.Left, UV.Bottom},
      {w, h, colour, 0, UV.Right, UV.Bottom},
  };
  Scene->AddScreenQuad(MakeVector2(X * sx - 16.0f, Y * sy - 16.0f), v, 0, Texture, RenderMode, true, TADDRESS_CLAMP,
                       TADDRESS_CLAMP, true);
}

// ---------------------------------------------------------------------------
// Passes

void TSceneManager::Clear() {
  uint32_t flags = CLEAR_TARGET;
  // Depth is cleared only when a depth-stencil surface exists; the colour is cleared to 0 and the
  // depth to 1.0.
  if (Device && Device->DepthStencil) flags |= CLEAR_ZBUFFER;
  Scene->Clear(flags, 0, 1.0f, 0);
}

void TSceneManager::RenderScene() {
  if (plat::gfx::Device* d = Scene->Dev()) d->SetRenderState(RS_CULLMODE, CULL_CCW);
  // HiddenMode 1 skips both subtrees in the main walk: the layer is drawn only by
  // RenderToSceneTexture, and the overlay gets its own walk with fog on. Both frames end the pass
  // visible again.
  LayerFrame->HiddenMode = 1;
  OverlayFrame->HiddenMode = 1;
  Scene->RenderFrame(RootFrame, true);
  SetFogEnable(true);
  OverlayFrame->HiddenMode = 0;
  Scene->RenderFrame(OverlayFrame, true);
  SetFogEnable(false);
  LayerFrame->HiddenMode = 0;
}

void TSceneManager::RenderToSceneTexture() {
  plat::gfx::Device* d = Scene->Dev();
  // Without a device, a surface or a texture the whole pass is skipped, so the texture keeps its
  // last contents.
  if (!d || !SceneSurface || !SceneTexture) return;
  d->SetRenderTarget(0, SceneSurface);
  // While drawing into the texture, the projection uses a square aspect and the viewport matches
  // the texture; ApplyProjection at the end puts back the screen's projection and viewport.
  Scene->SetProjection(true, kSceneTextureFov, 1.0f, 0.01f, kFarPlane);
  Scene->SetViewport(0, 0, int32_t(SceneTexture->TexWidth), int32_t(SceneTexture->TexHeight));
  // The layer's tree is walked first (the walk draws nothing): when it
  // queues nothing and the texture holds only its last clear, the clear
  // would write what is there already. The depth it would also clear is the
  // back buffer's, which nothing reads before the next frame's clear.
  Scene->CollectFrame(LayerFrame);
  const bool nothing = Scene->QueuesEmpty();
  // Trace with SkipIdleWork on: a fresh texture (Blank false) with nothing queued is cleared and
  // becomes Blank. The next idle frame skips the clear. A frame that draws clears first and sets
  // Blank to false, so the idle frame after it clears again.
  if (!(SkipIdleWork && nothing && SceneTextureBlank)) Clear();
  SceneTextureBlank = nothing;
  Scene->DrawQueues(true);
  // The back buffer is made the target again before the projection returns to the screen's.
  d->SetRenderTarget(0, Device->GetBackBuffer(0));
  ApplyProjection();
}
