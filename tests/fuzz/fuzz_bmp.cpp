// The BMP reader on arbitrary bytes: straight into locked memory of a few
// formats and through a texture of the null graphics backend (load, then
// write the content back out).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Stream.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "platform/gfx/Gfx.h"

namespace {

TBrennox* Device() {
  static TBrennox* device = [] {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::gfx::Null().recordCalls = false;
    // Keeps the textures that headers ask for small.
    plat::gfx::Null().caps.MaxTextureWidth = plat::gfx::Null().caps.MaxTextureHeight = 256;
    auto* d = new TBrennox(nullptr);
    d->DebugOption = {};  // neither log nor halt
    d->Loaded();
    return d;
  }();
  return device;
}

void IntoMemory(const uint8_t* data, size_t size, plat::gfx::Format format, int w, int h) {
  const int bpp = GetFormatBitsPerPixel(format) / 8;
  const int pitch = w * bpp + 4;
  std::vector<uint8_t> bits(size_t(pitch) * size_t(h));
  plat::gfx::LockedRect locked{pitch, bits.data()};
  plat::gfx::Rect rect{0, 0, w, h};
  plat::gfx::SurfaceDesc desc{};
  desc.Format = format;
  desc.Width = uint32_t(w);
  desc.Height = uint32_t(h);
  TMemoryStream s(std::vector<uint8_t>(data, data + size));
  LoadBMP(locked, rect, desc, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IntoMemory(data, size, plat::gfx::FMT_A8R8G8B8, 17, 9);
  IntoMemory(data, size, plat::gfx::FMT_R5G6B5, 5, 40);
  IntoMemory(data, size, plat::gfx::FMT_P8, 3, 3);
  IntoMemory(data, size, plat::gfx::FMT_R8G8B8, 8, 8);

  TBXTexture texture(Device(), FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 0);
  TMemoryStream s(std::vector<uint8_t>(data, data + size));
  texture.LoadFromStream(s);
  TMemoryStream out;
  texture.SaveToStream(out);
  return 0;
}
