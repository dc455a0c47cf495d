// Pixel formats of the graphics device: sizes and conversion to and from
// 32-bit ARGB as a texture sampler sees them (L8 reads as grey, A8 as black
// with alpha, formats without alpha read alpha 255). Private to platform/gfx.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/Gfx.h"

namespace plat::gfx::px {

// Bytes per pixel of an uncompressed colour or depth format; 0 for formats
// the device does not store (palettes, compressed, video formats).
uint32_t BytesPerPixel(Format f);
bool IsDepthFormat(Format f);
bool HasStencil(Format f);
// Colour formats whose pixels carry no alpha (sampled alpha is 1).
bool IsOpaqueFormat(Format f);
// Bump-map formats with signed components (V8U8, Q8W8V8U8, X8L8V8U8, L6V5U5).
bool IsSignedFormat(Format f);
// Formats the device can hold as a texture / a render target.
bool IsTextureFormat(Format f);
bool IsRenderTargetFormat(Format f);

// One pixel: raw (little-endian, BytesPerPixel bytes) <-> ARGB.
uint32_t ToArgb(Format f, const uint8_t* p);
void FromArgb(Format f, uint32_t argb, uint8_t* p);
// Whole rows.
void RowToArgb(Format f, const uint8_t* src, uint32_t* dst, uint32_t count);
void RowFromArgb(Format f, const uint32_t* src, uint8_t* dst, uint32_t count);

// Depth value (0..1) packed into a depth format's pixel, and back.
void PackDepth(Format f, float z, uint8_t stencil, uint8_t* p);
float UnpackDepth(Format f, const uint8_t* p);

// Number of levels of a full mip chain for w x h (1x1 is the last).
uint32_t FullMipCount(uint32_t w, uint32_t h);

}  // namespace plat::gfx::px
