// Pixel packing and unpacking per format, bits per pixel, powers of two.
#include <gtest/gtest.h>

#include "engine/graphics/BXTexture.h"

using namespace plat::gfx;

namespace {

struct PackRow {
  uint32_t format;
  uint32_t packed;    // PackColor(0x80FF8040, format)
  uint32_t unpacked;  // UnpackColor(packed, format)
  int32_t bits;
};

// A = 0x80, R = 0xFF, G = 0x80, B = 0x40.
const PackRow kRows[] = {
    {FMT_R8G8B8, 0x80FF8040, 0xFFFF8040, 24},
    {FMT_A8R8G8B8, 0x80FF8040, 0x80FF8040, 32},
    {FMT_X8R8G8B8, 0x00FF8040, 0xFFFF8040, 32},
    // 31, 32, 8 -> 255, 32*255/63 = 129, 8*255/31 = 65
    {FMT_R5G6B5, 0xFC08, 0xFFFF8141, 16},
    // 31, 16, 8 -> 255, 16*255/31 = 131, 65
    {FMT_X1R5G5B5, 0x7E08, 0xFFFF8341, 16},
    {FMT_A1R5G5B5, 0xFE08, 0xFFFF8341, 16},
    // 8, 15, 8, 4 -> 136, 255, 136, 68
    {FMT_A4R4G4B4, 0x8F84, 0x88FF8844, 16},
    {FMT_X4R4G4B4, 0x0F84, 0xFFFF8844, 16},
    // 7, 4, 1 -> 255, 4*255/7 = 145, 255/3 = 85
    {FMT_R3G3B2, 0xF1, 0xFFFF9155, 8},
    {FMT_A8R3G3B2, 0x80F1, 0x80FF9155, 16},
    {FMT_A8, 0x80, 0x80000000, 8},
    {FMT_L8, 0xFF, 0x00FF0000, 8},
    {FMT_A8L8, 0x80FF, 0x80FF0000, 16},
    {FMT_A4L4, 0x8F, 0x88FF0000, 8},
    {FMT_V8U8, 0x8040, 0x8040, 16},
    // 63, 16, 8 placed at red bit 18, green bit 11, blue bit 3
    {FMT_L6V5U5, 0xFE08, 0x00FC8040, 16},
    {FMT_X8L8V8U8, 0x00FF8040, 0x00FF8040, 32},
    {FMT_Q8W8V8U8, 0x80FF8040, 0x80FF8040, 32},
    // G at bit 24, B at bit 8; back: low 16 bits + high 16 bits << 8
    {FMT_V16U16, 0x80004000, 0x00804000, 32},
    {FMT_P8, 0, 0, 8},
    {FMT_DXT1, 0, 0, 0},
    {FMT_UNKNOWN, 0, 0, 0},
};

TEST(TexturePixels, PackAndUnpackEveryFormat) {
  for (const PackRow& r : kRows) {
    SCOPED_TRACE(GetFormatName(r.format));
    EXPECT_EQ(PackColor(0x80FF8040u, r.format), r.packed);
    EXPECT_EQ(PackARGB(0x80, 0xFF, 0x80, 0x40, r.format), r.packed);
    EXPECT_EQ(UnpackColor(r.packed, r.format), r.unpacked);
    EXPECT_EQ(GetFormatBitsPerPixel(r.format), r.bits);
  }
}

TEST(TexturePixels, WideningReachesFullRange) {
  EXPECT_EQ(UnpackColor(0x7FFF, FMT_X1R5G5B5), 0xFFFFFFFFu);
  EXPECT_EQ(UnpackColor(0xF800, FMT_R5G6B5), 0xFFFF0000u);
  EXPECT_EQ(UnpackColor(0x07E0, FMT_R5G6B5), 0xFF00FF00u);
  EXPECT_EQ(UnpackColor(0x0000, FMT_R5G6B5), 0xFF000000u);
  EXPECT_EQ(UnpackColor(0xFFFF, FMT_A4R4G4B4), 0xFFFFFFFFu);
  EXPECT_EQ(UnpackColor(0x7FFF, FMT_A1R5G5B5), 0x00FFFFFFu);  // alpha bit clear
  EXPECT_EQ(UnpackColor(0xFF, FMT_R3G3B2), 0xFFFFFFFFu);
  // Stored bits above the format's width do not leak into the result.
  EXPECT_EQ(UnpackColor(0xAB123456u, FMT_X8R8G8B8), 0xFF123456u);
  EXPECT_EQ(UnpackColor(0xFFFF00FFu, FMT_L8), 0x00FF0000u);
  // Alpha below the top bit is lost in A1R5G5B5.
  EXPECT_EQ(PackColor(0x7FFFFFFFu, FMT_A1R5G5B5), 0x7FFFu);
}

TEST(TexturePixels, RoundTripKeepsTheTopBits) {
  const uint32_t formats[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5,
                              FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_R8G8B8};
  for (uint32_t f : formats) {
    for (uint32_t c : {0xFFFFFFFFu, 0xFF000000u, 0xFF808080u, 0xFF102030u}) {
      uint32_t back = UnpackColor(PackColor(c, f), f);
      // Packing the unpacked value again gives the same pixel.
      EXPECT_EQ(PackColor(back, f), PackColor(c, f)) << GetFormatName(f) << " " << std::hex << c;
    }
  }
}

TEST(TexturePixels, BitsOfFormatsOutsideThePackTable) {
  const std::pair<uint32_t, int32_t> table[] = {
      {FMT_A8P8, 16}, {FMT_P8, 8},   {FMT_D16_LOCKABLE, 16}, {FMT_D32, 32},     {FMT_D15S1, 16},
      {FMT_D24S8, 32}, {FMT_D24X8, 32}, {FMT_D24X4S4, 32},   {FMT_D16, 16},     {FMT_INDEX16, 0},
      {FMT_YUY2, 0},   {12345, 0},
  };
  for (auto [f, bits] : table) EXPECT_EQ(GetFormatBitsPerPixel(f), bits) << f;
}

TEST(TexturePixels, NextPowerOfTwo) {
  const std::pair<uint32_t, uint32_t> table[] = {
      {0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {255, 256}, {256, 256}, {257, 512}, {1u << 31, 1u << 31},
  };
  for (auto [n, p] : table) EXPECT_EQ(NextPowerOfTwo(n), p) << n;
}

}  // namespace
