// The null backend: no GPU. Every resource lives in its CPU shadow; clears,
// stretch copies and read-backs work on the shadows (draws are recorded, not
// rasterised). What the "hardware" reports and which calls fail is scripted
// through NullControl.
#include <algorithm>
#include <cstring>

#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxPixels.h"

namespace plat::gfx::detail {

namespace {

// A linear search, since the scripted format lists are short.
bool Contains(const std::vector<Format>& v, Format f) { return std::find(v.begin(), v.end(), f) != v.end(); }

class NullDevice final : public DeviceBase {
 public:
  NullDevice(Direct3DBase* d3d, DevType type, const PresentParameters& pp, app::Window* w)
      : DeviceBase(d3d, type, pp, w, true) {}
  ~NullDevice() override { TearDown(); }

  HRESULT Init() { return InitImplicit(); }

  // Each positive failLock count fails one lock and is used up; once it reaches zero, locks
  // succeed again.
  bool BackendLockFails() override {
    if (Null().failLock > 0) {
      --Null().failLock;
      return true;
    }
    return false;
  }

 protected:
  HRESULT BackendCreateFailure(bool texture) override {
    // Textures and buffers have separate counters, so each kind's failures can be scripted on
    // their own.
    int& n = texture ? Null().failCreateTexture : Null().failCreateBuffer;
    if (n > 0) {
      --n;
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
  }

  HRESULT BackendClear(SurfaceImpl* target, SurfaceImpl* depth, const std::vector<Rect>& rects, uint32_t flags,
                       uint32_t color, float z, uint32_t stencil) override {
    // With pixel work off, clears succeed without touching any shadow.
    if (!Null().pixelWork) return D3D_OK;
    for (const Rect& r : rects) {
      if (flags & CLEAR_TARGET) CpuFill(target, r, color);
      if (depth && (flags & (CLEAR_ZBUFFER | CLEAR_STENCIL))) {
        Rect d = r;
        // The depth surface may be smaller than the target, so the rectangle is clipped to its
        // size. For example, right 800 against a 640-wide depth becomes 640, and a rectangle left
        // empty is skipped.
        d.right = std::min<int32_t>(d.right, int32_t(depth->Width()));
        d.bottom = std::min<int32_t>(d.bottom, int32_t(depth->Height()));
        if (d.left < d.right && d.top < d.bottom)
          CpuFillDepth(depth, d, z, uint8_t(stencil), (flags & CLEAR_ZBUFFER) != 0, (flags & CLEAR_STENCIL) != 0);
      }
    }
    return D3D_OK;
  }

  HRESULT BackendStretchRect(SurfaceImpl* src, const Rect& sr, SurfaceImpl* dst, const Rect& dr,
                             TexFilter filter) override {
    if (Null().pixelWork) CpuStretch(src, sr, dst, dr, filter);
    return D3D_OK;
  }

  HRESULT BackendGetRenderTargetData(SurfaceImpl* rt, SurfaceImpl* dst) override {
    rt->EnsureShadow();
    dst->EnsureShadow();
    // Copies raw bytes, as many as the shorter shadow holds, with no format conversion;
    // EnsureShadow first guarantees both buffers exist.
    std::memcpy(dst->data.data(), rt->data.data(), std::min(dst->data.size(), rt->data.size()));
    return D3D_OK;
  }

  HRESULT BackendDraw(const DrawCall&) override { return D3D_OK; }
  HRESULT BackendPresent() override { return D3D_OK; }
  HRESULT BackendApplyPresent(const PresentParameters&) override { return D3D_OK; }
  HRESULT BackendCooperativeLevel() override { return Null().cooperativeLevel; }
  HRESULT BackendBeforeReset() override {
    // A scripted reset failure is used up one call at a time. A lost cooperative level keeps
    // resets failing until the script changes it.
    if (Null().failReset > 0) {
      --Null().failReset;
      return D3DERR_DEVICELOST;
    }
    if (Null().cooperativeLevel == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    return D3D_OK;
  }
  void BackendAfterReset() override {
    // Only the not-reset state clears after a reset; a lost state remains.
    if (Null().cooperativeLevel == D3DERR_DEVICENOTRESET) Null().cooperativeLevel = D3D_OK;
  }
};

class NullDirect3D final : public Direct3DBase {
 public:
  NullDirect3D() : Direct3DBase(Backend::Null) {}

  std::vector<DisplayMode> AllModes() override { return Null().modes; }
  DisplayMode Desktop() override { return Null().desktop; }
  Caps AdapterCaps() override { return Null().caps; }
  bool HardwareAvailable() override { return Null().hardwareAvailable; }
  bool TextureFormatOk(Format f, uint32_t) override { return Contains(Null().textureFormats, f); }
  bool DepthFormatOk(Format f) override { return Contains(Null().depthFormats, f); }
  uint32_t TextureMemory() override { return Null().availableTextureMem; }

  HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* id) override {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    *id = AdapterIdentifier{"null", "Null graphics device", 0, 0, 0, 0};
    return D3D_OK;
  }

  HRESULT CreateDevice(uint32_t adapter, DevType type, app::Window* focusWindow, uint32_t behaviourFlags,
                       PresentParameters* params, Device** device) override {
    // The call is recorded before any validation, so rejected calls appear in the log too.
    if (Null().recordCalls) {
      NullCall c{"CreateDevice", {adapter, type, behaviourFlags}, {}};
      if (params)
        c.args.insert(c.args.end(), {params->BackBufferWidth, params->BackBufferHeight, params->BackBufferFormat,
                                     params->Windowed ? 1u : 0u, params->EnableAutoDepthStencil ? 1u : 0u,
                                     params->AutoDepthStencilFormat, params->FullScreenRefreshRateInHz,
                                     params->PresentationInterval});
      Null().calls.push_back(std::move(c));
    }
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // Only adapter 0 with a HAL or REF type is accepted; REF works even when no hardware is
    // scripted.
    if (adapter != 0 || (type != DEVTYPE_HAL && type != DEVTYPE_REF)) return D3DERR_INVALIDCALL;
    if (Null().failCreateDevice > 0) {
      --Null().failCreateDevice;
      return D3DERR_NOTAVAILABLE;
    }
    if (type == DEVTYPE_HAL && !HardwareAvailable()) return D3DERR_NOTAVAILABLE;
    // The caller's parameters are completed on a copy and written back only once the device has
    // initialised.
    PresentParameters p = *params;
    HRESULT h = CompletePresent(p, focusWindow);
    if (Failed(h)) return h;
    auto* dev = new NullDevice(this, type, p, p.DeviceWindow ? p.DeviceWindow : focusWindow);
    h = dev->Init();
    if (Failed(h)) {
      // A device whose init failed is released here and never handed out.
      dev->Release();
      return h;
    }
    *params = p;
    *device = dev;
    return D3D_OK;
  }
};

}  // namespace

Direct3D* CreateNullDirect3D() {
  // A scripted failure makes creation return null instead of an object.
  if (Null().failCreateDirect3D) return nullptr;
  return new NullDirect3D();
}

}  // namespace plat::gfx::detail
