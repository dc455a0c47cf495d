// The scene: traversal and culling, the rendering queues and lights.
#include "engine/graphics/QMScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/Window.h"

using namespace plat::gfx;

// TQMLightGroup @ QMLib: 範囲外のライトを参照しようとしました
const char kQMMsgLightRange[] =
    "TQMLightGroup @ QMLib: \x94\xcd\x88\xcd\x8aO\x82\xcc\x83\x89\x83""C\x83g\x82\xf0\x8eQ\x8f\xc6\x82\xb5\x82\xe6"
    "\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

namespace {

// Texture wrap flags of stage 0 (a render state the device stores as given).
constexpr RenderState RS_WRAP0 = RenderState(128);

// Sampler states the quads change and the queue puts back.
constexpr SamplerState kSamplerTypes[5] = {SAMP_MIPFILTER, SAMP_MAGFILTER, SAMP_MINFILTER, SAMP_ADDRESSU,
                                           SAMP_ADDRESSV};
// What a device holds when nobody has changed them.
constexpr uint32_t kSamplerDefaults[5] = {TEXF_NONE, TEXF_POINT, TEXF_POINT, TADDRESS_WRAP, TADDRESS_WRAP};

// A null wrapper yields a null device texture, so an untextured item unbinds stage 0 through
// SetTextureIfNew.
Texture* DeviceTexture(TBXTexture* t) { return t ? t->Texture : nullptr; }

// Each scene copies this table into RenderModes when it is built. Translucent picks the queue in
// QueueFor, and AlphaBlend rows also switch depth writes off in ApplyMode. Row order must match
// the TQMRenderMode values.
const RenderModeEntry kRenderModes[TQMScene::kRenderModeCount] = {
    // Translucent, AlphaTest, AlphaFunc, AlphaBlend, SrcBlend, DestBlend, BlendOp
    {0, 0, CMP_ALWAYS, 0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD},   // 0 solid
    {1, 0, CMP_ALWAYS, 1, BLEND_SRCALPHA, BLEND_ONE, BLENDOP_ADD},           // 1 additive glow
    {1, 0, CMP_ALWAYS, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD},   // 2 alpha blend
    {1, 0, CMP_ALWAYS, 1, BLEND_ZERO, BLEND_INVSRCCOLOR, BLENDOP_ADD},       // 3 darken
    {1, 0, CMP_ALWAYS, 1, BLEND_ZERO, BLEND_SRCCOLOR, BLENDOP_ADD},          // 4 multiply
    {0, 1, CMP_GREATER, 0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD},  // 5 cut-out
};

// The field order must follow kQuadFVF: position with reciprocal w, diffuse, specular, one texture
// pair. That is 4 floats, 2 words and 2 floats, or 32 bytes, which is the stride DrawPrimitiveUP
// is given.
struct TTransformedVertex {
  float X, Y, Z, Rhw;
  uint32_t Diffuse, Specular;
  float U, V;
};
static_assert(sizeof(TTransformedVertex) == TQMScene::kQuadStride);

}  // namespace

// ---------------------------------------------------------------------------
// TQMRenderingQueue

struct TQMRenderingQueue::TFlushState {
  plat::gfx::Device* d = nullptr;
  TMatrix4 full;  // view x projection x viewport
  // Pixels per world unit at w = 1. DrawQuad multiplies it by 1/w for quads that scale with
  // distance.
  float quadScaleX = 1, quadScaleY = 1;
  int32_t mode = -1;  // no render mode counts as current
  // Shadows the stage-0 binding. Flush binds null before any item, so the shadow starts true.
  Texture* texture = nullptr;
  // Shadows the render states that Flush sets at its start, so the first item only sends what
  // differs from them.
  uint32_t specular = 1, lighting = 1, fill = 3, wrap = 0;
  // The device's sampler states are read lazily at the first quad or screen item. A flush of
  // meshes alone never queries them.
  bool samplerRead = false;
  // Current values of the five states in kSamplerTypes order. The array below holds what gets put
  // back.
  uint32_t sampler[5] = {};
  uint32_t saved[5] = {};
  bool samplerChanged = false;
  // True after a quad or screen item. A mesh that follows one restores the sampler first, so
  // meshes sample as they did before the flush.
  bool afterQuad = false;
};

// The queue does not own Scene. It reads the device, matrices and render modes through it at sort
// and flush time.
TQMRenderingQueue::TQMRenderingQueue(TQMScene* Scene) : Scene(Scene) {}

// Null frames are dropped here, so MeshDepth and DrawMesh never see one.
void TQMRenderingQueue::AddMesh(TQMFrame* Frame) {
  if (Frame) Meshes.Add(Frame);
}

void TQMRenderingQueue::AddQuad(const TQMQuadItem& Item) { Quads.Add(Item); }

void TQMRenderingQueue::AddScreenQuad(const TQMScreenItem& Item) { Screens.Add(Item); }

// Capacity and the sort buffers are kept. SortCount 0 stops a stale order from being reused.
void TQMRenderingQueue::ClearItems() {
  Meshes.Clear();
  Quads.Clear();
  Screens.Clear();
  SortCount = 0;
}

// A depth callback overrides everything. Otherwise the depth is the w of the mesh centre after
// DrawMatrix and ViewProjection. A frame with neither callback nor mesh sorts at 0, after every
// positive depth.
float TQMRenderingQueue::MeshDepth(TQMFrame* F, const TMatrix4& ViewProjection) {
  if (F->OnDepth) {
    float depth = 0;
    F->OnDepth(F, Scene, depth);
    return depth;
  }
  if (!F->Mesh) return 0;
  const TVector4 p = Vec4Transform(Vec3ToVec4(F->Mesh->Centre), MatrixMultiply(F->DrawMatrix, ViewProjection));
  return p.W;
}

// The frame's world chain is rebuilt when it is invalid or stamped by an earlier traversal, so the
// anchor follows the frame's current placement. Without a frame the anchor is in world space. The
// result is not divided by w.
TVector4 TQMRenderingQueue::ProjectQuad(const TQMQuadItem& Q, const TMatrix4& Full) {
  TMatrix4 world = MatrixIdentity();
  if (TQMFrame* f = Q.Frame) {
    if (!f->WorldValid || f->TraversalStamp != Scene->Traversal()) f->UpdateWorldChain();
    world = f->WorldMatrix;
  }
  return Vec4Transform(Q.Anchor, MatrixMultiply(world, Full));
}

// All three arrays share one index space: meshes first, then quads, then screen items. With 2
// meshes, 3 quads and 1 screen item, quad 1 gets index 3 and the screen item gets 5. Items left
// out here are not drawn by a sorted flush.
void TQMRenderingQueue::SortWith(const TMatrix4& ViewProjection) {
  const size_t total = size_t(Meshes.Count()) + size_t(Quads.Count()) + size_t(Screens.Count());
  // The buffers only grow, and are sized for the case where every item takes part.
  if (SortDepth.size() < total) {
    SortDepth.resize(total);
    SortIndex.resize(total);
  }
  // Including the viewport leaves each quad's Screen in pixels. Meshes need only w, so they use
  // ViewProjection alone.
  const TMatrix4 full = MatrixMultiply(ViewProjection, Scene->ViewportMatrix);
  int32_t n = 0;
  for (int32_t i = 0; i < Meshes.Count(); ++i) {
    SortDepth[size_t(n)] = MeshDepth(Meshes[i], ViewProjection);
    SortIndex[size_t(n++)] = i;
  }
  const int32_t quadBase = Meshes.Count();
  for (int32_t i = 0; i < Quads.Count(); ++i) {
    TQMQuadItem& q = Quads[i];
    q.Screen = ProjectQuad(q, full);
    // Only anchors in front of the camera take part; a NaN w fails this test too.
    if (q.Screen.W > 0) {
      SortDepth[size_t(n)] = q.Screen.W;
      SortIndex[size_t(n++)] = quadBase + i;
    }
  }
  const int32_t screenBase = quadBase + Quads.Count();
  for (int32_t i = 0; i < Screens.Count(); ++i) {
    if (Screens[i].Depth >= 0) {
      SortDepth[size_t(n)] = Screens[i].Depth;
      SortIndex[size_t(n++)] = screenBase + i;
    }
  }
  SortCount = n;
  // Far to near; items at equal depth keep the order they were added in.
  std::vector<std::pair<float, int32_t>> order;
  order.reserve(size_t(n));
  for (int32_t k = 0; k < n; ++k) order.emplace_back(SortDepth[size_t(k)], SortIndex[size_t(k)]);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int32_t k = 0; k < n; ++k) {
    SortDepth[size_t(k)] = order[size_t(k)].first;
    SortIndex[size_t(k)] = order[size_t(k)].second;
  }
}

// This uses the scene's current View and Projection, whereas Flush sorts with the matrix it is
// passed.
void TQMRenderingQueue::SortByDepth() { SortWith(MatrixMultiply(Scene->View, Scene->Projection)); }

// The shadow is only correct while every stage-0 change during a flush goes through here or resets
// S.texture, as DrawMesh does after a draw callback.
void TQMRenderingQueue::SetTextureIfNew(TFlushState& S, Texture* T) {
  if (T == S.texture) return;
  S.d->SetTexture(0, T);
  S.texture = T;
}

void TQMRenderingQueue::SetStateIfNew(TFlushState& S, RenderState State, uint32_t& Current, uint32_t Value) {
  if (Current == Value) return;
  S.d->SetRenderState(State, Value);
  Current = Value;
}

// Out-of-range modes are clamped before the comparison, and the initial -1 always forces the first
// send. Blended modes stop depth writes; unblended ones turn them back on. The blend op is sent
// only when the device caps report it, and AlphaRef (128 unless changed) goes with the alpha test.
void TQMRenderingQueue::ApplyMode(TFlushState& S, int32_t Mode) {
  if (Mode < 0 || Mode >= int32_t(Scene->RenderModes.size())) Mode = 0;
  if (Mode == S.mode) return;
  S.mode = Mode;
  const RenderModeEntry& e = Scene->Mode(Mode);
  if (e.AlphaBlend) {
    S.d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    S.d->SetRenderState(RS_ZWRITEENABLE, 0);
    S.d->SetRenderState(RS_SRCBLEND, uint32_t(e.SrcBlend));
    S.d->SetRenderState(RS_DESTBLEND, uint32_t(e.DestBlend));
    if (Scene->HasBlendOp) S.d->SetRenderState(RS_BLENDOP, uint32_t(e.BlendOp));
  } else {
    S.d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    S.d->SetRenderState(RS_ZWRITEENABLE, 1);
  }
  S.d->SetRenderState(RS_ALPHATESTENABLE, e.AlphaTest ? 1 : 0);
  if (e.AlphaTest) {
    S.d->SetRenderState(RS_ALPHAFUNC, uint32_t(e.AlphaFunc));
    S.d->SetRenderState(RS_ALPHAREF, AlphaRef);
  }
}

// If the device fails to report a state, that state's entry in kSamplerDefaults is taken instead.
// The mip filter is always forced to none, and both min and mag follow Linear.
void TQMRenderingQueue::ApplySampler(TFlushState& S, bool Linear, uint32_t AddressU, uint32_t AddressV) {
  if (!S.samplerRead) {
    // What the device holds before the first change, to be put back.
    for (int k = 0; k < 5; ++k) {
      uint32_t v = kSamplerDefaults[k];
      if (Failed(S.d->GetSamplerState(0u, kSamplerTypes[k], &v))) v = kSamplerDefaults[k];
      S.saved[k] = S.sampler[k] = v;
    }
    S.samplerRead = true;
  }
  const uint32_t filter = Linear ? TEXF_LINEAR : TEXF_POINT;
  const uint32_t want[5] = {TEXF_NONE, filter, filter, AddressU, AddressV};
  for (int k = 0; k < 5; ++k) {
    if (S.sampler[k] == want[k]) continue;
    S.d->SetSamplerState(0, kSamplerTypes[k], want[k]);
    S.sampler[k] = want[k];
    S.samplerChanged = true;
  }
}

// Only entries that differ from the saved values are written back.
void TQMRenderingQueue::RestoreSampler(TFlushState& S) {
  for (int k = 0; k < 5; ++k) {
    if (S.sampler[k] == S.saved[k]) continue;
    S.d->SetSamplerState(0, kSamplerTypes[k], S.saved[k]);
    S.sampler[k] = S.saved[k];
  }
  S.samplerChanged = false;
}

// Only Textures[0] is bound. After an OnDraw callback the stage-0 texture is sent again from the
// shadow, since the callback may have bound another.
void TQMRenderingQueue::DrawMesh(TFlushState& S, TQMFrame* F) {
  if (S.afterQuad && S.samplerChanged) RestoreSampler(S);
  S.afterQuad = false;
  ApplyMode(S, F->RenderMode);
  SetTextureIfNew(S, DeviceTexture(F->Textures[0]));
  SetStateIfNew(S, RS_SPECULARENABLE, S.specular, F->Specular ? 1 : 0);
  SetStateIfNew(S, RS_LIGHTING, S.lighting, F->Lighting ? 1 : 0);
  SetStateIfNew(S, RS_WRAP0, S.wrap, uint32_t(F->TextureWrap));
  SetStateIfNew(S, RS_FILLMODE, S.fill, uint32_t(F->FillMode));
  const Matrix world = ToDeviceMatrix(F->DrawMatrix);
  S.d->SetTransform(TS_WORLD, &world);
  S.d->SetMaterial(&F->Material);
  if (F->OnDraw) {
    F->OnDraw(F, Scene, Scene->Device);
    S.d->SetTexture(0, S.texture);
  } else if (F->Mesh) {
    F->Mesh->Draw();
  }
}

// Each offset is scaled and added to the screen position. All four corners share Z and Rhw, so the
// quad faces the camera. As a triangle strip, the corners draw as triangles 0-1-2 and 1-2-3, so V
// must be in strip order. The FVF is set on every call because meshes may have set another.
void TQMRenderingQueue::DrawStrip(TFlushState& S, const TQMQuadVertex* V, float X, float Y, float Z, float Rhw,
                                  float ScaleX, float ScaleY) {
  TTransformedVertex out[4];
  for (int i = 0; i < 4; ++i) {
    out[i].X = X + V[i].X * ScaleX;
    out[i].Y = Y + V[i].Y * ScaleY;
    out[i].Z = Z;
    out[i].Rhw = Rhw;
    out[i].Diffuse = V[i].Diffuse;
    out[i].Specular = V[i].Specular;
    out[i].U = V[i].U;
    out[i].V = V[i].V;
  }
  S.d->SetFVF(TQMScene::kQuadFVF);
  S.d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, out, TQMScene::kQuadStride);
}

void TQMRenderingQueue::DrawQuad(TFlushState& S, TQMQuadItem& Q) {
  ApplySampler(S, Q.LinearFilter != 0, Q.AddressU, Q.AddressV);
  ApplyMode(S, Q.RenderMode);
  SetTextureIfNew(S, DeviceTexture(Q.Texture));
  SetStateIfNew(S, RS_SPECULARENABLE, S.specular, 1);
  SetStateIfNew(S, RS_LIGHTING, S.lighting, 0);
  SetStateIfNew(S, RS_FILLMODE, S.fill, 3);
  SetStateIfNew(S, RS_WRAP0, S.wrap, 0);
  S.afterQuad = true;
  const TVector4 p = ProjectQuad(Q, S.full);
  Q.Screen = p;
  if (!(p.W > 0)) return;
  // Dividing by w turns the anchor into pixels, since S.full includes the viewport. For example,
  // with w = 10, a 640-wide viewport and Projection(0,0) = 1, quadScaleX is 320 and sx is 32, so
  // an offset of 1 becomes 32 pixels. Without ScaleWithDistance, offsets are pixels.
  const float rhw = 1.0f / p.W;
  float sx = 1, sy = 1;
  if (Q.ScaleWithDistance) {
    sx = S.quadScaleX * rhw;
    sy = S.quadScaleY * rhw;
  }
  DrawStrip(S, Q.Vertices, p.X * rhw, p.Y * rhw, p.Z * rhw, rhw, sx, sy);
}

// Position is in pixels, Depth is written as z, and rhw is fixed at 0.5. Negative depths are
// skipped here as in the sort, so the unsorted path drops them too.
void TQMRenderingQueue::DrawScreen(TFlushState& S, const TQMScreenItem& Q) {
  ApplySampler(S, Q.LinearFilter != 0, Q.AddressU, Q.AddressV);
  ApplyMode(S, Q.RenderMode);
  SetTextureIfNew(S, DeviceTexture(Q.Texture));
  SetStateIfNew(S, RS_SPECULARENABLE, S.specular, 1);
  SetStateIfNew(S, RS_LIGHTING, S.lighting, 0);
  SetStateIfNew(S, RS_FILLMODE, S.fill, 3);
  SetStateIfNew(S, RS_WRAP0, S.wrap, 0);
  S.afterQuad = true;
  if (Q.Depth < 0) return;
  DrawStrip(S, Q.Vertices, Q.Position.X, Q.Position.Y, Q.Depth, 0.5f, 1, 1);
}

// Without a device, or with nothing queued, the queue is only emptied when Clear asks. Otherwise
// the states below form the baseline that the TFlushState shadows start from.
void TQMRenderingQueue::Flush(bool Sorted, const TMatrix4& ViewProjection, bool Clear) {
  plat::gfx::Device* d = Scene->Dev();
  if (!d || Empty()) {
    if (Clear) ClearItems();
    return;
  }
  TFlushState S;
  S.d = d;
  S.full = MatrixMultiply(ViewProjection, Scene->ViewportMatrix);
  S.quadScaleX = float(Scene->Viewport.Width) * 0.5f * Scene->Projection(0, 0);
  S.quadScaleY = float(Scene->Viewport.Height) * 0.5f * Scene->Projection(1, 1);

  // The state the items rely on.
  d->SetTexture(0, nullptr);
  d->SetRenderState(RS_SPECULARENABLE, 1);
  d->SetRenderState(RS_LIGHTING, 1);
  d->SetRenderState(RS_FILLMODE, 3);
  d->SetRenderState(RS_WRAP0, 0);
  d->SetRenderState(RS_ALPHABLENDENABLE, 0);
  d->SetRenderState(RS_ZENABLE, 1);
  d->SetRenderState(RS_ZWRITEENABLE, 1);
  d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
  d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
  d->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  d->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  // Stage 0 alone: the sprite manager's effect stages (bump offset, the
  // capture added over it) stay on between its passes, often with the scene
  // texture itself bound, and would wash out every mesh and quad drawn here.
  d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
  d->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
  d->SetTexture(1, nullptr);
  d->SetTexture(2, nullptr);

  // Only the SortCount items that took part are drawn. The unsorted path draws all meshes, then
  // all quads, then all screen items.
  if (Sorted) {
    SortWith(ViewProjection);
    const int32_t quadBase = Meshes.Count();
    const int32_t screenBase = quadBase + Quads.Count();
    for (int32_t k = 0; k < SortCount; ++k) {
      const int32_t i = SortIndex[size_t(k)];
      if (i < quadBase)
        DrawMesh(S, Meshes[i]);
      else if (i < screenBase)
        DrawQuad(S, Quads[i - quadBase]);
      else
        DrawScreen(S, Screens[i - screenBase]);
    }
  } else {
    for (int32_t i = 0; i < Meshes.Count(); ++i) DrawMesh(S, Meshes[i]);
    for (int32_t i = 0; i < Quads.Count(); ++i) DrawQuad(S, Quads[i]);
    for (int32_t i = 0; i < Screens.Count(); ++i) DrawScreen(S, Screens[i]);
  }
  // The sampler is put back at the end. Other render states stay as the last item left them.
  if (S.samplerChanged) RestoreSampler(S);
  if (Clear) ClearItems();
}

// ---------------------------------------------------------------------------
// Lights

TQMLight::TQMLight(TBrennox* Device, uint32_t Index) : Device(Device), Index(Index) {
  // Nothing is sent here. The device only sees the light after Apply, Enable or a setter with
  // auto-apply on.
  Light.Type = LIGHT_DIRECTIONAL;
  Light.Diffuse = {1, 1, 1, 1};
  Light.Specular = {0, 0, 0, 0};
  Light.Ambient = {0, 0, 0, 0};
  Light.Direction = {0, 0, 1};
}

// Each setter sends the whole record at once, unless it runs between BeginUpdate and EndUpdate.
void TQMLight::Changed() {
  if (AutoApply) Apply();
}

// Index is the device's light slot. This does nothing while no device is known.
void TQMLight::Apply() {
  if (Device && Device->Device) Device->Device->SetLight(Index, &Light);
}

void TQMLight::SetDiffuse(float R, float G, float B) {
  Light.Diffuse = {R, G, B, 1.0f};
  Changed();
}

void TQMLight::SetSpecular(float R, float G, float B) {
  Light.Specular = {R, G, B, 1.0f};
  Changed();
}

void TQMLight::SetAmbient(float R, float G, float B) {
  Light.Ambient = {R, G, B, 1.0f};
  Changed();
}

void TQMLight::SetDirection(const TVector3& V) {
  // Setting a direction also resets the type, so a light of another type becomes directional.
  Light.Type = LIGHT_DIRECTIONAL;
  Light.Direction = {V.X, V.Y, V.Z};
  Changed();
}

// The record is sent before the switch, so the slot holds this light's values when it turns on.
// Enabled is kept for Restore.
void TQMLight::Enable(bool On) {
  Enabled = On;
  Apply();
  if (Device && Device->Device) Device->Device->LightEnable(Index, On);
}

// This is a flag, not a counter: one EndUpdate turns auto-apply back on however many BeginUpdate
// calls came before.
void TQMLight::BeginUpdate() { AutoApply = false; }

void TQMLight::EndUpdate() {
  AutoApply = true;
  Apply();
}

// Two device events call Restore. The third clears the device pointers of the group and its
// lights, so later calls send nothing and the destructor skips unregistering. Lights take slots
// 0..Count-1, and a Count of 0 or less gives none.
TQMLightGroup::TQMLightGroup(TBrennox* Device, const std::string& Name, int32_t Count) : Device(Device) {
  if (Device)
    ResourceID = Device->RegisterResource(
        this, Name, {}, [this] { Restore(); }, {}, [this] { Restore(); },
        [this] {
          this->Device = nullptr;
          for (auto& l : Lights) l->Device = nullptr;
        });
  for (int32_t i = 0; i < Count; ++i) Lights.push_back(std::make_unique<TQMLight>(Device, uint32_t(i)));
}

TQMLightGroup::~TQMLightGroup() {
  if (Device) Device->UnregisterResource(ResourceID);
}

// Callers must check for null. An out-of-range index logs kQMMsgLightRange and returns nothing.
TQMLight* TQMLightGroup::GetLight(int32_t Index) {
  if (Index < 0 || Index >= Count()) {
    BrennoxLog(kQMMsgLightRange);
    return nullptr;
  }
  return Lights[size_t(Index)].get();
}

// Only enabled lights are sent again. Disabled slots keep whatever the device holds.
void TQMLightGroup::Restore() {
  for (auto& l : Lights)
    if (l->Enabled) l->Enable(true);
}

// ---------------------------------------------------------------------------
// TQMScene

TQMScene::TQMScene(TBrennox* Device, const std::string& Name) : Device(Device) {
  // The scene owns the three queues and deletes them in its destructor. Each queue keeps a pointer
  // back to the scene.
  OpaqueQueue = new TQMRenderingQueue(this);
  TranslucentQueue = new TQMRenderingQueue(this);
  OverlayQueue = new TQMRenderingQueue(this);
  // Two device events call OnReset. The third clears Device, so Dev() returns null and every
  // device call here becomes a no-op.
  if (Device)
    ResourceID = Device->RegisterResource(
        this, Name, {}, [this] { OnReset(); }, {}, [this] { OnReset(); }, [this] { this->Device = nullptr; });
  RenderModes.assign(std::begin(kRenderModes), std::end(kRenderModes));
  // The size comes from the control's client area, else from the back buffer, else this fallback.
  int32_t w = 640, h = 480;
  if (Device && Device->Control) {
    w = Device->Control->ClientWidth();
    h = Device->Control->ClientHeight();
  } else if (Device && Device->BackBufferWidth && Device->BackBufferHeight) {
    w = int32_t(Device->BackBufferWidth);
    h = int32_t(Device->BackBufferHeight);
  }
  SetViewport(0, 0, w, h);
  // The default is a horizontal field of view of pi/2 with aspect height/width. A zero width falls
  // back to 0.75.
  SetProjection(true, 1.5707964f, w > 0 ? float(h) / float(w) : 0.75f, 0.01f, 10000.0f);
  ReadBlendOp();
}

TQMScene::~TQMScene() {
  if (Device) Device->UnregisterResource(ResourceID);
  delete OpaqueQueue;
  delete TranslucentQueue;
  delete OverlayQueue;
}

plat::gfx::Device* TQMScene::Dev() const { return Device ? Device->Device : nullptr; }

const RenderModeEntry& TQMScene::Mode(int32_t RenderMode) const {
  if (RenderMode < 0 || RenderMode >= int32_t(RenderModes.size())) RenderMode = 0;
  return RenderModes[size_t(RenderMode)];
}

// This never picks the overlay queue; AddQuad and AddScreenQuad choose it explicitly.
TQMRenderingQueue* TQMScene::QueueFor(int32_t RenderMode) const {
  return Mode(RenderMode).Translucent ? TranslucentQueue : OpaqueQueue;
}

// The flag is false without a device or when the caps query fails.
void TQMScene::ReadBlendOp() {
  HasBlendOp = false;
  if (plat::gfx::Device* d = Dev()) {
    Caps caps{};
    if (Succeeded(d->GetDeviceCaps(&caps))) HasBlendOp = (caps.PrimitiveMiscCaps & PMISCCAPS_BLENDOP) != 0;
  }
}

void TQMScene::SendViewport() {
  if (plat::gfx::Device* d = Dev()) d->SetViewport(&Viewport);
}

void TQMScene::SendProjection() {
  if (plat::gfx::Device* d = Dev()) {
    const Matrix m = ToDeviceMatrix(Projection);
    d->SetTransform(TS_PROJECTION, &m);
  }
}

// Example: with Fov pi/2 horizontal and aspect 0.75, xs = 1/tan(pi/4) = 1, ys = 1/0.75 ≈ 1.333,
// and VerticalFov = 2·atan(0.75) ≈ 1.287. SphereInFrustum uses both angles.
void TQMScene::SetProjection(bool HorizontalFovGiven, float Fov, float AspectRatio, float Near, float Far) {
  // The scales and the other angle are worked out wide and stored as float.
  float xs, ys;
  if (HorizontalFovGiven) {
    xs = static_cast<float>(1.0L / std::tan(static_cast<long double>(Fov) / 2));
    ys = static_cast<float>(static_cast<long double>(xs) / AspectRatio);
    HorizontalFov = Fov;
    VerticalFov = static_cast<float>(2.0L * std::atan(1.0L / ys));
  } else {
    ys = static_cast<float>(1.0L / std::tan(static_cast<long double>(Fov) / 2));
    xs = static_cast<float>(static_cast<long double>(ys) * AspectRatio);
    VerticalFov = Fov;
    HorizontalFov = static_cast<float>(2.0L * std::atan(1.0L / xs));
  }
  Projection = MatrixPerspective(xs, ys, Near, Far);
  Aspect = AspectRatio;
  NearZ = Near;
  FarZ = Far;
  SendProjection();
}

// The arguments are edges, not a size. The width uses the unclamped Left, so (-10, 0, 630, 480)
// gives X 0 and width 640. Example: (0, 0, 640, 480) gives scale (320, -240) and offset (320,
// 240), which maps (-1, 1) to pixel (0, 0) with y growing downward.
void TQMScene::SetViewport(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  Viewport.X = uint32_t(std::max(Left, 0));
  Viewport.Y = uint32_t(std::max(Top, 0));
  Viewport.Width = uint32_t(std::max(Right - Left, 0));
  Viewport.Height = uint32_t(std::max(Bottom - Top, 0));
  Viewport.MinZ = 0;
  Viewport.MaxZ = 1;
  const float w = float(Viewport.Width), h = float(Viewport.Height);
  ViewportMatrix = MatrixIdentity();
  ViewportMatrix(0, 0) = w / 2;
  ViewportMatrix(1, 1) = -h / 2;
  // Depth 0..1 passes through unchanged.
  ViewportMatrix(2, 2) = Viewport.MaxZ - Viewport.MinZ;
  ViewportMatrix(3, 0) = float(Viewport.X) + w / 2;
  ViewportMatrix(3, 1) = float(Viewport.Y) + h / 2;
  ViewportMatrix(3, 2) = Viewport.MinZ;
  SendViewport();
}

void TQMScene::OnReset() {
  SendViewport();
  SendProjection();
  ReadBlendOp();
}

void TQMScene::Clear(uint32_t Flags, uint32_t Colour, float Depth, uint32_t Stencil) {
  if (plat::gfx::Device* d = Dev()) d->Clear(0, nullptr, Flags, Colour, Depth, Stencil);
}

// A non-positive or NaN radius is culled. The centre moves to view space, then faces the depth
// range [-Radius, Far + Radius] and four side planes from the half angles. With a horizontal half
// angle of pi/4, the first side rejects when 0.707·x + 0.707·z < -Radius.
bool TQMScene::SphereInFrustum(const TMatrix4& World, const TVector3& Centre, float Radius, float Far) const {
  if (!(Radius > 0)) return false;
  const TVector3 c = TransformPoint(Centre, MatrixMultiply(World, View));
  if (c.Z < -Radius || c.Z > Radius + Far) return false;
  const float h = HorizontalFov / 2, v = VerticalFov / 2;
  const float ch = std::cos(h), sh = std::sin(h), cv = std::cos(v), sv = std::sin(v);
  if (c.X * ch + c.Z * sh < -Radius) return false;
  if (-c.X * ch + c.Z * sh < -Radius) return false;
  if (-c.Y * cv + c.Z * sv < -Radius) return false;
  if (c.Y * cv + c.Z * sv < -Radius) return false;
  return true;
}

// Visit has already reset F itself; this resets every descendant.
void TQMScene::ClearDrawn(TQMFrame* F) {
  for (int32_t i = 0; i < F->Children.Count(); ++i) {
    F->Children[i]->Drawn = false;
    ClearDrawn(F->Children[i]);
  }
}

// The callback, when present, overrides HiddenMode and starts from 0. A result of 1 hides the
// whole subtree, 2 hides this frame but still visits its children, and 0 makes the frame a
// candidate.
void TQMScene::Visit(TQMFrame* F, const TMatrix4& ParentWorld) {
  F->Drawn = false;
  F->WorldValid = false;
  int32_t skip = F->HiddenMode;
  if (F->OnVisibility) {
    skip = 0;
    F->OnVisibility(F, this, skip, Device);
  }
  if (skip == 1) {
    // Nothing below is reached either: none of it counts as drawn now.
    ClearDrawn(F);
    return;
  }
  // A frame that returns here keeps WorldValid false and an old stamp, so ProjectQuad rebuilds its
  // chain if a quad refers to it.
  if (F->Children.Empty() && ((!F->Mesh && !F->OnDraw) || skip == 2)) return;

  F->WorldMatrix = MatrixMultiply(F->LocalMatrix, ParentWorld);
  F->ComputeDrawMatrix();
  F->WorldValid = true;
  F->TraversalStamp = FTraversal;

  // Only meshes without a visibility callback are sphere-culled. A frame with a callback is queued
  // as its callback decided, provided it has a mesh or a depth callback. A draw-only frame needs a
  // depth callback.
  if (skip == 0) {
    if (F->Mesh && !F->OnVisibility) {
      // The mesh's sphere as the scale matrix places it; the radius grows
      // with the largest stretch of that matrix, whatever its sign.
      TVector3 centre = F->Mesh->Centre;
      float radius = F->Mesh->Radius;
      if (F->UseScaleMatrix) {
        centre = TransformPoint(centre, F->ScaleMatrix);
        // The largest scale factor keeps the sphere around the scaled mesh.
        radius *= MaxScaleFactor(F->ScaleMatrix);
      }
      if (SphereInFrustum(F->WorldMatrix, centre, radius, FarZ)) {
        QueueFor(F->RenderMode)->AddMesh(F);
        F->Drawn = true;
      }
    } else if ((F->OnDraw || F->OnVisibility) && (F->Mesh || F->OnDepth)) {
      QueueFor(F->RenderMode)->AddMesh(F);
      F->Drawn = true;
    }
  }
  // Children receive this frame's world matrix even when the frame itself was culled.
  for (int32_t i = 0; i < F->Children.Count(); ++i) Visit(F->Children[i], F->WorldMatrix);
}

void TQMScene::RenderFrame(TQMFrame* Frame, bool Flush) {
  CollectFrame(Frame);
  DrawQueues(Flush);
}

bool TQMScene::QueuesEmpty() const {
  return OpaqueQueue->Empty() && TranslucentQueue->Empty() && OverlayQueue->Empty();
}

// The serial rises first, so stamps from earlier passes count as stale. With no camera the view is
// identity. The walk starts from the parent's world, so a subtree sits as it does in the full
// tree.
void TQMScene::CollectFrame(TQMFrame* Frame) {
  ++FTraversal;
  View = Camera ? Camera->GetInverseWorld() : MatrixIdentity();
  plat::gfx::Device* d = Dev();
  if (d) {
    const Matrix v = ToDeviceMatrix(View);
    d->SetTransform(TS_VIEW, &v);
  }
  if (Frame) {
    const auto start = std::chrono::steady_clock::now();
    Visit(Frame, Frame->Parent ? Frame->Parent->GetWorldMatrix() : MatrixIdentity());
    TraversalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

// The opaque queue draws unsorted, the translucent one sorted when SortTranslucent is set, and the
// overlay one last. Flush turns the depth test back on at its start, so the ALWAYS compare is what
// lets overlay items draw over everything. The usual depth states are put back afterwards.
void TQMScene::DrawQueues(bool Flush) {
  plat::gfx::Device* d = Dev();
  const TMatrix4 vp = MatrixMultiply(View, Projection);
  OpaqueQueue->Flush(false, vp, Flush);
  TranslucentQueue->Flush(SortTranslucent, vp, Flush);
  if (d) {
    d->SetRenderState(RS_ZENABLE, 0);
    d->SetRenderState(RS_ZWRITEENABLE, 0);
    d->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
  }
  OverlayQueue->Flush(false, vp, Flush);
  if (d) {
    d->SetRenderState(RS_ZENABLE, 1);
    d->SetRenderState(RS_ZWRITEENABLE, 1);
    d->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    d->SetTexture(0, nullptr);
  }
}

// The item is copied. Overlay overrides the mode's choice of queue, but the mode still sets the
// blending.
void TQMScene::AddQuad(TQMFrame* Frame, const TVector3& Anchor, const TQMQuadVertex Vertices[4], TBXTexture* Texture,
                       int32_t RenderMode, bool ScaleWithDistance, bool LinearFilter, uint32_t AddressU,
                       uint32_t AddressV, bool Overlay) {
  TQMQuadItem q;
  q.Frame = Frame;
  q.Anchor = Vec3ToVec4(Anchor);
  for (int i = 0; i < 4; ++i) q.Vertices[i] = Vertices[i];
  q.Texture = Texture;
  q.RenderMode = RenderMode;
  q.ScaleWithDistance = ScaleWithDistance ? 1 : 0;
  q.LinearFilter = LinearFilter ? 1 : 0;
  q.AddressU = AddressU;
  q.AddressV = AddressV;
  (Overlay ? OverlayQueue : QueueFor(RenderMode))->AddQuad(q);
}

void TQMScene::AddScreenQuad(const TVector2& Position, const TQMQuadVertex Vertices[4], float Depth,
                             TBXTexture* Texture, int32_t RenderMode, bool LinearFilter, uint32_t AddressU,
                             uint32_t AddressV, bool Overlay) {
  TQMScreenItem s;
  for (int i = 0; i < 4; ++i) s.Vertices[i] = Vertices[i];
  s.Position = Position;
  // An overlay item always takes depth 0, so the negative-depth check never drops it. A negative
  // depth elsewhere means the item is never drawn.
  s.Depth = Overlay ? 0.0f : Depth;
  s.Texture = Texture;
  s.RenderMode = RenderMode;
  s.LinearFilter = LinearFilter ? 1 : 0;
  s.AddressU = AddressU;
  s.AddressV = AddressV;
  (Overlay ? OverlayQueue : QueueFor(RenderMode))->AddScreenQuad(s);
}
