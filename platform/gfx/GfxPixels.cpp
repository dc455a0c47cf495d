/*
 * Describes the device's pixel formats (size, depth, stencil, alpha, signedness, texture and
 * render-target use) and converts pixels between each format's little-endian bytes and 32-bit ARGB
 * words, and depth values to and from depth-format pixels. ToArgb and FromArgb are the core: Load
 * and Store move BytesPerPixel bytes, and each format's case widens narrow fields by bit
 * replication or narrows them by dropping low bits. The row functions call them once per pixel,
 * except for the two 32-bit ARGB formats, which are copied. A format of size 0 converts to 0 and
 * writes nothing.
 */
#include "platform/gfx/GfxPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::gfx::px {

// The size drives Load and Store everywhere below, so a format that returns 0 here is read as 0
// and never written by the conversions.
uint32_t BytesPerPixel(Format f) {
  switch (f) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
      return 4;
    case FMT_R8G8B8:
      return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
    case FMT_A8L8:
    case FMT_V8U8:
    case FMT_L6V5U5:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_D16:
      return 2;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_L8:
    case FMT_A4L4:
      return 1;
    default:
      return 0;
  }
}

// Exactly the formats that PackDepth and UnpackDepth handle; every other format falls to their
// default cases.
bool IsDepthFormat(Format f) {
  switch (f) {
    case FMT_D16_LOCKABLE:
    case FMT_D32:
    case FMT_D15S1:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_D16:
      return true;
    default:
      return false;
  }
}

// D16, D24X8 and D32 have depth only, so this is false for them.
bool HasStencil(Format f) { return f == FMT_D15S1 || f == FMT_D24S8 || f == FMT_D24X4S4; }

bool IsOpaqueFormat(Format f) {
  switch (f) {
    case FMT_R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_X4R4G4B4:
    case FMT_R3G3B2:
    case FMT_L8:
    case FMT_V8U8:
    case FMT_L6V5U5:
    case FMT_X8L8V8U8:
    case FMT_V16U16:
      return true;
    default:
      return false;
  }
}

bool IsSignedFormat(Format f) {
  return f == FMT_V8U8 || f == FMT_Q8W8V8U8 || f == FMT_X8L8V8U8 || f == FMT_L6V5U5 || f == FMT_V16U16;
}

// Any sized format that is not a depth format, including the signed bump formats.
bool IsTextureFormat(Format f) { return BytesPerPixel(f) != 0 && !IsDepthFormat(f); }

// Only 16- and 32-bit RGB layouts with or without alpha; luminance, alpha-only, 8-bit and bump
// formats are refused as targets.
bool IsRenderTargetFormat(Format f) {
  switch (f) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
      return true;
    default:
      return false;
  }
}

namespace {

// Widens an n-bit field by bit replication, as texture units do.
inline uint32_t Widen(uint32_t v, int bits) {
  // Copies the field's top bits into the new low bits so that 0 stays 0 and the field's maximum
  // becomes 255: a 5-bit 31 gives 248|7 = 255, a 5-bit 16 gives 132, a 3-bit 7 gives 224|28|3 =
  // 255. Widths above 6 keep only the low byte.
  switch (bits) {
    case 1:
      return v ? 255 : 0;
    case 2:
      return v * 0x55;
    case 3:
      return (v << 5) | (v << 2) | (v >> 1);
    case 4:
      return v * 0x11;
    case 5:
      return (v << 3) | (v >> 2);
    case 6:
      return (v << 2) | (v >> 4);
    default:
      return v & 255;
  }
}
// Packs four 8-bit channels into one word with alpha in the top byte; callers must pass values
// below 256 or they spill into the next channel.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
// Signed 8-bit component stored biased by 128 (0x80 is zero).
inline uint32_t Bias8(uint32_t v) { return (v ^ 0x80) & 0xFF; }
// Signed n-bit field (two's complement) to a biased 8-bit value.
inline uint32_t BiasN(uint32_t v, int bits) {
  // Shifting the field to the top and back with an arithmetic shift sign-extends it: for 5 bits,
  // 0x1F becomes -1 and 0x10 becomes -16.
  int32_t s = int32_t(v << (32 - bits)) >> (32 - bits);  // sign-extend
  int32_t max = (1 << (bits - 1)) - 1;
  // The most negative value is clamped to -max so that both signs scale symmetrically to ±127:
  // with 5 bits, -1 gives lround(-127/15) = -8, stored as 120, and -16 is clamped to -15, giving
  // -127, stored as 1.
  int32_t scaled = int32_t(std::lround(double(std::max(s, -max)) * 127.0 / max));
  return uint32_t(scaled + 128) & 0xFF;
}
inline uint32_t UnbiasN(uint32_t biased, int bits) {
  // Undoes the 128 bias, clamping -128 to -127, then scales ±127 to the field's ±max and masks to
  // the field width as two's complement: biased 0 gives -15, stored in 5 bits as 0x11.
  int32_t s = int32_t(biased & 0xFF) - 128;
  int32_t max = (1 << (bits - 1)) - 1;
  int32_t v = int32_t(std::lround(double(std::max(s, -127)) * max / 127.0));
  return uint32_t(v) & ((1u << bits) - 1);
}

// The first byte is the least significant, so the pixel bytes read the same on any host.
inline uint32_t Load(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline void Store(uint8_t* p, uint32_t n, uint32_t v) {
  for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Channels missing from a format read as 0, except alpha, which reads 255 when the format has
// none.
uint32_t ToArgb(Format f, const uint8_t* p) {
  uint32_t v = Load(p, BytesPerPixel(f));
  switch (f) {
    case FMT_A8R8G8B8:
      return v;
    case FMT_X8R8G8B8:
    case FMT_R8G8B8:
      return v | 0xFF000000u;
    case FMT_R5G6B5:
      return Argb(255, Widen((v >> 11) & 31, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
    case FMT_X1R5G5B5:
      return Argb(255, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    case FMT_A1R5G5B5:
      return Argb(Widen(v >> 15, 1), Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    case FMT_A4R4G4B4:
      return Argb(Widen((v >> 12) & 15, 4), Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
    case FMT_X4R4G4B4:
      return Argb(255, Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
    case FMT_R3G3B2:
      return Argb(255, Widen((v >> 5) & 7, 3), Widen((v >> 2) & 7, 3), Widen(v & 3, 2));
    case FMT_A8R3G3B2:
      return Argb(v >> 8, Widen((v >> 5) & 7, 3), Widen((v >> 2) & 7, 3), Widen(v & 3, 2));
    case FMT_A8:
      return Argb(v, 0, 0, 0);
    case FMT_L8:
      return Argb(255, v, v, v);
    case FMT_A8L8:
      return Argb(v >> 8, v & 255, v & 255, v & 255);
    case FMT_A4L4: {
      uint32_t l = Widen(v & 15, 4);
      return Argb(Widen(v >> 4, 4), l, l, l);
    }
    // Bump formats: u in red, v in green, stored biased (0x80 is zero).
    case FMT_V8U8:
      // Bump formats put u in red and v in green; V8U8 fills blue with 0x80, the biased zero.
      return Argb(255, Bias8(v & 255), Bias8(v >> 8), 0x80);
    case FMT_Q8W8V8U8:
      return Argb(Bias8(v >> 24), Bias8(v & 255), Bias8((v >> 8) & 255), Bias8((v >> 16) & 255));
    case FMT_X8L8V8U8:
      return Argb(255, Bias8(v & 255), Bias8((v >> 8) & 255), (v >> 16) & 255);
    case FMT_L6V5U5:
      // The 6-bit unsigned luminance goes to blue, widened by replication, while the two 5-bit
      // signed fields are rescaled by BiasN.
      return Argb(255, BiasN(v & 31, 5), BiasN((v >> 5) & 31, 5), Widen(v >> 10, 6));
    case FMT_V16U16:
      // Only the high byte of each 16-bit component is kept, so the lower eight bits of u and v
      // are lost.
      return Argb(255, Bias8((v >> 8) & 255), Bias8(v >> 24), 0x80);
    default:
      return 0;
  }
}

// The inverse of ToArgb: each channel keeps its top bits (r >> 3 for a 5-bit field), signed
// channels lose their bias, and bits without a channel (the X bits of X1R5G5B5 and X4R4G4B4) are
// set to 1.
void FromArgb(Format f, uint32_t c, uint8_t* p) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  uint32_t v = 0;
  switch (f) {
    case FMT_A8R8G8B8:
      v = c;
      break;
    case FMT_X8R8G8B8:
      v = c | 0xFF000000u;
      break;
    case FMT_R8G8B8:
      v = c & 0xFFFFFF;
      break;
    case FMT_R5G6B5:
      v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      break;
    case FMT_X1R5G5B5:
      v = 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      break;
    case FMT_A1R5G5B5:
      v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      break;
    case FMT_A4R4G4B4:
      v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
      break;
    case FMT_X4R4G4B4:
      v = 0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
      break;
    case FMT_R3G3B2:
      v = ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
      break;
    case FMT_A8R3G3B2:
      v = (a << 8) | ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
      break;
    case FMT_A8:
      v = a;
      break;
    case FMT_L8:
      v = r;
      break;
    case FMT_A8L8:
      v = (a << 8) | r;
      break;
    case FMT_A4L4:
      v = ((a >> 4) << 4) | (r >> 4);
      break;
    case FMT_V8U8:
      v = (Bias8(g) << 8) | Bias8(r);
      break;
    case FMT_Q8W8V8U8:
      v = (Bias8(a) << 24) | (Bias8(b) << 16) | (Bias8(g) << 8) | Bias8(r);
      break;
    case FMT_X8L8V8U8:
      v = (b << 16) | (Bias8(g) << 8) | Bias8(r);
      break;
    case FMT_L6V5U5:
      v = ((b >> 2) << 10) | (UnbiasN(g, 5) << 5) | UnbiasN(r, 5);
      break;
    case FMT_V16U16:
      v = (Bias8(g) << 24) | (Bias8(r) << 8);
      break;
    default:
      break;
  }
  // A format that BytesPerPixel sizes as 0 stores nothing, whatever v holds.
  Store(p, BytesPerPixel(f), v);
}

// src holds count packed pixels of BytesPerPixel bytes and dst count ARGB words; the buffers must
// not overlap because of memcpy. The memcpy paths match Load's byte order only on a little-endian
// host.
void RowToArgb(Format f, const uint8_t* src, uint32_t* dst, uint32_t count) {
  const uint32_t bpp = BytesPerPixel(f);
  if (f == FMT_A8R8G8B8) {
    std::memcpy(dst, src, size_t(count) * 4);
    return;
  }
  if (f == FMT_X8R8G8B8) {
    std::memcpy(dst, src, size_t(count) * 4);
    // X8R8G8B8 reads alpha 255 whatever its top byte holds, as ToArgb does.
    for (uint32_t i = 0; i < count; ++i) dst[i] |= 0xFF000000u;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) dst[i] = ToArgb(f, src + size_t(i) * bpp);
}

// The mirror of RowToArgb; the X8R8G8B8 path writes each word with its top byte forced to 0xFF, as
// FromArgb does.
void RowFromArgb(Format f, const uint32_t* src, uint8_t* dst, uint32_t count) {
  const uint32_t bpp = BytesPerPixel(f);
  if (f == FMT_A8R8G8B8) {
    std::memcpy(dst, src, size_t(count) * 4);
    return;
  }
  if (f == FMT_X8R8G8B8) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = src[i] | 0xFF000000u;
      std::memcpy(dst + size_t(i) * 4, &v, 4);
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) FromArgb(f, src[i], dst + size_t(i) * bpp);
}

// Depth is clamped to 0..1 and scaled to the full range of its bit field: z = 0.5 in D16 stores
// lround(32767.5) = 32768. D15S1 keeps one stencil bit in bit 0, and the 24-bit formats put depth
// in the upper three bytes and the stencil byte in the low byte, except D24X8, which stores 0
// there.
void PackDepth(Format f, float z, uint8_t stencil, uint8_t* p) {
  double d = std::clamp(double(z), 0.0, 1.0);
  switch (f) {
    case FMT_D16:
    case FMT_D16_LOCKABLE:
      Store(p, 2, uint32_t(std::lround(d * 65535.0)));
      break;
    case FMT_D15S1:
      Store(p, 2, (uint32_t(std::lround(d * 32767.0)) << 1) | (stencil & 1));
      break;
    case FMT_D32:
      Store(p, 4, uint32_t(std::llround(d * 4294967295.0)));
      break;
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
      Store(p, 4, (uint32_t(std::lround(d * 16777215.0)) << 8) | (f == FMT_D24X8 ? 0 : stencil));
      break;
    default:
      break;
  }
}

// Divides the depth field by its maximum, so a stored 65535 in D16 reads as exactly 1; stencil
// bits are shifted out and ignored.
float UnpackDepth(Format f, const uint8_t* p) {
  switch (f) {
    case FMT_D16:
    case FMT_D16_LOCKABLE:
      return float(Load(p, 2) / 65535.0);
    case FMT_D15S1:
      return float((Load(p, 2) >> 1) / 32767.0);
    case FMT_D32:
      return float(Load(p, 4) / 4294967295.0);
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
      return float((Load(p, 4) >> 8) / 16777215.0);
    default:
      return 0.0f;
  }
}

// Counts halvings of the larger side until it reaches 1, plus one for the full size: 640x480 gives
// 10 levels (640, 320, ... 2, 1), and 0x0 or 1x1 gives 1.
uint32_t FullMipCount(uint32_t w, uint32_t h) {
  uint32_t m = std::max(w, h), n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

}  // namespace plat::gfx::px
