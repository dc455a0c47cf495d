// Shared part of both graphics backends: the resource objects with their CPU
// shadows, reference and binding rules, the device's state store, argument
// checks and the lost/reset rules. A backend derives from DeviceBase and
// fills in the Backend* hooks (the null backend works on the CPU shadows, the
// gl backend mirrors resources into GL objects). Private to platform/gfx.
//
// Lifetime rules (as the engine expects of the device):
//  - AddRef/Release count the program's references. A resource with program
//    references also holds one reference on its device, so a device outlives
//    everything the program still holds.
//  - What the device itself keeps bound (textures of stages, the render
//    target, stream and index buffers) is held by an internal count that
//    does not show in RefCount(): releasing a bound texture returns 0, and
//    the texture lives on until it is unbound.
//  - A texture's level surfaces belong to the texture; while the program
//    holds a level surface, the texture stays alive.
//  - The back buffer and the depth surface belong to the device.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gfx/Gfx.h"

namespace plat::gfx::detail {

class DeviceBase;
class TextureImpl;

// Common bookkeeping of every resource object (mixed into each interface).
template <class Iface>
class Res : public Iface {
 public:
  DeviceBase* dev = nullptr;
  uint32_t internal = 0;  // device bindings and living level surfaces
  bool holdsDevice = false;
  bool registered = false;

  // Takes or drops the device reference that a resource the program holds
  // keeps; returns the device to release once the caller is done with this
  // object (it may be deleted first).
  DeviceBase* SyncDeviceHold();

  // Hands a reference to the program (getters).
  void HandOut() {
    this->AddRef();
    Touch();
  }
  void Bind() {
    ++internal;
    Touch();
  }
  void Unbind() {
    if (internal) --internal;
    Touch();
  }
  bool Alive() const { return this->RefCount() > 0 || internal > 0; }
  // For objects owned by a container: they start without program references.
  void StartUnreferenced() { this->SetRefCount(0); }
  // Applies the lifetime rules after a count changed; may delete this.
  virtual void Touch() = 0;

 protected:
  void FinalRelease() override { Touch(); }
};

enum class SurfaceKind { Plain, Level, BackBuffer, DepthStencil };

class SurfaceImpl final : public Res<Surface> {
 public:
  SurfaceKind kind = SurfaceKind::Plain;
  TextureImpl* container = nullptr;  // Level
  uint32_t level = 0;
  SurfaceDesc desc{};
  uint32_t pitch = 0;
  std::vector<uint8_t> data;  // CPU shadow (pitch * height bytes)
  bool locked = false;
  bool lockReadOnly = false;
  Rect lockRect{};
  bool lockable = true;    // back buffer: PresentParameters::Flags & 1
  bool wasAlive = false;   // Level: whether it holds its container
  bool orphan = false;     // implicit surface whose device is gone
  // Backend data.
  uint32_t glTex = 0;       // Plain / BackBuffer: own GL texture; DepthStencil: renderbuffer
  bool gpuDirty = false;    // Plain: shadow newer than the GL copy
  // Level: the backend let the shadow go once the device held all of it
  // (a lock reads it back); a backend without a copy of its own never does.
  // A texture read back twice is one that is edited: it keeps its shadow
  // (its first two locks are usually its clear and its picture).
  bool shadowOnDevice = false;
  uint8_t readBacks = 0;
  bool keepShadow = false;

  HRESULT GetDesc(SurfaceDesc* d) override;
  HRESULT LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;
  void Touch() override;

  void Allocate(uint32_t w, uint32_t h, Format f);  // sets the size (the shadow is made on first use)
  void EnsureShadow();
  uint32_t Width() const { return desc.Width; }
  uint32_t Height() const { return desc.Height; }
  bool IsRenderTarget() const;
  ~SurfaceImpl() override;
};

class TextureImpl final : public Res<Texture> {
 public:
  uint32_t width = 0, height = 0;
  uint32_t usage = 0;
  Format format = FMT_UNKNOWN;
  Pool pool = POOL_MANAGED;
  std::vector<SurfaceImpl*> levels;  // owned
  uint32_t bytes = 0;                // memory counted against the texture budget
  // Backend data.
  uint32_t glTex = 0;

  uint32_t GetLevelCount() override { return uint32_t(levels.size()); }
  HRESULT GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
  HRESULT GetSurfaceLevel(uint32_t level, Surface** surface) override;
  HRESULT LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
  HRESULT UnlockRect(uint32_t level) override;
  void Touch() override;
  ~TextureImpl() override;
};

struct BufferCore {
  std::vector<uint8_t> data;
  uint32_t usage = 0;
  Pool pool = POOL_DEFAULT;
  uint32_t lockCount = 0;
  uint32_t dirtyBegin = UINT32_MAX, dirtyEnd = 0;  // bytes written under the open locks
  // Index buffers: largest index (cached; recomputed when written).
  bool maxValid = false;
  uint32_t maxIndex = 0;
  uint32_t glBuf = 0;
};

template <class Iface>
class BufferImpl final : public Res<Iface> {
 public:
  BufferCore core;
  BufferDesc desc{};

  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(BufferDesc* d) override {
    if (!d) return D3DERR_INVALIDCALL;
    *d = desc;
    return D3D_OK;
  }
  void Touch() override;
  ~BufferImpl() override;
};
using VertexBufferImpl = BufferImpl<VertexBuffer>;
using IndexBufferImpl = BufferImpl<IndexBuffer>;

constexpr int kStages = 8;    // stages whose states are stored (three are honoured)
constexpr int kSamplers = 16;
constexpr int kLights = 8;

// Everything the fixed-function pipeline reads, as the program set it.
struct DeviceState {
  std::array<uint32_t, RS_MAX_> rs{};
  std::array<std::array<uint32_t, SAMP_MAX_>, kSamplers> samp{};
  std::array<std::array<uint32_t, TSS_MAX_>, kStages> tss{};
  Matrix world{}, view{}, proj{};
  std::array<Matrix, 8> texTransform{};
  std::array<Light, kLights> lights{};
  std::array<bool, kLights> lightSet{};
  std::array<bool, kLights> lightOn{};
  Material material{};
  Viewport viewport{};
  Rect scissor{};
  uint32_t fvf = 0;
};

// Dirty bits for the backends.
enum : uint32_t {
  kDirtyRS = 1,
  kDirtySampler = 2,
  kDirtyTSS = 4,
  kDirtyTransform = 8,
  kDirtyLight = 16,
  kDirtyMaterial = 32,
  kDirtyViewport = 64,
  kDirtyTexture = 128,
  kDirtyTarget = 256,
  kDirtyStream = 512,
  kDirtyConstants = 1024,  // a render or stage state that feeds shader constants (fog, ambient, factor, bump matrix)
  kDirtyAll = 0xFFFFFFFF,
};

class Direct3DBase;

class DeviceBase : public Device {
 public:
  DeviceBase(Direct3DBase* d3d, DevType type, const PresentParameters& pp, app::Window* window, bool nullBackend);

  // --- Device interface (common rules; backends hook below) ---
  HRESULT TestCooperativeLevel() override;
  HRESULT Reset(PresentParameters* params) override;
  HRESULT Present() override;
  HRESULT GetDeviceCaps(Caps* caps) override;
  uint32_t GetAvailableTextureMem() override;
  HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** surface) override;
  HRESULT GetDepthStencilSurface(Surface** surface) override;
  HRESULT GetRenderTarget(uint32_t index, Surface** surface) override;
  HRESULT SetRenderTarget(uint32_t index, Surface* surface) override;
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                        Texture** texture) override;
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                             VertexBuffer** buffer) override;
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                            IndexBuffer** buffer) override;
  HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                      Surface** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                uint32_t stencil) override;
  HRESULT SetViewport(const Viewport* viewport) override;
  HRESULT GetViewport(Viewport* viewport) override;
  HRESULT SetScissorRect(const Rect* rect) override;
  HRESULT GetScissorRect(Rect* rect) override;
  HRESULT SetRenderState(RenderState state, uint32_t value) override;
  HRESULT GetRenderState(RenderState state, uint32_t* value) override;
  HRESULT SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) override;
  HRESULT GetSamplerState(uint32_t sampler, SamplerState type, uint32_t* value) override;
  HRESULT SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) override;
  HRESULT SetTexture(uint32_t stage, Texture* texture) override;
  HRESULT SetTransform(TransformType type, const Matrix* matrix) override;
  HRESULT GetTransform(TransformType type, Matrix* matrix) override;
  HRESULT SetLight(uint32_t index, const Light* light) override;
  HRESULT LightEnable(uint32_t index, bool enable) override;
  HRESULT SetMaterial(const Material* material) override;
  HRESULT SetFVF(uint32_t fvf) override;
  HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  HRESULT SetIndices(IndexBuffer* buffer) override;
  HRESULT DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
  HRESULT DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex, uint32_t numVertices,
                               uint32_t startIndex, uint32_t primitiveCount) override;
  HRESULT DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) override;
  HRESULT StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect,
                      TexFilter filter) override;
  HRESULT GetRenderTargetData(Surface* renderTarget, Surface* destSurface) override;

  // --- used by the resource objects ---
  void Register(TextureImpl* r);
  void Register(SurfaceImpl* r);
  void Register(VertexBufferImpl* r);
  void Register(IndexBufferImpl* r);
  void Unregister(TextureImpl* r);
  void Unregister(SurfaceImpl* r);
  void Unregister(VertexBufferImpl* r);
  void Unregister(IndexBufferImpl* r);
  template <class T>
  void Track(std::vector<T*>& list, T* r);
  template <class T>
  void Untrack(std::vector<T*>& list, T* r);
  virtual bool BackendLockFails() { return false; }
  // Surface content kept on the GPU is copied into the shadow (lockable back
  // buffer, lockable depth).
  virtual void BackendReadSurface(SurfaceImpl* s) {}
  virtual void BackendSurfaceUnlocked(SurfaceImpl* s, const Rect& dirty) {}
  virtual void BackendBufferUnlocked(BufferCore* b, uint32_t begin, uint32_t end) {}
  virtual void BackendDestroyTexture(TextureImpl* t) {}
  virtual void BackendDestroySurface(SurfaceImpl* s) {}
  virtual void BackendDestroyBuffer(BufferCore* b) {}

  const PresentParameters& Params() const { return pp_; }
  const DeviceState& State() const { return st_; }
  app::Window* DeviceWindow() const { return window_; }
  // Draw calls accepted since the device was made.
  uint64_t DrawCalls() const { return drawCalls_; }

 protected:
  ~DeviceBase() override;
  // Called by the backend's creation path once the backend is ready.
  HRESULT InitImplicit();
  void TearDown();  // unbinds everything, frees the implicit surfaces
  void Rec(const char* name, std::initializer_list<uint64_t> args);
  NullCall* RecCall(const char* name, std::initializer_list<uint64_t> args);

  // --- backend hooks ---
  virtual HRESULT BackendCreateTexture(TextureImpl* t) { return D3D_OK; }
  virtual HRESULT BackendCreateSurface(SurfaceImpl* s) { return D3D_OK; }  // Plain / implicit
  template <class Impl, class Iface>
  HRESULT MakeBuffer(const BufferDesc& desc, bool index, Iface** out);
  virtual HRESULT BackendCreateBuffer(BufferCore* b, bool index) { return D3D_OK; }
  virtual HRESULT BackendClear(SurfaceImpl* target, SurfaceImpl* depth, const std::vector<Rect>& rects,
                               uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
  virtual HRESULT BackendStretchRect(SurfaceImpl* src, const Rect& sr, SurfaceImpl* dst, const Rect& dr,
                                     TexFilter filter) = 0;
  virtual HRESULT BackendGetRenderTargetData(SurfaceImpl* rt, SurfaceImpl* dst) = 0;
  struct DrawCall {
    PrimitiveType type;
    uint32_t primCount;
    uint32_t vertexCount;   // vertices (non-indexed) or indices (indexed)
    // Non-indexed from a buffer / indexed:
    VertexBufferImpl* vb = nullptr;
    uint32_t vbOffset = 0;  // stream offset in bytes
    uint32_t first = 0;     // first vertex after the stream offset (non-indexed)
    uint32_t stride = 0;
    IndexBufferImpl* ib = nullptr;
    uint32_t startIndex = 0;
    int32_t baseVertex = 0;
    uint32_t minIndex = 0, numVertices = 0;
    // User pointer:
    const void* up = nullptr;
  };
  virtual HRESULT BackendDraw(const DrawCall& dc) = 0;
  virtual HRESULT BackendPresent() = 0;
  // Re-makes the implicit surfaces for new present parameters (sizes already set).
  virtual HRESULT BackendApplyPresent(const PresentParameters& pp) = 0;
  virtual HRESULT BackendCooperativeLevel() { return D3D_OK; }
  // Scripted creation failures (null backend).
  virtual HRESULT BackendCreateFailure(bool texture) { return D3D_OK; }
  virtual HRESULT BackendBeforeReset() { return D3D_OK; }
  virtual void BackendAfterReset() {}

  void SetDefaults();
  void UnbindAll();
  bool DefaultPoolHeld() const;
  SurfaceImpl* CurrentTarget() const { return rt_; }
  SurfaceImpl* DepthSurface() const { return depth_; }
  SurfaceImpl* BackBufferSurface() const { return back_; }
  TextureImpl* StageTexture(int stage) const { return tex_[stage]; }
  VertexBufferImpl* StreamBuffer() const { return vb_; }
  uint32_t StreamOffset() const { return vbOffset_; }
  uint32_t StreamStride() const { return vbStride_; }
  IndexBufferImpl* IndexSource() const { return ib_; }
  bool InScene() const { return inScene_; }
  Caps DeviceCaps() const;
  void ResizeImplicit(const PresentParameters& pp);

  Direct3DBase* d3d_;
  app::Window* window_;
  PresentParameters pp_;
  DeviceState st_;
  uint32_t dirty_ = kDirtyAll;
  bool recording_;
  bool tornDown_ = false;

 private:
  uint64_t drawCalls_ = 0;
  HRESULT CheckDraw(PrimitiveType type, uint32_t primitiveCount, uint32_t& vertexCount);
  void BindTexture(int stage, TextureImpl* t);
  void BindTarget(SurfaceImpl* s);
  template <class T>
  static void Rebind(T*& slot, T* v);

  SurfaceImpl* back_ = nullptr;
  SurfaceImpl* depth_ = nullptr;
  SurfaceImpl* rt_ = nullptr;
  std::array<TextureImpl*, kStages> tex_{};
  VertexBufferImpl* vb_ = nullptr;
  uint32_t vbOffset_ = 0, vbStride_ = 0;
  IndexBufferImpl* ib_ = nullptr;
  bool inScene_ = false;
  // Live resources of this device.
  std::vector<TextureImpl*> textures_;
  std::vector<SurfaceImpl*> plains_;
  std::vector<VertexBufferImpl*> vbs_;
  std::vector<IndexBufferImpl*> ibs_;
  DevType devType_ = DEVTYPE_HAL;
  friend class SurfaceImpl;
  friend class TextureImpl;
  template <class>
  friend class BufferImpl;
};

// The factory side shared by both backends.
class Direct3DBase : public Direct3D {
 public:
  explicit Direct3DBase(Backend b) : backend_(b) {}
  Backend GetBackend() const { return backend_; }

  // Adapter description, supplied by the backend.
  virtual std::vector<DisplayMode> AllModes() = 0;
  virtual DisplayMode Desktop() = 0;
  virtual Caps AdapterCaps() = 0;
  virtual bool HardwareAvailable() = 0;
  virtual bool TextureFormatOk(Format f, uint32_t usage) = 0;
  virtual bool DepthFormatOk(Format f) = 0;
  virtual uint32_t TextureMemory() = 0;

  uint32_t GetAdapterCount() override { return 1; }
  uint32_t GetAdapterModeCount(uint32_t adapter, Format format) override;
  HRESULT EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode, DisplayMode* out) override;
  HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override;
  HRESULT GetDeviceCaps(uint32_t adapter, DevType type, Caps* caps) override;
  HRESULT CheckDeviceFormat(uint32_t adapter, DevType type, Format adapterFormat, uint32_t usage, ResourceType rtype,
                            Format checkFormat) override;
  HRESULT CheckDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFormat, Format renderTargetFormat,
                                 Format depthStencilFormat) override;

  // Checks and completes present parameters (back-buffer size and format,
  // count, full-screen mode, depth format). INVALIDCALL when unusable.
  HRESULT CompletePresent(PresentParameters& pp, app::Window* focus);

 protected:
  Backend backend_;
};

// Vertex counts of a primitive count.
uint32_t VertexCount(PrimitiveType type, uint32_t primitiveCount);
bool IsTransformed(uint32_t fvf);
// Number of texture-coordinate sets of a vertex format.
uint32_t TexCoordCount(uint32_t fvf);

// Helpers for backends working on CPU shadows.
void CpuFill(SurfaceImpl* s, const Rect& r, uint32_t argb);
void CpuFillDepth(SurfaceImpl* s, const Rect& r, float z, uint8_t stencil, bool depth, bool stencilToo);
void CpuStretch(SurfaceImpl* src, const Rect& sr, SurfaceImpl* dst, const Rect& dr, TexFilter filter);

}  // namespace plat::gfx::detail
