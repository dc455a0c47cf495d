// The BMP reader: each kind of bitmap it reads, where the pixels land, and
// the bitmaps it refuses. Also loading through a texture and writing a
// texture back out as a 32-bit BMP.
#include <cstring>

#include "brennox_fixture.h"
#include "brennox_messages.h"
#include "engine/graphics/BXTexture.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Bytes.h"

using namespace bxtest;
using namespace plat::gfx;
using vlfix::Bytes;
using vlfix::Image;

namespace {

// A locked area in plain memory: LoadBMP writes into it as into a texture.
struct Area {
  // Format of the bytes; At reads GetFormatBitsPerPixel(format)/8 bytes per texel, so a 16-bit
  // format gives 2-byte values and P8 gives 1.
  Format format;
  int w, h, pitch;
  std::vector<uint8_t> bits;
  // The pitch is the row's byte count rounded up to a multiple of 4, plus 8 more bytes. For 3
  // texels at 32 bits that is 12 + 8 = 20. The extra bytes lie past the last column, so a write
  // beyond the target's width shows up as changed fill.
  Area(Format f, int width, int height, uint8_t fill = 0xEE)
      : format(f), w(width), h(height), pitch(((width * GetFormatBitsPerPixel(f) / 8) + 3) / 4 * 4 + 8) {
    // Every byte starts as the fill value, so a 32-bit texel the reader leaves alone reads back as
    // 0xEEEEEEEE.
    bits.assign(size_t(pitch) * size_t(h), fill);
  }
  // Builds the texel from its bytes, lowest first, so the result equals the packed value as stored
  // in little-endian order.
  uint32_t At(int x, int y) const {
    const int n = GetFormatBitsPerPixel(format) / 8;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(bits[size_t(y) * pitch + size_t(x) * n + i]) << (8 * i);
    return v;
  }
  // Feeds the whole file to LoadBMP as if a texture of this size and format were locked, with the
  // rectangle covering the entire area. The result is LoadBMP's own.
  bool Load(const Bytes& file) {
    TMemoryStream s(file);
    LockedRect locked{pitch, bits.data()};
    Rect r{0, 0, w, h};
    SurfaceDesc d{};
    d.Format = format;
    d.Width = uint32_t(w);
    d.Height = uint32_t(h);
    return LoadBMP(locked, r, d, s);
  }
};

class TextureBmpTest : public BrennoxTest {
 protected:
  void SetUp() override {
    BrennoxTest::SetUp();
    BrennoxLogState().LogEnabled = true;  // the reader's own lines are plain log lines
  }
};

// Rows gives every texel alpha 0xFF, so it can be compared with what the reader writes for bitmaps
// without alpha, which come out opaque.
Image Rows(int w, int h) {
  // Each texel names its own position: 0xFF, y, x, 0x5A.
  Image img(w, h);
  // Only the low byte of each coordinate is kept, so from row 256 on the values repeat: row 299
  // carries 43, the same as row 43.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.At(x, y) = 0xFF00005Au | (uint32_t(y & 0xFF) << 16) | (uint32_t(x & 0xFF) << 8);
  return img;
}

TEST_F(TextureBmpTest, EightBitPaletteBecomesOpaqueColours) {
  // Indexes are given top row first: row 0 is 0, 1, 2 and row 1 is 2, 1, 0, and the expectations
  // below follow that order.
  const uint8_t idx[] = {0, 1, 2, 2, 1, 0};
  // The palette entries have a zero top byte, yet the expectations show them written with alpha
  // 0xFF into the A8R8G8B8 target.
  const uint32_t pal[] = {0x00112233, 0x00445566, 0x00FFFFFF};
  Bytes file = vlfix::EncodeBmp8(3, 2, idx, pal);
  Area a(FMT_A8R8G8B8, 3, 2);
  ASSERT_TRUE(a.Load(file));
  EXPECT_EQ(a.At(0, 0), 0xFF112233u);
  EXPECT_EQ(a.At(1, 0), 0xFF445566u);
  EXPECT_EQ(a.At(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(a.At(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(a.At(2, 1), 0xFF112233u);
  // Into a paletted target the indexes are copied as they are.
  Area p(FMT_P8, 3, 2);
  ASSERT_TRUE(p.Load(file));
  EXPECT_EQ(p.At(0, 0), 0u);
  EXPECT_EQ(p.At(2, 0), 2u);
  EXPECT_EQ(p.At(1, 1), 1u);
}

TEST_F(TextureBmpTest, ShortPaletteAndBigHeaderAreRead) {
  // ClrUsed = 2: only two palette entries, pixels right behind them; a
  // 108-byte information header moves the palette back.
  for (uint32_t infoSize : {40u, 108u}) {
    SCOPED_TRACE(infoSize);
    Bytes f;
    // Pixel offset = 14-byte file header + information header + two 4-byte palette entries: 62 for
    // 40, 130 for 108.
    const uint32_t off = 14 + infoSize + 8;
    vlfix::AppendText(f, "BM");
    // File size is the offset plus 8 pixel bytes: two rows of two 8-bit indexes, each row padded
    // to 4 bytes.
    vlfix::AppendU32(f, off + 8);
    vlfix::AppendU32(f, 0);
    vlfix::AppendU32(f, off);
    // Information header fields in order: size, width 2, height 2, one plane, 8 bits per pixel, no
    // compression, image size 8, two zero resolutions, colours used, colours important.
    vlfix::AppendU32(f, infoSize);
    vlfix::AppendI32(f, 2);
    vlfix::AppendI32(f, 2);
    vlfix::AppendU16(f, 1);
    vlfix::AppendU16(f, 8);
    vlfix::AppendU32(f, 0);
    vlfix::AppendU32(f, 8);
    vlfix::AppendU32(f, 0);
    vlfix::AppendU32(f, 0);
    vlfix::AppendU32(f, 2);  // colours used
    vlfix::AppendU32(f, 0);
    // The 108-byte header is the 40-byte one followed by zeros, so the palette starts 68 bytes
    // later than with the short header.
    vlfix::AppendZeros(f, infoSize - 40);
    vlfix::AppendU32(f, 0x00FF0000);  // entry 0: red
    vlfix::AppendU32(f, 0x000000FF);  // entry 1: blue
    // The bottom row, indexes 1 and 0, gives blue then red at y = 1. The top row, 0 and 1, gives
    // red then blue at y = 0. The two trailing zeros of each row are padding.
    const uint8_t rows[] = {1, 0, 0, 0, 0, 1, 0, 0};  // bottom row first
    vlfix::AppendBytes(f, rows);
    // Into X8R8G8B8 the expected values have 0x00 in the top byte, while the A8R8G8B8 target above
    // received 0xFF.
    Area a(FMT_X8R8G8B8, 2, 2);
    ASSERT_TRUE(a.Load(f));
    EXPECT_EQ(a.At(0, 0), 0x00FF0000u);
    EXPECT_EQ(a.At(1, 0), 0x000000FFu);
    EXPECT_EQ(a.At(0, 1), 0x000000FFu);
    EXPECT_EQ(a.At(1, 1), 0x00FF0000u);
  }
}

TEST_F(TextureBmpTest, TwentyFourBitRowsArePadded) {
  Image img = Rows(3, 4);  // 9 bytes per row, padded to 12
  Bytes file = vlfix::EncodeBmp(img, {vlfix::BmpFormat::Rgb24});
  // 54 header bytes (14 + 40) with no palette, then 4 rows of 12 bytes: 102 bytes in all.
  ASSERT_EQ(file.size(), 54u + 12u * 4u);
  Area a(FMT_A8R8G8B8, 3, 4);
  ASSERT_TRUE(a.Load(file));
  // Equality with Rows' texels holds because Rows uses alpha 0xFF and a 24-bit pixel is read as
  // opaque.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(a.At(x, y), img.At(x, y)) << x << "," << y;
  // The same into a 16-bit target: packed, two bytes each.
  Area b(FMT_R5G6B5, 3, 4);
  ASSERT_TRUE(b.Load(file));
  // Area::At reads two bytes here, so the stored R5G6B5 value is compared directly with PackColor
  // of the source texel.
  EXPECT_EQ(b.At(2, 3), PackColor(img.At(2, 3), FMT_R5G6B5));
}

TEST_F(TextureBmpTest, ThirtyTwoBitKeepsItsFourthByteAsAlpha) {
  Image img(2, 2);
  img.At(0, 0) = 0x00FFFFFF;
  img.At(1, 0) = 0x80102030;
  img.At(0, 1) = 0xFF000000;
  img.At(1, 1) = 0x01020304;
  Area a(FMT_A8R8G8B8, 2, 2);
  // Argb32 stores all four bytes, so every texel reads back exactly, including alphas 0x00 and
  // 0x01.
  ASSERT_TRUE(a.Load(vlfix::EncodeBmp(img, {vlfix::BmpFormat::Argb32})));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(a.At(x, y), img.At(x, y));
  Area b(FMT_A4R4G4B4, 2, 2);
  ASSERT_TRUE(b.Load(vlfix::EncodeBmp(img, {vlfix::BmpFormat::Argb32})));
  // Each channel keeps its top four bits: 0x80, 0x10, 0x20 and 0x30 become 8, 1, 2 and 3, hence
  // 0x8123.
  EXPECT_EQ(b.At(1, 0), 0x8123u);
}

TEST_F(TextureBmpTest, SixteenBitPixelsWidenAsFiveFiveFive) {
  Image img(2, 1);
  img.At(0, 0) = 0xFFFFFFFF;  // 0x7FFF
  img.At(1, 0) = 0xFFFF8040;  // fields 31, 16, 8
  Area a(FMT_A8R8G8B8, 2, 1);
  // The Rgb555 encoding stores no alpha; the expectations show the reader writing alpha 0xFF.
  ASSERT_TRUE(a.Load(vlfix::EncodeBmp(img, {vlfix::BmpFormat::Rgb555})));
  EXPECT_EQ(a.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(a.At(1, 0), 0xFFFF8341u);  // 255, 16*255/31, 8*255/31; opaque
}

TEST_F(TextureBmpTest, RowsBeyondTheTargetAreSkippedFromTheBottom) {
  // 300 rows go into a 256-row target. The file holds the bottom row first, so the reader passes
  // over the lowest 44 rows and image rows 0 to 255 land at target rows 0 to 255.
  Image img = Rows(4, 300);
  Area a(FMT_A8R8G8B8, 4, 256);
  ASSERT_TRUE(a.Load(vlfix::EncodeBmp(img)));
  for (int y : {0, 1, 128, 255})
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a.At(x, y), img.At(x, y)) << x << "," << y;
}

TEST_F(TextureBmpTest, AShortBitmapLandsAtTheTopLeft) {
  Image img = Rows(3, 3);
  // A 3x3 bitmap goes into a 5x8 area filled with 0xEE. It is neither stretched nor moved down, so
  // it covers only rows 0 to 2 and columns 0 to 2.
  Area a(FMT_A8R8G8B8, 5, 8, 0xEE);
  ASSERT_TRUE(a.Load(vlfix::EncodeBmp(img)));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(a.At(x, y), img.At(x, y)) << x << "," << y;
  // The rest is untouched.
  EXPECT_EQ(a.At(3, 0), 0xEEEEEEEEu);
  EXPECT_EQ(a.At(0, 3), 0xEEEEEEEEu);
  EXPECT_EQ(a.At(4, 7), 0xEEEEEEEEu);
}

TEST_F(TextureBmpTest, ColumnsBeyondTheTargetAreClipped) {
  Image img = Rows(8, 2);
  // The pitch here is 12 + 8 = 20 bytes, so At(3, 0) reads the first padding byte. The 5 extra
  // source columns per row must not spill into it.
  Area a(FMT_A8R8G8B8, 3, 2);
  ASSERT_TRUE(a.Load(vlfix::EncodeBmp(img)));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(a.At(x, y), img.At(x, y));
  EXPECT_EQ(a.At(3, 0), 0xEEEEEEEEu);  // the padding of the row stays as it was
}

TEST_F(TextureBmpTest, PixelDataIsReadWhereTheHeaderSays) {
  Image img = Rows(2, 2);
  Bytes file = vlfix::EncodeBmp(img);
  // Copies the 54 header bytes, inserts 37 filler bytes, then appends the original pixels, so the
  // pixels line up only if the reader seeks to the offset field.
  Bytes gapped(file.begin(), file.begin() + 54);
  vlfix::AppendBytes(gapped, vlfix::NoiseBytes(37, 9));
  gapped.insert(gapped.end(), file.begin() + 54, file.end());
  // The offset field at byte 10 now points past the filler, at 91, and byte 2, the file size, gets
  // the new length.
  vlfix::PutU32(gapped, 10, 54 + 37);
  vlfix::PutU32(gapped, 2, uint32_t(gapped.size()));
  Area a(FMT_A8R8G8B8, 2, 2);
  ASSERT_TRUE(a.Load(gapped));
  EXPECT_EQ(a.At(1, 1), img.At(1, 1));
  EXPECT_EQ(a.At(0, 0), img.At(0, 0));
}

TEST_F(TextureBmpTest, PlainBitFieldsOfThirtyTwoBitFilesAreRead) {
  Image img = Rows(2, 2);
  Bytes file = vlfix::EncodeBmp(img);
  // The 54 header bytes, then three 4-byte masks for red, green and blue that match the plain
  // 32-bit layout, then the pixels.
  Bytes f(file.begin(), file.begin() + 54);
  vlfix::AppendU32(f, 0x00FF0000);
  vlfix::AppendU32(f, 0x0000FF00);
  vlfix::AppendU32(f, 0x000000FF);
  f.insert(f.end(), file.begin() + 54, file.end());
  // Byte 30 is the compression field; the pixel offset at byte 10 moves by the 12 mask bytes to
  // 66.
  vlfix::PutU32(f, 30, 3);  // BI_BITFIELDS
  vlfix::PutU32(f, 10, 54 + 12);
  Area a(FMT_A8R8G8B8, 2, 2);
  ASSERT_TRUE(a.Load(f));
  EXPECT_EQ(a.At(1, 0), img.At(1, 0));
  // Other masks describe another layout: refused.
  vlfix::PutU32(f, 54, 0x0000F800);
  Area b(FMT_A8R8G8B8, 2, 2);
  EXPECT_FALSE(b.Load(f));
  EXPECT_TRUE(LogHas(sjis::kBmpCompression));
}

TEST_F(TextureBmpTest, RefusedBitmaps) {
  const Bytes good = vlfix::EncodeBmp(Rows(4, 4), {vlfix::BmpFormat::Rgb24});
  // An 8-bit 4x4 bitmap, every index 1, with a two-entry palette. It is the base for the cases
  // that patch the compression field of a paletted file.
  const Bytes good8 = vlfix::EncodeBmp8(4, 4, std::vector<uint8_t>(16, 1), std::vector<uint32_t>{0, 0xFFFFFF});
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
    bool checked;  // a failed check with code 1 follows the text
  };
  // Both helpers take the bytes by value, so good and good8 stay intact for the next case. Size 2
  // writes a 16-bit field such as the signature or the bit count.
  auto patched = [](Bytes b, size_t pos, uint32_t v, int size = 4) {
    if (size == 2)
      vlfix::PutU16(b, pos, uint16_t(v));
    else
      vlfix::PutU32(b, pos, v);
    return b;
  };
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  // Fields patched: 0 signature, 10 pixel offset, 14 information header size, 18 width, 22 height,
  // 28 bit count, 30 compression. "More rows than data" claims 5 rows where only 4 are stored.
  const Case cases[] = {
      {"empty", {}, sjis::kBmpReadError, false},
      {"file header cut", cut(good, 10), sjis::kBmpReadError, false},
      {"not BM", patched(good, 0, 0x4142, 2), sjis::kBmpNotBmp, false},
      {"information header cut", cut(good, 40), sjis::kBmpHeaderReadError, false},
      {"1 bit", patched(good, 28, 1, 2), sjis::kBmpBitRange, true},
      {"4 bits", patched(good, 28, 4, 2), sjis::kBmpBitRange, true},
      {"48 bits", patched(good, 28, 48, 2), sjis::kBmpBitRange, true},
      {"12 bits", patched(good, 28, 12, 2), sjis::kBmpBitCount, true},
      {"RLE8", patched(good8, 30, 1), sjis::kBmpCompression, true},
      {"RLE4", patched(good8, 30, 2), sjis::kBmpCompression, true},
      {"bit fields on 24 bits", patched(good, 30, 3), sjis::kBmpCompression, true},
      {"top-down", patched(good, 22, uint32_t(-4)), sjis::kBmpBadSize, true},
      {"negative width", patched(good, 18, uint32_t(-4)), sjis::kBmpBadSize, true},
      {"zero width", patched(good, 18, 0), sjis::kBmpBadSize, true},
      {"zero height", patched(good, 22, 0), sjis::kBmpBadSize, true},
      {"huge width", patched(good, 18, 0x7FFFFFFF), sjis::kBmpTooLarge, true},
      {"small information header", patched(good, 14, 12), sjis::kBmpHeaderSize, true},
      {"last byte missing", cut(good, good.size() - 1), sjis::kBmpTruncated, true},
      {"no pixel data", cut(good, 54), sjis::kBmpTruncated, true},
      {"pixel offset past the end", patched(good, 10, 1000000), sjis::kBmpTruncated, true},
      {"palette cut", cut(good8, 54 + 100), sjis::kBmpHeaderReadError, false},
      {"more rows than data", patched(good, 22, 5), sjis::kBmpTruncated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    // Each case gets a fresh area filled with 0xEE, so any write made before the refusal would
    // change texel (0, 0).
    Area a(FMT_A8R8G8B8, 4, 4, 0xEE);
    EXPECT_FALSE(a.Load(c.file));
    EXPECT_EQ(a.At(0, 0), 0xEEEEEEEEu);  // nothing written
    std::vector<std::string> lines = LogLines();
    // Each refusal must produce exactly one log line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    // The error-code suffix must appear in exactly the cases marked checked, and must be absent
    // from the plain read errors.
    EXPECT_EQ(lines[0].find("(Error Code = UNKNOWN ERROR ... $00000001)") != std::string::npos, c.checked)
        << lines[0];
  }
  // A 24-bit picture cannot go into a paletted target.
  ClearLog();
  // The same 24-bit file that loads into 32-bit areas is refused by a P8 target, with a message of
  // its own.
  Area p(FMT_P8, 4, 4);
  EXPECT_FALSE(p.Load(good));
  EXPECT_TRUE(LogHas(sjis::kBmpPaletted));
}

// --- through a texture -------------------------------------------------------

TEST_F(TextureBmpTest, TextureTakesTheBitmapsSizeAndPixels) {
  MakeDevice({bxoDebugMessage});
  // Texture with the FormatsAlpha preference list in the managed pool; LoadFromStream creates the
  // device texture at the bitmap's size.
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Image img = Rows(5, 3);
  TMemoryStream s(vlfix::EncodeBmp(img));
  t.LoadFromStream(s);
  ASSERT_NE(t.Texture, nullptr);
  EXPECT_EQ(t.Width, 5u);
  EXPECT_EQ(t.Height, 3u);
  // This device sets no size rule, so the texture is exactly as wide as the bitmap.
  EXPECT_EQ(t.TexWidth, 5u);
  EXPECT_EQ(t.Format, FMT_A8R8G8B8);
  EXPECT_EQ(t.BytesPerPixel, 4);
  EXPECT_EQ(t.SourceKind, TBXTexture::kSourceMemory);
  int32_t pitch;
  void* bits;
  ASSERT_TRUE(t.LockRect(0, nullptr, LOCK_READONLY, pitch, bits));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      uint32_t v;
      // Texels are read through the pitch the lock returns, 4 bytes each, since the chosen format
      // is A8R8G8B8.
      std::memcpy(&v, static_cast<uint8_t*>(bits) + y * pitch + x * 4, 4);
      EXPECT_EQ(v, img.At(x, y));
    }
  t.Unlock();
  EXPECT_FALSE(LogHas("Error Code"));
}

TEST_F(TextureBmpTest, PowerOfTwoDevicePutsTheBitmapTopLeft) {
  // The device demands power-of-two sizes; the caps are set before the device is made.
  Null().caps.TextureCaps = PTEXTURECAPS_POW2;
  MakeDevice({});
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  Image img = Rows(100, 50);
  TMemoryStream s(vlfix::EncodeBmp(img));
  t.LoadFromStream(s);
  EXPECT_EQ(t.Width, 100u);
  EXPECT_EQ(t.Height, 50u);
  // Width and Height keep the bitmap's size, while TexWidth and TexHeight are rounded up: 100 to
  // 128 and 50 to 64.
  EXPECT_EQ(t.TexWidth, 128u);
  EXPECT_EQ(t.TexHeight, 64u);
  int32_t pitch;
  void* bits;
  ASSERT_TRUE(t.LockRect(0, nullptr, LOCK_READONLY, pitch, bits));
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(bits) + y * pitch + x * 4, 4);
    return v;
  };
  EXPECT_EQ(at(0, 0), img.At(0, 0));
  EXPECT_EQ(at(99, 0), img.At(99, 0));
  EXPECT_EQ(at(0, 49), img.At(0, 49));
  EXPECT_EQ(at(99, 49), img.At(99, 49));
  EXPECT_EQ(at(100, 0), 0u);  // the rest stays transparent black
  EXPECT_EQ(at(0, 50), 0u);
  EXPECT_EQ(at(127, 63), 0u);
  t.Unlock();
}

TEST_F(TextureBmpTest, SizeRoundingFollowsTheDevice) {
  struct Case {
    uint32_t caps, w, h, tw, th;
  };
  // Square-only makes both sides the larger one, so 100x50 becomes 100x100; with power-of-two as
  // well, both become 128. Sides that are already powers of two, such as 256 and 1, stay as they
  // are.
  const Case cases[] = {
      {0, 100, 50, 100, 50},
      {PTEXTURECAPS_POW2, 100, 50, 128, 64},
      {PTEXTURECAPS_SQUAREONLY, 100, 50, 100, 100},
      {PTEXTURECAPS_SQUAREONLY | PTEXTURECAPS_POW2, 100, 50, 128, 128},
      {PTEXTURECAPS_POW2, 256, 1, 256, 1},
  };
  MakeDevice({});
  for (const Case& c : cases) {
    // The caps change on the same device before each texture is built, and each new texture
    // follows them.
    Null().caps.TextureCaps = c.caps;
    TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
    t.SetSize(c.w, c.h);
    EXPECT_EQ(t.Width, c.w);
    EXPECT_EQ(t.Height, c.h);
    EXPECT_EQ(t.TexWidth, c.tw) << c.caps;
    EXPECT_EQ(t.TexHeight, c.th) << c.caps;
    ASSERT_NE(t.Texture, nullptr);
    SurfaceDesc d{};
    // The device texture itself, not only the recorded fields, has the rounded size.
    t.Texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.tw);
    EXPECT_EQ(d.Height, c.th);
  }
}

TEST_F(TextureBmpTest, OversizedRequestIsLoggedAndGoesOn) {
  Null().caps.MaxTextureWidth = Null().caps.MaxTextureHeight = 4096;
  MakeDevice({bxoDebugMessage});
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  // The request exceeds the 4096 width limit and is logged, but not refused: Width still records
  // 5000.
  t.SetSize(5000, 8);
  EXPECT_TRUE(LogHas(sjis::kTexTooLarge));
  EXPECT_EQ(t.Width, 5000u);
  // A bitmap the device cannot hold is refused before anything is made.
  t.SetSize(8, 8);
  plat::gfx::Texture* before = t.Texture;
  ClearLog();
  Bytes file = vlfix::EncodeBmp(Rows(2, 2));
  // Byte 18 is the width field; the bitmap now claims 5000 columns while its pixel data covers
  // only 2.
  vlfix::PutU32(file, 18, 5000);
  TMemoryStream s(file);
  t.LoadFromStream(s);
  // The message gives width then height; afterwards the texture pointer and recorded width are
  // still those of the 8x8 texture.
  EXPECT_TRUE(LogHas(std::string(sjis::kBmpTooLarge) + "(5000 x 2)"));
  EXPECT_TRUE(LogHas(sjis::kStreamLoadError));
  EXPECT_EQ(t.Texture, before);
  EXPECT_EQ(t.Width, 8u);
}

TEST_F(TextureBmpTest, FormatChoiceFollowsThePreferenceList) {
  MakeDevice({});
  struct Case {
    std::vector<Format> accepted;
    const TBXFormatList* prefs;
    Format expected;
  };
  // In each case the expected format is the first in the preference list that the device accepts.
  // The last case reaches none of them.
  const Case cases[] = {
      {{FMT_A8R8G8B8, FMT_A4R4G4B4}, &FormatsAlpha, FMT_A8R8G8B8},
      {{FMT_A1R5G5B5, FMT_A4R4G4B4}, &FormatsAlpha, FMT_A4R4G4B4},
      {{FMT_A1R5G5B5, FMT_X8R8G8B8}, &FormatsAlpha, FMT_A1R5G5B5},
      {{FMT_R5G6B5, FMT_X1R5G5B5}, &FormatsOpaque, FMT_R5G6B5},
      {{FMT_X8R8G8B8}, &FormatsAlpha, FMT_X8R8G8B8},  // none: the back buffer's format
  };
  for (const Case& c : cases) {
    // The null device is told which formats it accepts before each texture is built.
    Null().textureFormats = c.accepted;
    TBXTexture t(device.get(), *c.prefs, 0, POOL_MANAGED, 0);
    t.SetSize(4, 4);
    EXPECT_EQ(t.Format, c.expected);
    // BytesPerPixel follows the chosen format: 4 for the 32-bit formats, 2 for the 16-bit ones.
    EXPECT_EQ(t.BytesPerPixel, GetFormatBitsPerPixel(c.expected) / 8);
  }
}

TEST_F(TextureBmpTest, RefusedBitmapLeavesTheEmptyTextureOfItsSize) {
  MakeDevice({bxoDebugMessage});
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  // A first 4x4 load gives the texture a size and content to be replaced.
  TMemoryStream good(vlfix::EncodeBmp(Rows(4, 4)));
  t.LoadFromStream(good);
  ClearLog();
  Bytes file = vlfix::EncodeBmp(Rows(6, 2));
  // Dropping the last 3 bytes leaves the headers whole and the pixel data short.
  file.resize(file.size() - 3);
  TMemoryStream s(file);
  t.LoadFromStream(s);
  EXPECT_TRUE(LogHas(sjis::kBmpTruncated));
  EXPECT_FALSE(LogHas(sjis::kStreamLoadError));  // the header was read
  // The readable header alone resizes the texture to 6x2, and its texels stay zero because no
  // pixel was written.
  EXPECT_EQ(t.Width, 6u);
  EXPECT_EQ(t.Height, 2u);
  ASSERT_NE(t.Texture, nullptr);
  int32_t pitch;
  void* bits;
  ASSERT_TRUE(t.LockRect(0, nullptr, LOCK_READONLY, pitch, bits));
  EXPECT_EQ(*static_cast<uint32_t*>(bits), 0u);
  t.Unlock();

  // A header that cannot be read keeps the previous texture.
  plat::gfx::Texture* before = t.Texture;
  ClearLog();
  // "BM short" is shorter than the file header, so no size is known and the earlier 6x2 texture is
  // kept.
  TMemoryStream junk(vlfix::ToBytes("BM short"));
  t.LoadFromStream(junk);
  EXPECT_TRUE(LogHas(std::string(sjis::kStreamLoadError) + "(Error Code = UNKNOWN ERROR ... $00000001)"));
  EXPECT_EQ(t.Texture, before);
  EXPECT_EQ(t.Width, 6u);
}

TEST_F(TextureBmpTest, StreamLoadStartsAtTheStreamsPosition) {
  MakeDevice({});
  Image img = Rows(2, 2);
  // The 8 characters of "prefix--" come first, so position 8 is the bitmap's first byte.
  Bytes file = vlfix::ToBytes("prefix--");
  vlfix::AppendBytes(file, vlfix::EncodeBmp(img));
  TMemoryStream s(file);
  s.SetPosition(8);
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.LoadFromStream(s);
  EXPECT_EQ(t.Width, 2u);
  TMemoryStream out;
  t.SaveToStream(out);
  // Saving and decoding gives back the original image, which shows reading began at the bitmap and
  // not at byte 0.
  EXPECT_EQ(vlfix::DecodeBmp(out.Bytes()), img);

  // A bitmap object is read from its start, wherever its position is.
  TMemoryStream bitmap(vlfix::EncodeBmp(Rows(3, 1)));
  // Position 20 lies inside the bitmap's headers; LoadFromBitmap still reads from byte 0 and gets
  // width 3.
  bitmap.SetPosition(20);
  TBXTexture u(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  u.LoadFromBitmap(bitmap);
  EXPECT_EQ(u.Width, 3u);
  EXPECT_EQ(u.SourceKind, TBXTexture::kSourceMemory);
}

TEST_F(TextureBmpTest, SaveToStreamWritesA32BitBmp) {
  MakeDevice({});
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.SetSize(2, 1);
  // Both fills pass false, so the whole ARGB value, alpha included, is written.
  t.FillRect(Rect{0, 0, 1, 1}, 0x11223344, false);
  t.FillRect(Rect{1, 0, 2, 1}, 0x55667788, false);
  TMemoryStream out;
  t.SaveToStream(out);
  // The file size is 62 = 54 + 2 texels of 4 bytes. Then come offset 54 and a 40-byte header for
  // 2x1 at 32 bits with image size 8. Each texel is stored lowest byte first, so 0x11223344
  // becomes 44 33 22 11.
  const Bytes expected = {
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                                      // file header
      40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 8, 0, 0, 0,            // information
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                      // header
      0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,                                      // pixels
  };
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(out.Size(), 62);
}

TEST_F(TextureBmpTest, SavedBitmapsRoundTrip) {
  MakeDevice({});
  Image img = vlfix::NoiseImage(7, 5, 3);
  // Each format is both the device's only accepted format and the list's only entry, so the
  // texture is forced into it.
  for (Format f : {FMT_A8R8G8B8, FMT_A4R4G4B4, FMT_R5G6B5}) {
    SCOPED_TRACE(GetFormatName(f));
    Null().textureFormats = {f};
    TBXTexture t(device.get(), TBXFormatList{f}, 0, POOL_MANAGED, 0);
    TMemoryStream in(vlfix::EncodeBmp(img));
    t.LoadFromStream(in);
    ASSERT_EQ(t.Format, f);
    TMemoryStream out;
    t.SaveToStream(out);
    // The output is 32-bit whatever the texture's format: 54 + 7*5*4 = 194 bytes.
    ASSERT_EQ(out.Size(), 54 + 7 * 5 * 4);
    Image back = vlfix::DecodeBmp(out.Bytes());
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(back.At(x, y), UnpackColor(PackColor(img.At(x, y), f), f)) << x << "," << y;
    // Loading the copy again gives the same texels.
    TBXTexture u(device.get(), TBXFormatList{f}, 0, POOL_MANAGED, 0);
    out.SetPosition(0);
    u.LoadFromStream(out);
    TMemoryStream again;
    u.SaveToStream(again);
    // A second pass loses nothing more, because the already reduced texels pack and unpack to
    // themselves.
    EXPECT_EQ(again.Bytes(), out.Bytes());
  }
}

TEST_F(TextureBmpTest, FillRectClipsAndCanKeepAlpha) {
  MakeDevice({});
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  t.SetSize(4, 2);
  t.FillRect(Rect{-5, -5, 2, 10}, 0x80112233, false);  // clipped to columns 0..1
  t.FillRect(Rect{0, 0, 3, 1}, 0xFFAABBCC, true);      // colour only
  t.FillRect(Rect{10, 10, 20, 20}, 0xFFFFFFFF, false);  // outside: nothing
  TMemoryStream out;
  t.SaveToStream(out);
  Image back = vlfix::DecodeBmp(out.Bytes());
  // Columns 0 and 1 keep alpha 0x80 from the first fill under the second fill's colour. Column 2
  // keeps the empty texture's alpha 0.
  EXPECT_EQ(back.At(0, 0), 0x80AABBCCu);
  EXPECT_EQ(back.At(1, 0), 0x80AABBCCu);
  EXPECT_EQ(back.At(2, 0), 0x00AABBCCu);
  // Column 3 of row 0 and column 2 of row 1 are touched by no fill, so they stay zero.
  EXPECT_EQ(back.At(3, 0), 0x00000000u);
  EXPECT_EQ(back.At(1, 1), 0x80112233u);
  EXPECT_EQ(back.At(2, 1), 0x00000000u);
}

TEST_F(TextureBmpTest, LockingWithoutATextureIsReported) {
  MakeDevice({bxoDebugMessage});
  TBXTexture t(device.get(), FormatsAlpha, 0, POOL_MANAGED, 0);
  // bits starts non-null, so the check below shows that a failed LockRect clears it.
  int32_t pitch = 7;
  void* bits = &pitch;
  EXPECT_FALSE(t.LockRect(0, nullptr, 0, pitch, bits));
  EXPECT_EQ(bits, nullptr);
  EXPECT_TRUE(LogHas(std::string(sjis::kNoTexture) + "(Error Code = UNKNOWN ERROR ... $00000001)"));
  t.Unlock();  // nothing to unlock: harmless
  TMemoryStream out;
  t.SaveToStream(out);  // an empty picture
  // With no texture, the saved bitmap is only the 54 header bytes.
  EXPECT_EQ(out.Size(), 54);
}

}  // namespace
