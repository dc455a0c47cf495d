/*
 * Holds the backend-independent parts of the graphics layer: vertex sizes from FVF bits, the
 * default capabilities, backend choice and the factory that hands off to the null or GL creator,
 * the null backend's single control block, and a back-buffer read-back built only from Device
 * calls so it works on either backend.
 */
#include "platform/gfx/Gfx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/GfxPixels.h"

namespace plat::gfx {

uint32_t FvfStride(uint32_t fvf) {
  uint32_t n = 0;
  // Bits 1 to 3 pick the position layout; for example XYZ | DIFFUSE | TEX1 (0x142) gives 12 + 4 +
  // 8 = 24 bytes.
  switch (fvf & 0xE) {
    case FVF_XYZ:
      n += 12;
      break;
    case FVF_XYZRHW:
      n += 16;
      break;
    case 0x6:  // position with 1..5 blend weights
    case 0x8:
    case 0xA:
    case 0xC:
    case 0xE:
      // 0x6 gives 12 + 4 * 1 = 16 bytes and 0xE gives 12 + 4 * 5 = 32; XYZRHW (0x4) is handled
      // above.
      n += 12 + 4 * (((fvf & 0xE) - 0x4) / 2);
      break;
    default:
      break;
  }
  if (fvf & FVF_NORMAL) n += 12;
  if (fvf & 0x20) n += 4;  // point size
  if (fvf & FVF_DIFFUSE) n += 4;
  if (fvf & FVF_SPECULAR) n += 4;
  // The texcoord count is capped at 8; each set's two-bit size code starts at bit 16, and code 0
  // means two floats.
  const uint32_t sets = std::min<uint32_t>((fvf >> 8) & 0xF, 8);
  for (uint32_t i = 0; i < sets; ++i) {
    static const uint32_t kSize[4] = {8, 12, 16, 4};  // 2, 3, 4 or 1 floats
    n += kSize[(fvf >> (16 + 2 * i)) & 3];
  }
  return n;
}

Caps DefaultCaps() {
  Caps c{};
  c.DeviceType = DEVTYPE_HAL;
  c.DevCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
  c.TextureCaps = 0;
  c.PrimitiveMiscCaps = PMISCCAPS_BLENDOP | PMISCCAPS_SEPARATEALPHABLEND;
  c.MaxTextureWidth = c.MaxTextureHeight = 8192;
  c.MaxPrimitiveCount = 0xFFFFF;
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxTextureBlendStages = kMaxTextureStages;
  c.MaxSimultaneousTextures = kMaxTextureStages;
  c.MaxActiveLights = 4;
  c.TextureOpCaps = TEXOPCAPS_DISABLE | TEXOPCAPS_SELECTARG1 | TEXOPCAPS_SELECTARG2 | TEXOPCAPS_MODULATE |
                    TEXOPCAPS_MODULATE2X | TEXOPCAPS_MODULATE4X | TEXOPCAPS_ADD | TEXOPCAPS_ADDSIGNED |
                    TEXOPCAPS_ADDSIGNED2X | TEXOPCAPS_SUBTRACT | TEXOPCAPS_ADDSMOOTH | TEXOPCAPS_BLENDDIFFUSEALPHA |
                    TEXOPCAPS_BLENDTEXTUREALPHA | TEXOPCAPS_BLENDFACTORALPHA | TEXOPCAPS_BLENDCURRENTALPHA |
                    TEXOPCAPS_BUMPENVMAP | TEXOPCAPS_BUMPENVMAPLUMINANCE | TEXOPCAPS_DOTPRODUCT3;
  return c;
}

namespace {
std::optional<Backend> g_backend;
}

void SetBackend(Backend backend) { g_backend = backend; }

Backend CurrentBackend() {
  // An explicit SetBackend wins; otherwise the variable is read again on every call, and any value
  // other than "null" means Gl.
  if (g_backend) return *g_backend;
  const char* v = std::getenv("VL_GFX");
  if (v && std::strcmp(v, "null") == 0) return Backend::Null;
  return Backend::Gl;
}

Direct3D* Direct3DCreate9(uint32_t sdkVersion) {
  (void)sdkVersion;
  // sdkVersion plays no part in the choice.
  if (CurrentBackend() == Backend::Null) return detail::CreateNullDirect3D();
  return detail::CreateGlDirect3D();
}

NullControl& Null() {
  static NullControl control;
  return control;
}

void ResetNullControl() {
  // Objects still alive keep counting themselves; the counters follow them.
  NullControl& n = Null();
  int devices = n.liveDevices, resources = n.liveResources;
  // Every scripted setting and the call log go back to their defaults.
  n = NullControl{};
  n.liveDevices = devices;
  n.liveResources = resources;
}

bool ReadBackBuffer(Device* device, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
  pixels.clear();
  width = height = 0;
  if (!device) return false;
  // The read-back is not part of what the program asked of the device.
  NullControl& n = Null();
  // The flag is restored on every path, so later calls are logged as before.
  const bool record = n.recordCalls;
  n.recordCalls = false;
  bool ok = false;
  Surface* back = nullptr;
  Surface* copy = nullptr;
  SurfaceDesc d{};
  // The back buffer is copied into a system-memory surface of the same size and format, which is
  // then locked to read the pixels.
  if (Succeeded(device->GetBackBuffer(0, 0, &back)) && Succeeded(back->GetDesc(&d)) &&
      Succeeded(device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, POOL_SYSTEMMEM, &copy)) &&
      Succeeded(device->GetRenderTargetData(back, copy))) {
    LockedRect lr{};
    if (Succeeded(copy->LockRect(&lr, nullptr, LOCK_READONLY))) {
      pixels.resize(size_t(d.Width) * d.Height);
      for (uint32_t y = 0; y < d.Height; ++y)
        px::RowToArgb(d.Format, static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                      &pixels[size_t(y) * d.Width], d.Width);
      copy->UnlockRect();
      width = d.Width;
      height = d.Height;
      ok = true;
    }
  }
  // Both surfaces are released whether or not the copy succeeded; on failure pixels stays empty
  // and both sizes stay 0.
  if (copy) copy->Release();
  if (back) back->Release();
  n.recordCalls = record;
  return ok;
}

}  // namespace plat::gfx
