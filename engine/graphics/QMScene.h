// The 3D scene: render modes, the three rendering queues, lights, the game's
// one scene manager and its 3D objects.
//
// TQMScene draws a frame tree (QMlib9.h) with the device's fixed-function
// pipeline: it walks the tree, culls against the view frustum, collects
// meshes and camera-facing quads into an opaque, a translucent and an
// overlay queue, draws the translucent one sorted far to near and the
// overlay one last without depth test.
//
// Render modes (index into TQMScene::RenderModes):
//   0 opaque; 1 additive (source alpha, one); 2 alpha blend; 3 darken
//   (zero, inverse source colour); 4 multiply (zero, source colour);
//   5 alpha-tested cut-out (greater than 128). Modes 1..4 go to the
//   translucent queue, 0 and 5 to the opaque one. A mode outside 0..5 is
//   drawn as mode 0.
//
// TSceneManager is the game's one 3D scene: a root frame with a layer frame
// (its subtree is drawn into the scene texture), a camera rig with the
// camera frame, an overlay frame (drawn with fog), one directional light,
// fog, projection, billboards and the scene texture.
//
// TFrameManager is a 3D object: one frame with an optional mesh, texture and
// render mode; angles and scale are kept by the object, and the rotation is
// rebuilt from the three stored angles each time.
//
// Space: left-handed, y up; a camera with angles 0 looks along +z. Angles
// are 12-bit (4096 per turn). The logical screen is 640 x 480, y down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/VectorMath.h"
#include "engine/graphics/QMlib9.h"
#include "platform/gfx/Gfx.h"

class TBrennox;
class TBXTexture;

// ---------------------------------------------------------------------------
// Render modes

struct RenderModeEntry {
  uint8_t Translucent = 0;  // goes to the translucent queue
  uint8_t AlphaTest = 0;
  int32_t AlphaFunc = plat::gfx::CMP_ALWAYS;
  int32_t AlphaBlend = 0;
  int32_t SrcBlend = plat::gfx::BLEND_SRCALPHA;
  int32_t DestBlend = plat::gfx::BLEND_INVSRCALPHA;
  int32_t BlendOp = plat::gfx::BLENDOP_ADD;
};

enum TQMRenderMode : int32_t {
  rmOpaque = 0,
  rmAdditive = 1,
  rmAlphaBlend = 2,
  rmDarken = 3,
  rmMultiply = 4,
  rmAlphaTest = 5,
};

// ---------------------------------------------------------------------------
// Queue items

// One corner of a quad: an offset from the quad's anchor (pixels, or world
// units with scale-with-distance), colours and texture coordinates. 24 bytes.
struct TQMQuadVertex {
  float X = 0, Y = 0;
  uint32_t Diffuse = 0xFFFFFFFF;
  uint32_t Specular = 0;
  float U = 0, V = 0;
};
static_assert(sizeof(TQMQuadVertex) == 24);

// A camera-facing quad anchored at a point of a frame.
struct TQMQuadItem {
  TQMFrame* Frame = nullptr;
  TVector4 Anchor;  // (x, y, z, 1) in the frame's space
  TVector4 Screen;  // the anchor after view, projection and viewport (set by the sort)
  TQMQuadVertex Vertices[4];
  TBXTexture* Texture = nullptr;
  int32_t RenderMode = 0;
  uint8_t ScaleWithDistance = 0;
  uint8_t LinearFilter = 0;
  uint32_t AddressU = plat::gfx::TADDRESS_CLAMP, AddressV = plat::gfx::TADDRESS_CLAMP;
};

// A quad in pixels.
struct TQMScreenItem {
  TQMQuadVertex Vertices[4];
  TVector2 Position;
  float Depth = 0;
  TBXTexture* Texture = nullptr;
  int32_t RenderMode = 0;
  uint8_t LinearFilter = 0;
  uint32_t AddressU = plat::gfx::TADDRESS_CLAMP, AddressV = plat::gfx::TADDRESS_CLAMP;
};

// A growable array that starts with room for 32 entries and doubles when
// full; it keeps its room when emptied.
template <class T>
class TQMItemArray {
 public:
  static constexpr int32_t kInitialCapacity = 32;
  TQMItemArray() : items_(kInitialCapacity) {}
  void Add(const T& item) {
    if (count_ == int32_t(items_.size())) items_.resize(items_.size() * 2);
    items_[size_t(count_++)] = item;
  }
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return int32_t(items_.size()); }
  T& operator[](int32_t i) { return items_[size_t(i)]; }
  const T& operator[](int32_t i) const { return items_[size_t(i)]; }

 private:
  std::vector<T> items_;
  int32_t count_ = 0;
};

class TQMScene;

class TQMRenderingQueue {
 public:
  explicit TQMRenderingQueue(TQMScene* Scene);

  void AddMesh(TQMFrame* Frame);
  void AddQuad(const TQMQuadItem& Item);
  void AddScreenQuad(const TQMScreenItem& Item);
  // Orders every item that takes part by depth, largest first: meshes by
  // their depth callback or view-space depth, quads by the w of their
  // projected anchor (only w > 0), screen items by their depth (only >= 0).
  void SortByDepth();
  // Draws the items: sorted, or meshes, quads and screen items each in
  // insertion order. ViewProjection: view x projection. Empties the queue
  // when Clear is set.
  void Flush(bool Sorted, const TMatrix4& ViewProjection, bool Clear);
  void ClearItems();

  int32_t MeshCount() const { return Meshes.Count(); }
  int32_t QuadCount() const { return Quads.Count(); }
  int32_t ScreenCount() const { return Screens.Count(); }
  bool Empty() const { return MeshCount() + QuadCount() + ScreenCount() == 0; }

  TQMScene* Scene;
  TQMItemArray<TQMFrame*> Meshes;
  TQMItemArray<TQMQuadItem> Quads;
  TQMItemArray<TQMScreenItem> Screens;
  // The order of the last sort: (depth, index) with indices counting the
  // meshes, then the quads, then the screen items.
  std::vector<float> SortDepth;
  std::vector<int32_t> SortIndex;
  int32_t SortCount = 0;
  uint32_t AlphaRef = 128;

 private:
  struct TFlushState;
  void SortWith(const TMatrix4& ViewProjection);
  float MeshDepth(TQMFrame* F, const TMatrix4& ViewProjection);
  TVector4 ProjectQuad(const TQMQuadItem& Q, const TMatrix4& Full);
  void DrawMesh(TFlushState& S, TQMFrame* F);
  void DrawQuad(TFlushState& S, TQMQuadItem& Q);
  void DrawScreen(TFlushState& S, const TQMScreenItem& Q);
  void ApplyMode(TFlushState& S, int32_t Mode);
  void ApplySampler(TFlushState& S, bool Linear, uint32_t AddressU, uint32_t AddressV);
  void RestoreSampler(TFlushState& S);
  void SetTextureIfNew(TFlushState& S, plat::gfx::Texture* T);
  void SetStateIfNew(TFlushState& S, plat::gfx::RenderState State, uint32_t& Current, uint32_t Value);
  void DrawStrip(TFlushState& S, const TQMQuadVertex* V, float X, float Y, float Z, float Rhw, float ScaleX,
                 float ScaleY);
};

// ---------------------------------------------------------------------------
// Lights

class TQMLight {
 public:
  // Directional, diffuse (1, 1, 1), specular and ambient 0, direction
  // (0, 0, 1); not enabled; auto-apply on.
  TQMLight(TBrennox* Device, uint32_t Index);

  void SetDiffuse(float R, float G, float B);
  void SetSpecular(float R, float G, float B);
  void SetAmbient(float R, float G, float B);
  // Also makes the light directional.
  void SetDirection(const TVector3& V);
  // Sends the light and switches it on or off.
  void Enable(bool On);
  void BeginUpdate();
  void EndUpdate();
  // Sends the light record to the device.
  void Apply();

  TBrennox* Device;
  uint32_t Index;
  bool Enabled = false;
  bool AutoApply = true;
  plat::gfx::Light Light{};

 private:
  void Changed();
};

class TQMLightGroup {
 public:
  TQMLightGroup(TBrennox* Device, const std::string& Name, int32_t Count);
  ~TQMLightGroup();
  TQMLightGroup(const TQMLightGroup&) = delete;
  TQMLightGroup& operator=(const TQMLightGroup&) = delete;

  // The light, or none (and a log line) for an index outside 0..Count - 1.
  TQMLight* GetLight(int32_t Index);
  int32_t Count() const { return int32_t(Lights.size()); }
  // Sends every enabled light again (after the device was re-created or reset).
  void Restore();

  TBrennox* Device;
  int32_t ResourceID = -1;
  std::vector<std::unique_ptr<TQMLight>> Lights;
};

// "TQMLightGroup @ QMLib: 範囲外のライトを参照しようとしました"
extern const char kQMMsgLightRange[];

// ---------------------------------------------------------------------------
// The scene

class TQMScene {
 public:
  static constexpr int32_t kRenderModeCount = 6;
  // Pre-transformed quad vertex: position with reciprocal w, diffuse,
  // specular, one texture set.
  static constexpr uint32_t kQuadFVF = plat::gfx::FVF_XYZRHW | plat::gfx::FVF_DIFFUSE | plat::gfx::FVF_SPECULAR |
                                       plat::gfx::FVF_TEX1;
  static constexpr uint32_t kQuadStride = 32;

  TQMScene(TBrennox* Device, const std::string& Name = {});
  ~TQMScene();
  TQMScene(const TQMScene&) = delete;
  TQMScene& operator=(const TQMScene&) = delete;

  // HorizontalFovGiven: Fov is the horizontal field of view, else the
  // vertical one. Aspect is height / width.
  void SetProjection(bool HorizontalFovGiven, float Fov, float Aspect, float Near, float Far);
  void SetViewport(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  // Sends viewport and projection again and re-reads HasBlendOp.
  void OnReset();
  void Clear(uint32_t Flags, uint32_t Colour, float Depth, uint32_t Stencil);
  // Walks Frame's tree (none: only what is queued), draws the three queues
  // and, with Flush, empties them.
  void RenderFrame(TQMFrame* Frame, bool Flush);
  // RenderFrame in its two halves: the walk that queues (sets the view
  // transform), then the drawing of the queues.
  void CollectFrame(TQMFrame* Frame);
  void DrawQueues(bool Flush);
  // Nothing queued: DrawQueues would draw nothing.
  bool QueuesEmpty() const;
  // A camera-facing quad anchored at Anchor in Frame's space (none: the
  // world); to the overlay queue when Overlay, else by its render mode.
  void AddQuad(TQMFrame* Frame, const TVector3& Anchor, const TQMQuadVertex Vertices[4], TBXTexture* Texture,
               int32_t RenderMode, bool ScaleWithDistance, bool LinearFilter, uint32_t AddressU, uint32_t AddressV,
               bool Overlay);
  // A quad in pixels at Position (overlay queue with depth 0 when Overlay).
  void AddScreenQuad(const TVector2& Position, const TQMQuadVertex Vertices[4], float Depth, TBXTexture* Texture,
                     int32_t RenderMode, bool LinearFilter, uint32_t AddressU, uint32_t AddressV, bool Overlay);
  bool SphereInFrustum(const TMatrix4& World, const TVector3& Centre, float Radius, float Far) const;

  // The entry of a render mode (mode 0 for anything outside the table).
  const RenderModeEntry& Mode(int32_t RenderMode) const;
  TQMRenderingQueue* QueueFor(int32_t RenderMode) const;
  // The device, or none while there is no usable device.
  plat::gfx::Device* Dev() const;
  // Serial of the current traversal (frames stamped with it were reached).
  uint64_t Traversal() const { return FTraversal; }
  // Seconds spent walking trees (reaching, culling and queueing frames)
  // since the caller last set it to 0: a frame's cost to build apart from
  // its cost to draw.
  double TraversalSeconds = 0;

  TBrennox* Device;
  TQMRenderingQueue* OpaqueQueue = nullptr;
  TQMRenderingQueue* TranslucentQueue = nullptr;
  TQMRenderingQueue* OverlayQueue = nullptr;
  bool SortTranslucent = true;
  TQMFrame* Camera = nullptr;
  TMatrix4 View = MatrixIdentity();
  TMatrix4 Projection = MatrixIdentity();
  TMatrix4 ViewportMatrix = MatrixIdentity();
  plat::gfx::Viewport Viewport{0, 0, 0, 0, 0.0f, 1.0f};
  float HorizontalFov = 0, VerticalFov = 0, Aspect = 0, NearZ = 0, FarZ = 0;
  bool HasBlendOp = false;
  std::vector<RenderModeEntry> RenderModes;
  int32_t ResourceID = -1;

 private:
  void Visit(TQMFrame* F, const TMatrix4& ParentWorld);
  void ClearDrawn(TQMFrame* F);
  void ReadBlendOp();
  void SendViewport();
  void SendProjection();
  uint64_t FTraversal = 0;
};

// ---------------------------------------------------------------------------
// The scene manager

// A rectangle of texture coordinates.
struct TQMUVRect {
  float Left = 0, Top = 0, Right = 1, Bottom = 1;
};

class TSceneManager {
 public:
  static constexpr float kFarPlane = 100000.0f;
  // Field of view of the scene-texture pass (76.5 degrees).
  static constexpr float kSceneTextureFov = 1.3351768f;

  explicit TSceneManager(TBrennox* Device);
  virtual ~TSceneManager();
  TSceneManager(const TSceneManager&) = delete;
  TSceneManager& operator=(const TSceneManager&) = delete;

  // Render target of 2b x b (b = 512 for a back buffer of 1024 or more
  // pixels across, 256 above 512, else 128) and its level-0 surface.
  void CreateSceneTexture();
  void ReleaseSceneTexture();
  TBXTexture* GetSceneTexture() const { return SceneTexture; }
  // The scene texture's pass leaves out its clear when the texture holds
  // only what the last clear left and nothing is drawn into it now (on
  // unless a test compares both ways).
  bool SkipIdleWork = true;
  // The scene texture holds only its clear (colour and depth) since the
  // last clear: nothing was drawn into it after, and no reset came between.
  bool SceneTextureBlank = false;

  void SetFieldOfView(int32_t Degrees);
  // Takes effect at the next ApplyProjection (every RenderToSceneTexture
  // ends with one).
  void SetNearPlane(float Near);
  void ApplyProjection();
  // Colour (ARGB), start and end of the linear vertex fog. Only RenderScene
  // switches fog on and off.
  void SetFog(uint32_t Colour, float Start, float End);
  void SetFogEnable(bool On);

  void SetCameraAngles(int32_t X, int32_t Y, int32_t Z);
  void RotateCamera(int32_t dX, int32_t dY, int32_t dZ);
  void SetCameraPosition(float X, float Y, float Z);
  void MoveCamera(float dX, float dY, float dZ);
  TVector3 GetCameraPosition() const;

  // A new frame under the layer frame (drawn into the scene texture) or
  // under the root.
  TQMFrame* NewFrame(bool OnLayer);
  void SetFramePosition(TQMFrame* Frame, float X, float Y, float Z);
  void MoveFrame(TQMFrame* Frame, float dX, float dY, float dZ);
  void RotateFrameX(TQMFrame* Frame, int32_t Angle);
  void RotateFrameY(TQMFrame* Frame, int32_t Angle);
  void RotateFrameZ(TQMFrame* Frame, int32_t Angle);

  // A world point on the logical 640 x 480 screen (rounded, halves away
  // from zero). False (and 0, 0) when the point lies in the camera's plane.
  bool ProjectToScreen(const TVector3& Point, int32_t& ScreenX, int32_t& ScreenY) const;
  void Calibrate(float Depth);
  // The world point at the calibrated depth under a logical screen point.
  TVector3 ScreenToWorld(float ScreenX, float ScreenY) const;

  void AddBillboard(TQMFrame* Frame, const TQMUVRect& UV, float X, float Y, float Z, float Width, float Height,
                    uint8_t Alpha, TBXTexture* Texture, int32_t RenderMode, bool ScaleWithDistance, bool NoDepth);
  // Told of every billboard queued (its texture, texture rectangle, render
  // mode, alpha and size), for checks that read what the 3D pass draws.
  // Nothing is told while it is null.
  using TBillboardWatch = void (*)(void* Context, TBXTexture* Texture, const TQMUVRect& UV, int32_t RenderMode,
                                   uint8_t Alpha, float Width, float Height);
  TBillboardWatch BillboardWatch = nullptr;
  void* BillboardWatchContext = nullptr;
  void AddSceneOverlay(float Width, float Height, float X, float Y, const TQMUVRect& UV, uint8_t Alpha,
                       TBXTexture* Texture, int32_t RenderMode);

  // Per-frame passes, inside the device's scene.
  void Clear();
  void RenderScene();
  void RenderToSceneTexture();

  TBrennox* Device;
  TQMScene* Scene = nullptr;
  TQMLightGroup* Lights = nullptr;
  TQMLight* Light = nullptr;
  TQMFrame* RootFrame = nullptr;
  TQMFrame* LayerFrame = nullptr;
  TQMFrame* CameraRig = nullptr;
  TQMFrame* CameraFrame = nullptr;
  TQMFrame* OverlayFrame = nullptr;
  int32_t CameraAngleX = 0, CameraAngleY = 0, CameraAngleZ = 0;
  int32_t ScreenWidth = 640, ScreenHeight = 480;
  TBXTexture* SceneTexture = nullptr;
  plat::gfx::Surface* SceneSurface = nullptr;
  float UnitsPerPixelX = 0, UnitsPerPixelY = 0;
  float CalibratedDepth = 10;
  float FieldOfView = 0;
  float NearPlane = 0.01f;
  // Fog as last set (sent again whenever the device lost its states).
  uint32_t FogColour = 0;
  float FogStart = 0, FogEnd = 0;

 private:
  void ReadScreenSize();
  void RebuildCameraOrientation();
  void SendFog();
  void FetchSceneSurface();
  void DropSceneSurface();
  TMatrix4 LogicalViewport() const;
  int32_t FResourceID = -1;
};

// ---------------------------------------------------------------------------
// 3D objects

class TFrameManager {
 public:
  // A frame under Parent's frame, or a new frame of the scene manager (under
  // the layer frame with OnLayer, else under the root). With a mesh, the
  // frame culls and sorts itself through VisibilityCallback and
  // DepthCallback.
  TFrameManager(TSceneManager* SceneManager, TFrameManager* Parent, TQMMesh* Mesh, TBXTexture* Texture,
                int32_t RenderMode, bool Lighting, bool Specular, bool OnLayer);
  // Frees the frame and every frame below it. Objects hung below this one
  // should be freed first; if they are not, their frames go with this one
  // and they no longer touch them.
  virtual ~TFrameManager();
  TFrameManager(const TFrameManager&) = delete;
  TFrameManager& operator=(const TFrameManager&) = delete;

  void SetPosition(float X, float Y, float Z);  // relative to the scene root
  void MoveBy(float dX, float dY, float dZ);
  // Angles modulo 4096; the rotation is rebuilt as Rz.Ry.Rx (a point turns
  // about x, then y, then z), the scale kept.
  void SetAngles(int32_t X, int32_t Y, int32_t Z);
  void Rotate(int32_t dX, int32_t dY, int32_t dZ);
  // As Rotate, with the orientation reset relative to Other's frame.
  void RotateRelative(TFrameManager* Other, int32_t dX, int32_t dY, int32_t dZ);
  void SetScale(float X, float Y, float Z);
  void MulScale(float X, float Y, float Z);
  // Writes A.R.G.B into the diffuse colour of every vertex of the (shared) mesh.
  void SetVertexColor(uint8_t A, uint8_t R, uint8_t G, uint8_t B);
  // Adds to u and v of every vertex of the (shared) mesh.
  void ScrollUV(float dU, float dV);
  bool WasDrawn() const;
  int32_t GetAngleZ() const { return AngleZ; }
  float GetX() const;
  float GetY() const;
  float GetZ() const;
  float GetScaleX() const { return ScaleX; }
  float GetScaleY() const { return ScaleY; }
  float GetScaleZ() const { return ScaleZ; }

  static void VisibilityCallback(TQMFrame* Frame, TQMScene* Scene, int32_t& Skip, TSceneManager* Data);
  static void DepthCallback(TQMFrame* Frame, TQMScene* Scene, float& Depth, TSceneManager* Data);

  TSceneManager* SceneManager;
  int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
  float ScaleX = 1, ScaleY = 1, ScaleZ = 1;
  TQMFrame* Frame = nullptr;  // owned; cleared if an ancestor's owner freed it first

 private:
  void RebuildOrientation(const TQMFrame* Reference);
};
