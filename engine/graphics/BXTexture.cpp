// Textures, pixel formats and the BMP reader.
#include "engine/graphics/BXTexture.h"
#include "engine/base/Endian.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/ZRArc.h"

using namespace plat::gfx;

namespace {

namespace msg {
  // テクスチャオブジェクトを解放します
  constexpr char kTexFree[] = "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // テクスチャの解放に失敗しました
  constexpr char kTexReleaseFailed[] = "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // LoadBMP中にサーフェスがロックできませんでした
  constexpr char kLoadBmpLockFailed[] = "LoadBMP\x92\x86\x82\xc9\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xaa\x83\x8d\x83\x62\x83\x4e\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
  // LoadBMP中にサーフェスがアンロックできませんでした
  constexpr char kLoadBmpUnlockFailed[] = "LoadBMP\x92\x86\x82\xc9\x83\x54\x81\x5b\x83\x74\x83\x46\x83\x58\x82\xaa\x83\x41\x83\x93\x83\x8d\x83\x62\x83\x4e\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";
  // テクスチャの再生成に伴い、以前のテクスチャを解放します
  constexpr char kTexRecreateRelease[] = "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xcc\x8d\xc4\x90\xb6\x90\xac\x82\xc9\x94\xba\x82\xa2\x81\x41\x88\xc8\x91\x4f\x82\xcc\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xf0\x89\xf0\x95\xfa\x82\xb5\x82\xdc\x82\xb7";
  // 使用されるフォーマットは %s です
  constexpr char kTexUseFormat[] = "\x8e\x67\x97\x70\x82\xb3\x82\xea\x82\xe9\x83\x74\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67\x82\xcd %s \x82\xc5\x82\xb7";
  // テクスチャの生成に失敗しました
  constexpr char kTexCreateFailed[] = "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xcc\x90\xb6\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // 残りテクスチャ容量は、約%fMBです
  constexpr char kTexMemory[] = "\x8e\x63\x82\xe8\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x97\x65\x97\xca\x82\xcd\x81\x41\x96\xf1%fMB\x82\xc5\x82\xb7";
  // 要求されたテクスチャのサイズは大きすぎます。%d x %d 以内にして下さい
  constexpr char kTexTooLarge[] = "\x97\x76\x8b\x81\x82\xb3\x82\xea\x82\xbd\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xcd\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42%d x %d \x88\xc8\x93\xe0\x82\xc9\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2";
  // ID %d(%s) のテクスチャに、ZRAファイル%s から ID %s を読み込みます
  constexpr char kLoadArchive[] = "ID %d(%s) \x82\xcc\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xc9\x81\x41ZRA\x83\x74\x83\x40\x83\x43\x83\x8b%s \x82\xa9\x82\xe7 ID %s \x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7";
  // ID %d(%s) のテクスチャに、%s を読み込みます
  constexpr char kLoadFile[] = "ID %d(%s) \x82\xcc\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xc9\x81\x41%s \x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7";
  //  ＠ 
  constexpr char kAt[] = " \x81\x97 ";
  // からの、読み込みエラー
  constexpr char kLoadError[] = "\x82\xa9\x82\xe7\x82\xcc\x81\x41\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b";
  // ID %d のテクスチャに、ストリームから読み込みます
  constexpr char kLoadStream[] = "ID %d \x82\xcc\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xc9\x81\x41\x83\x58\x83\x67\x83\x8a\x81\x5b\x83\x80\x82\xa9\x82\xe7\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7";
  // ストリームからの、読み込みエラー
  constexpr char kStreamLoadError[] = "\x83\x58\x83\x67\x83\x8a\x81\x5b\x83\x80\x82\xa9\x82\xe7\x82\xcc\x81\x41\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b";
  // ID %d のテクスチャに、TBitmapから読み込みます
  constexpr char kLoadBitmap[] = "ID %d \x82\xcc\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xc9\x81\x41TBitmap\x82\xa9\x82\xe7\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7";
  // ビットマップの読みこみ中に、エラーが発生しました
  constexpr char kBmpReadError[] = "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xcc\x93\xc7\x82\xdd\x82\xb1\x82\xdd\x92\x86\x82\xc9\x81\x41\x83\x47\x83\x89\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // 不正なBMPファイルです
  constexpr char kBmpNotBmp[] = "\x95\x73\x90\xb3\x82\xc8" "BMP\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7";
  // LoadBMP中に、読み込みエラーが発生しました
  constexpr char kBmpHeaderReadError[] = "LoadBMP\x92\x86\x82\xc9\x81\x41\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // 色数が8ビット～32ビットの範囲のビットマップを、LoadBMPには指定してください
  constexpr char kBmpBitRange[] = "\x90\x46\x90\x94\x82\xaa" "8\x83\x72\x83\x62\x83\x67\x81\x60" "32\x83\x72\x83\x62\x83\x67\x82\xcc\x94\xcd\x88\xcd\x82\xcc\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xf0\x81\x41LoadBMP\x82\xc9\x82\xcd\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
  // 8ビットパレット付きテクスチャに対して16ビット以上のBMPをロードする事は出来ません
  constexpr char kBmpPaletted[] = "8\x83\x72\x83\x62\x83\x67\x83\x70\x83\x8c\x83\x62\x83\x67\x95\x74\x82\xab\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xc9\x91\xce\x82\xb5\x82\xc4" "16\x83\x72\x83\x62\x83\x67\x88\xc8\x8f\xe3\x82\xcc" "BMP\x82\xf0\x83\x8d\x81\x5b\x83\x68\x82\xb7\x82\xe9\x8e\x96\x82\xcd\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1";
  // テクスチャが確保されていません。LockRectの前にSetSizeするか、BMPを読み込んでください
  constexpr char kNoTexture[] = "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xaa\x8a\x6d\x95\xdb\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42LockRect\x82\xcc\x91\x4f\x82\xc9SetSize\x82\xb7\x82\xe9\x82\xa9\x81\x41" "BMP\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xf1\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2";
  // LockRectに失敗しました
  constexpr char kLockRectFailed[] = "LockRect\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // アンロックに失敗しました
  constexpr char kUnlockFailed[] = "\x83\x41\x83\x93\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // ビットマップの幅と高さが不正です(%d x %d)。上から下へ並んだ行(負の高さ)にも対応していません
  constexpr char kBmpBadSize[] = "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xcc\x95\x9d\x82\xc6\x8d\x82\x82\xb3\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7(%d x %d)\x81\x42\x8f\xe3\x82\xa9\x82\xe7\x89\xba\x82\xd6\x95\xc0\x82\xf1\x82\xbe\x8d\x73(\x95\x89\x82\xcc\x8d\x82\x82\xb3)\x82\xc9\x82\xe0\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
  // ビットマップが大きすぎます(%d x %d)。%u x %u 以内にして下さい
  constexpr char kBmpTooLarge[] = "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7(%d x %d)\x81\x42%u x %u \x88\xc8\x93\xe0\x82\xc9\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2";
  // 対応していないビット数のビットマップです(%dビット)
  constexpr char kBmpBitCount[] = "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x83\x72\x83\x62\x83\x67\x90\x94\x82\xcc\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xc5\x82\xb7(%d\x83\x72\x83\x62\x83\x67)";
  // 対応していない圧縮形式のビットマップです(圧縮形式 %u)
  constexpr char kBmpCompression[] = "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x88\xb3\x8f\x6b\x8c\x60\x8e\xae\x82\xcc\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xc5\x82\xb7(\x88\xb3\x8f\x6b\x8c\x60\x8e\xae %u)";
  // ビットマップの情報ヘッダの大きさが不正です(%u バイト)
  constexpr char kBmpHeaderSize[] = "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xcc\x8f\xee\x95\xf1\x83\x77\x83\x62\x83\x5f\x82\xcc\x91\xe5\x82\xab\x82\xb3\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7(%u \x83\x6f\x83\x43\x83\x67)";
  // ビットマップの画素データが途中で切れています(%lld バイト必要ですが、%lld バイトしかありません)
  constexpr char kBmpTruncated[] = "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xcc\x89\xe6\x91\x66\x83\x66\x81\x5b\x83\x5e\x82\xaa\x93\x72\x92\x86\x82\xc5\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7(%lld \x83\x6f\x83\x43\x83\x67\x95\x4b\x97\x76\x82\xc5\x82\xb7\x82\xaa\x81\x41%lld \x83\x6f\x83\x43\x83\x67\x82\xb5\x82\xa9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1)";
  // このフォーマットのテクスチャにはビットマップを読み込めません(%s)
  constexpr char kBmpTargetFormat[] = "\x82\xb1\x82\xcc\x83\x74\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67\x82\xcc\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xc9\x82\xcd\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1(%s)";
}  // namespace msg

// Scales an n-bit channel to 0..255 so that the top value maps to 255. For 5 bits, 31 gives 255
// and 16 gives 4080 / 31 = 131 after integer division.
uint32_t Widen(uint32_t v, int bits) { return v * 255u / ((1u << bits) - 1u); }


// A pixel of n bytes (1..4), little-endian.
uint32_t ReadPixel(const uint8_t* p, int n) {
  // Byte i fills bits 8i..8i+7, so the bytes 34 12 with n = 2 give 0x1234.
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
// Stores only the low n bytes of v, lowest first. A packed value that is wider than the target,
// such as one with an alpha byte written to a 3-byte pixel, loses its top bytes here.
void WritePixel(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Little-endian writers for the BMP header that SaveToStream builds.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The two BMP headers as read.
struct TBMPHeaders {
  // The first two bytes of the file; LoadBMP accepts only 0x4D42.
  uint16_t Type = 0;
  // Offset from the start of the file header to the first stored pixel row.
  uint32_t OffBits = 0;
  // Size of the information header. The palette starts right after it, whatever its size.
  uint32_t InfoSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  // Number of palette entries. LoadBMP reads 256 when this is 0 or above 256.
  uint32_t ClrUsed = 0;
};

// Reads the 14-byte file header and keeps only the type (offset 0) and the pixel offset (offset
// 10). A short read gives false.
bool ReadFileHeader(TStream& s, TBMPHeaders& h) {
  uint8_t b[14];
  if (s.Read(b, 14) != 14) return false;
  h.Type = LoadLE16(b);
  h.OffBits = LoadLE32(b + 10);
  return true;
}

// Always reads just the first 40 bytes of the information header. The extra bytes of a larger
// header stay unread here; LoadBMP seeks past them by using InfoSize.
bool ReadInfoHeader(TStream& s, TBMPHeaders& h) {
  uint8_t b[40];
  if (s.Read(b, 40) != 40) return false;
  h.InfoSize = LoadLE32(b);
  h.Width = int32_t(LoadLE32(b + 4));
  h.Height = int32_t(LoadLE32(b + 8));
  h.BitCount = LoadLE16(b + 14);
  h.Compression = LoadLE32(b + 16);
  h.ClrUsed = LoadLE32(b + 32);
  return true;
}

// Width and height that a texture can be made for; reports the rest.
bool CheckBitmapSize(const TBMPHeaders& h, uint32_t maxW, uint32_t maxH) {
  // Zero or negative sides are refused. This includes the negative height that BMP uses for
  // top-down rows.
  if (h.Width <= 0 || h.Height <= 0) {
    BrennoxCheck(1, BrennoxFormat(msg::kBmpBadSize, h.Width, h.Height));
    return false;
  }
  // The unsigned casts come after the sign test, so they cannot wrap.
  if (uint32_t(h.Width) > maxW || uint32_t(h.Height) > maxH) {
    BrennoxCheck(1, BrennoxFormat(msg::kBmpTooLarge, h.Width, h.Height, maxW, maxH));
    return false;
  }
  return true;
}

// BMP compression codes: uncompressed pixels, and pixels described by channel masks.
constexpr int64_t kBI_RGB = 0;
constexpr int64_t kBI_BITFIELDS = 3;

}  // namespace

// ---------------------------------------------------------------------------
// Pixels

uint32_t PackARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B, uint32_t Format) {
  // Each channel is widened to 32 bits before shifting, so a << 24 stays in an unsigned value.
  // Narrow formats keep each channel's top bits. For example, R5G6B5 of (255, 128, 64) gives (31
  // << 11) | (32 << 5) | 8 = 0xFC08.
  const uint32_t a = A, r = R, g = G, b = B;
  switch (Format) {
    // R8G8B8 packs like A8R8G8B8. WritePixel then stores 3 bytes, so the alpha byte is dropped.
    case FMT_R8G8B8:
    case FMT_A8R8G8B8: return (a << 24) | (r << 16) | (g << 8) | b;
    case FMT_X8R8G8B8:
    case FMT_X8L8V8U8: return (r << 16) | (g << 8) | b;
    case FMT_Q8W8V8U8: return (a << 24) | (r << 16) | (g << 8) | b;
    case FMT_R5G6B5: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case FMT_X1R5G5B5: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case FMT_A1R5G5B5: return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case FMT_A4R4G4B4: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case FMT_X4R4G4B4: return ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case FMT_R3G3B2: return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    case FMT_A8R3G3B2: return (a << 8) | ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    // Single-channel formats: A8 keeps the alpha and L8 takes red as the luminance.
    case FMT_A8: return a;
    case FMT_L8: return r;
    case FMT_A8L8: return (a << 8) | r;
    case FMT_A4L4: return ((a >> 4) << 4) | (r >> 4);
    case FMT_V8U8: return (g << 8) | b;
    case FMT_L6V5U5: return ((r >> 2) << 10) | ((g >> 3) << 5) | (b >> 3);
    case FMT_V16U16: return (g << 24) | (b << 8);
    default: return 0;
  }
}

// Splits 0xAARRGGBB into its four bytes.
uint32_t PackColor(uint32_t ARGB, uint32_t Format) {
  return PackARGB(uint8_t(ARGB >> 24), uint8_t(ARGB >> 16), uint8_t(ARGB >> 8), uint8_t(ARGB), Format);
}

// Turns a packed pixel back into 0xAARRGGBB and rescales narrowed channels with Widen, so the
// round trip is not exact. For example, R5G6B5 0xFC08 comes back as 0xFFFF8141.
uint32_t UnpackColor(uint32_t v, uint32_t Format) {
  auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; };
  switch (Format) {
    case FMT_R8G8B8:
    // Formats with no alpha bits report an alpha of 255.
    case FMT_X8R8G8B8: return (v & 0xFFFFFFu) | 0xFF000000u;
    case FMT_A8R8G8B8: return v;
    case FMT_R5G6B5: return argb(255, Widen((v >> 11) & 31, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
    case FMT_X1R5G5B5: return argb(255, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    case FMT_A1R5G5B5:
      return argb((v & 0x8000) ? 255 : 0, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    case FMT_A4R4G4B4:
      return argb(Widen((v >> 12) & 15, 4), Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
    case FMT_X4R4G4B4: return argb(255, Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
    case FMT_R3G3B2: return argb(255, Widen((v >> 5) & 7, 3), Widen((v >> 2) & 7, 3), Widen(v & 3, 2));
    case FMT_A8R3G3B2:
      return argb((v >> 8) & 255, Widen((v >> 5) & 7, 3), Widen((v >> 2) & 7, 3), Widen(v & 3, 2));
    case FMT_A8: return (v & 255) << 24;
    case FMT_L8: return (v & 255) << 16;
    case FMT_A8L8: return argb((v >> 8) & 255, v & 255, 0, 0);
    case FMT_A4L4: return argb(Widen((v >> 4) & 15, 4), Widen(v & 15, 4), 0, 0);
    case FMT_V8U8:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8: return v;
    case FMT_L6V5U5: return (((v >> 10) & 63) << 18) | (((v >> 5) & 31) << 11) | ((v & 31) << 3);
    case FMT_V16U16: return (v & 0xFFFFu) + ((v >> 16) << 8);
    default: return 0;
  }
}

// Size of a pixel in a locked surface, in bits. Any format not listed gives 0, and LoadBMP,
// FillRect and SaveToStream then treat its pixels as not writable.
int32_t GetFormatBitsPerPixel(uint32_t Format) {
  switch (Format) {
    case FMT_R8G8B8: return 24;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4: return 32;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_A8L8:
    case FMT_V8U8:
    case FMT_L6V5U5:
    case FMT_A8P8:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_D16: return 16;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_L8:
    case FMT_A4L4:
    case FMT_P8: return 8;
    default: return 0;
  }
}

// Smallest power of two at or above n: 300 gives 512, 256 stays 256 and 0 gives 1. The loop stops
// at 0x80000000, so an n above that comes back unchanged.
uint32_t NextPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p < n ? n : p;
}

// ---------------------------------------------------------------------------
// BMP reader

bool LoadBMP(const LockedRect& Locked, const Rect& Target, const SurfaceDesc& Desc, TStream& Stream) {
  // Every offset in the bitmap is taken relative to where the stream stood on entry. The bitmap
  // may therefore start anywhere inside a larger stream.
  const int64_t base = Stream.Position();
  TBMPHeaders h;
  // 1. File header.
  if (!ReadFileHeader(Stream, h)) {
    BrennoxWriteLog(msg::kBmpReadError);
    return false;
  }
  if (h.Type != 0x4D42) {  // "BM"
    BrennoxWriteLog(msg::kBmpNotBmp);
    return false;
  }
  // 2. Information header.
  if (!ReadInfoHeader(Stream, h)) {
    BrennoxWriteLog(msg::kBmpHeaderReadError);
    return false;
  }
  // 3. What this reader can convert.
  if (h.BitCount < 8 || h.BitCount > 32) {
    BrennoxCheck(1, msg::kBmpBitRange);
    return false;
  }
  // Inside 8..32, only whole-byte depths pass. That leaves 8, 16, 24 or 32 bits, so srcBytes below
  // is 1 to 4.
  if (h.BitCount != 8 && h.BitCount != 16 && h.BitCount != 24 && h.BitCount != 32) {
    BrennoxCheck(1, BrennoxFormat(msg::kBmpBitCount, int(h.BitCount)));
    return false;
  }
  // A header shorter than 40 bytes would not hold the fields read above.
  if (h.InfoSize < 40) {
    BrennoxCheck(1, BrennoxFormat(msg::kBmpHeaderSize, h.InfoSize));
    return false;
  }
  // Only kMaxBitmapSide applies here. LoadBitmapFrom has already checked the device's limits
  // before it sized the texture.
  if (!CheckBitmapSize(h, uint32_t(kMaxBitmapSide), uint32_t(kMaxBitmapSide))) return false;
  // Besides uncompressed data, the only form accepted is 32-bit BI_BITFIELDS with the plain masks
  // 0x00FF0000, 0x0000FF00 and 0x000000FF. Its pixels then have the same layout as uncompressed
  // 32-bit ones. Other masks, other depths with masks and every other compression are refused.
  if (h.Compression != kBI_RGB) {
    bool plainFields = false;
    if (h.Compression == kBI_BITFIELDS && h.BitCount == 32) {
      // The red, green and blue masks follow the 40 bytes of the header.
      uint8_t m[12];
      // Moving the stream here does no harm to the later steps. 32-bit data has no palette, and
      // step 7 seeks to the pixel rows by OffBits.
      Stream.SetPosition(base + 14 + 40);
      plainFields = Stream.Read(m, 12) == 12 && LoadLE32(m) == 0x00FF0000u && LoadLE32(m + 4) == 0x0000FF00u &&
                    LoadLE32(m + 8) == 0x000000FFu;
    }
    if (!plainFields) {
      BrennoxCheck(1, BrennoxFormat(msg::kBmpCompression, h.Compression));
      return false;
    }
  }

  // 4. Bytes per pixel.
  const int srcBytes = h.BitCount / 8;
  // The pixel size comes from the texture's format, not from the bitmap: 4 for A8R8G8B8, 2 for
  // R5G6B5, and 0 for a format that GetFormatBitsPerPixel does not list.
  const int dstBytes = GetFormatBitsPerPixel(Desc.Format) / 8;
  if (dstBytes <= 0) {
    BrennoxCheck(1, BrennoxFormat(msg::kBmpTargetFormat, GetFormatName(Desc.Format).c_str()));
    return false;
  }

  // 5. Palette.
  uint8_t palette[1024] = {};
  // A paletted texture stores raw indices, and only an 8-bit bitmap has them.
  if (Desc.Format == FMT_P8 && srcBytes > 1) {
    BrennoxCheck(1, msg::kBmpPaletted);
    return false;
  }
  // Entries are 4 bytes each: blue, green, red, reserved. Entries beyond ClrUsed stay zero, so an
  // index past them gives black.
  if (srcBytes == 1) {
    uint32_t entries = h.ClrUsed == 0 || h.ClrUsed > 256 ? 256 : h.ClrUsed;
    Stream.SetPosition(base + 14 + int64_t(h.InfoSize));
    // The position test catches a seek that did not land where it was asked to.
    if (Stream.Position() != base + 14 + int64_t(h.InfoSize) || Stream.Read(palette, entries * 4) != entries * 4) {
      BrennoxWriteLog(msg::kBmpHeaderReadError);
      return false;
    }
  }

  // 6. Rows and sizes; all the pixel data must be there.
  const int64_t bmpW = h.Width, bmpH = h.Height;
  // Stored rows are padded to a multiple of 4 bytes. Width 3 at 24 bits gives (72 + 31) / 32 * 4 =
  // 12 bytes: 9 of pixels and 3 of padding.
  const int64_t srcRow = (bmpW * h.BitCount + 31) / 32 * 4;
  // Counted from the file header to the end of the last row, so a short file is refused before any
  // texel is written.
  const int64_t need = int64_t(h.OffBits) + srcRow * bmpH;
  const int64_t have = Stream.Size() - base;
  if (need > have) {
    // A stream that ends before base reports 0 bytes available rather than a negative count.
    BrennoxCheck(1, BrennoxFormat(msg::kBmpTruncated, (long long)need, (long long)std::max<int64_t>(have, 0)));
    return false;
  }
  // A rectangle with right below left, or bottom below top, counts as 0 wide or 0 high.
  const int64_t rectW = std::max<int64_t>(0, int64_t(Target.right) - Target.left);
  const int64_t rectH = std::max<int64_t>(0, int64_t(Target.bottom) - Target.top);
  const int64_t rows = std::min(rectH, bmpH);
  int64_t perRow = std::min(rectW, bmpW);
  // The locked pitch bounds the row. With a pitch of 256 and 4-byte pixels, at most 64 pixels per
  // row are written.
  if (Locked.Pitch > 0) perRow = std::min<int64_t>(perRow, Locked.Pitch / dstBytes);
  // Having nothing to copy counts as success: zero rows, zero columns, or a lock that gave no
  // memory.
  if (rows <= 0 || perRow <= 0 || !Locked.pBits) return true;

  // 7. The bottom rows that do not fit are skipped, so that the bitmap's
  // top-left corner lands on the rectangle's top-left corner.
  Stream.SetPosition(base + int64_t(h.OffBits) + (bmpH - rows) * srcRow);

  // 8. Rows bottom-up as stored; stored row k of the rest is image row
  // rows - 1 - k. A bitmap shorter than the rectangle fills its top rows.
  std::vector<uint8_t> row(static_cast<size_t>(srcRow));
  uint8_t* bits = static_cast<uint8_t*>(Locked.pBits);
  // Example: a 100-row bitmap going into a 64-row rectangle first skips 36 stored rows, which are
  // the image's bottom 36. Stored row k = 0 then lands on row 63 and k = 63 on row 0.
  for (int64_t k = 0; k < rows; ++k) {
    // Whole padded rows are read, so the next read starts on a row boundary even when only part of
    // each row is used.
    if (Stream.Read(row.data(), row.size()) != row.size()) {
      BrennoxWriteLog(msg::kBmpHeaderReadError);
      return false;
    }
    uint8_t* dst = bits + (rows - 1 - k) * int64_t(Locked.Pitch);
    const uint8_t* src = row.data();
    for (int64_t x = 0; x < perRow; ++x) {
      uint32_t v;
      switch (srcBytes) {
        case 1: {
          const uint8_t index = src[x];
          // Paletted targets take the index itself; other targets look the colour up and pack it
          // as opaque.
          if (Desc.Format == FMT_P8) {
            v = index;
          } else {
            const uint8_t* e = palette + size_t(index) * 4;  // blue, green, red, reserved
            v = PackARGB(255, e[2], e[1], e[0], Desc.Format);
          }
          break;
        }
        case 2: {
          // 16-bit BMP data is 5-5-5 with the top bit unused. Each channel is widened to 8 bits
          // before PackARGB narrows it for the target, so 0x7FFF gives white.
          const uint32_t p = LoadLE16(src + x * 2);
          v = PackARGB(255, uint8_t(Widen((p >> 10) & 31, 5)), uint8_t(Widen((p >> 5) & 31, 5)),
                       uint8_t(Widen(p & 31, 5)), Desc.Format);
          break;
        }
        case 3: {
          // Each stored pixel holds blue, then green, then red.
          const uint8_t* p = src + x * 3;
          v = PackARGB(255, p[2], p[1], p[0], Desc.Format);
          break;
        }
        // The stored 32-bit value is taken as 0xAARRGGBB, and its top byte is used as alpha by
        // formats that keep one.
        default: v = PackColor(LoadLE32(src + x * 4), Desc.Format); break;
      }
      WritePixel(dst + x * dstBytes, v, dstBytes);
    }
  }
  return true;
}

// Locks level 0 whole and copies the bitmap into its top-left corner. The rectangle is the level's
// full, possibly padded size, so texels outside the bitmap keep their old values. The unlock runs
// even when the copy failed.
bool LoadBMPToTexture(Texture* Tex, TStream& Stream) {
  if (!Tex) return false;
  LockedRect locked{};
  // Here, as in the other checks, a nonzero result from BrennoxCheck means the call failed.
  if (BrennoxCheck(Tex->LockRect(0, &locked, nullptr, 0), msg::kLoadBmpLockFailed) != 0) return false;
  SurfaceDesc desc{};
  Tex->GetLevelDesc(0, &desc);
  Rect r{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
  bool ok = LoadBMP(locked, r, desc, Stream);
  BrennoxCheck(Tex->UnlockRect(0), msg::kLoadBmpUnlockFailed);
  return ok;
}

// ---------------------------------------------------------------------------
// TBXTexture

TBXTexture::TBXTexture(TBrennox* Device, const TBXFormatList& Formats, uint32_t Usage, uint32_t Pool, uint32_t Levels,
                       const std::string& Name)
    : Name(Name), Device(Device), Formats(Formats), Usage(Usage), Pool(Pool), Levels(Levels) {
  // Only textures outside the default pool get their content back after a device rebuild.
  // Default-pool textures are recreated at their size without it.
  Restorable = Pool != POOL_DEFAULT ? 1 : 0;
  // The device calls these lambdas for its release, rebuild, lost, reset and detach events, and
  // the returned ID is what UnregisterResource takes. Without a device, nothing is registered.
  if (Device)
    ID = Device->RegisterResource(
        this, Name, [this] { OnRelease(); }, [this] { OnRebuild(); }, [this] { OnLost(); }, [this] { OnReset(); },
        [this] { Detach(); });
}

TBXTexture::~TBXTexture() {
  BrennoxLogDetail(msg::kTexFree);
  if (Texture) {
    BrennoxCheck(int32_t(Texture->Release()), msg::kTexReleaseFailed);
    Texture = nullptr;
  }
  Backup.reset();
  // Skipped after Detach has cleared Device, so a device that has already let go of this texture
  // is not called.
  if (Device) Device->UnregisterResource(ID);
}

// Called from the device's side. Clearing Device makes Dev() return null, so a later
// CreateDeviceTexture returns false and the destructor does not unregister.
void TBXTexture::Detach() {
  if (Texture) Texture->Release();
  Texture = nullptr;
  Device = nullptr;
}

Device* TBXTexture::Dev() const { return Device ? Device->Device : nullptr; }

// Starts from the device's back-buffer format, replaced by the actual back buffer's format when
// its description can be read. Then the first entry of Formats that the adapter accepts as a
// texture with this Usage wins. If none is accepted, or there is no Direct3D object, the
// back-buffer format is used.
plat::gfx::Format TBXTexture::ChooseFormat() const {
  plat::gfx::Format f = Device->BackBufferFormat;
  if (Surface* bb = Device->GetBackBuffer(0)) {
    SurfaceDesc d{};
    if (Succeeded(bb->GetDesc(&d))) f = d.Format;
  }
  if (Device->Direct3D) {
    for (plat::gfx::Format c : Formats)
      if (Succeeded(Device->Direct3D->CheckDeviceFormat(Device->Adapter, Device->DeviceType, Device->BackBufferFormat,
                                                        Usage, RTYPE_TEXTURE, c)))
        return c;
  }
  return f;
}

// The previous texture is released first, so a failed creation leaves Texture null rather than
// keeping the old one.
bool TBXTexture::CreateDeviceTexture(uint32_t w, uint32_t h) {
  if (Texture) {
    BrennoxLogDetail(msg::kTexRecreateRelease);
    BrennoxCheck(int32_t(Texture->Release()), msg::kTexReleaseFailed);
    Texture = nullptr;
  }
  plat::gfx::Device* dev = Dev();
  if (!dev) return false;  // no device: made when the device comes back
  Format = ChooseFormat();
  BrennoxLogDetail(BrennoxFormat(msg::kTexUseFormat, GetFormatName(Format).c_str()));
  plat::gfx::Texture* t = nullptr;
  HRESULT hr = dev->CreateTexture(w, h, Levels, Usage, Format, plat::gfx::Pool(Pool), &t);
  // On failure, any texture the call still handed back is released, so Texture ends null.
  if (BrennoxCheck(hr, msg::kTexCreateFailed) != 0 || !t) {
    if (t) t->Release();
    t = nullptr;
  }
  Texture = t;
  BrennoxLogDetail(BrennoxFormat(msg::kTexMemory, double(dev->GetAvailableTextureMem()) / 1048576.0));
  // This is set even when creation failed. A format missing from GetFormatBitsPerPixel gives 0, so
  // FillRect writes nothing and SaveToStream writes zero pixels.
  BytesPerPixel = GetFormatBitsPerPixel(Format) / 8;
  return Texture != nullptr;
}

// Width and Height keep the requested size; SaveToStream and the rebuild use them. TexWidth and
// TexHeight follow the device caps: 300 x 200 becomes 300 x 300 on square-only hardware, 512 x 256
// on power-of-two hardware, and 512 x 512 with both.
void TBXTexture::SetSize(uint32_t w, uint32_t h) {
  Width = w;
  Height = h;
  TexWidth = w;
  TexHeight = h;
  if (plat::gfx::Device* dev = Dev()) {
    Caps caps{};
    if (Succeeded(dev->GetDeviceCaps(&caps))) {
      // An oversize request is only logged; creation is still tried at that size.
      if (w > caps.MaxTextureWidth || h > caps.MaxTextureHeight)
        BrennoxWriteLog(BrennoxFormat(msg::kTexTooLarge, int(caps.MaxTextureWidth), int(caps.MaxTextureHeight)));
      if (caps.TextureCaps & PTEXTURECAPS_SQUAREONLY) TexWidth = TexHeight = std::max(TexWidth, TexHeight);
      if (caps.TextureCaps & PTEXTURECAPS_POW2) {
        TexWidth = NextPowerOfTwo(TexWidth);
        TexHeight = NextPowerOfTwo(TexHeight);
      }
    }
  }
  CreateDeviceTexture(TexWidth, TexHeight);
  // Textures outside the default pool start cleared to 0. The write lock in FillRect also turns a
  // file or archive source into a memory source; LoadFromFile sets its source again afterwards.
  if (Texture && Pool != POOL_DEFAULT)
    FillRect(Rect{0, 0, int32_t(TexWidth), int32_t(TexHeight)}, 0, false);
  // Outside a rebuild, a new size means new content, so the kept copy goes and the texture counts
  // as memory-sourced. During a rebuild both are kept, so the rebuild can refill from them.
  if (!Rebuilding) {
    Backup.reset();
    SourceKind = kSourceMemory;
  }
}

// Reads only the headers to size the texture, then rewinds so that LoadBMP reads the bitmap again
// from its file header.
TBXTexture::TLoad TBXTexture::LoadBitmapFrom(TStream& Stream) {
  const int64_t start = Stream.Position();
  TBMPHeaders h;
  if (!ReadFileHeader(Stream, h) || !ReadInfoHeader(Stream, h)) return TLoad::HeaderFailed;
  // The limit is the tighter of kMaxBitmapSide and the device caps. Caps that report 0 are
  // ignored.
  uint32_t maxW = uint32_t(kMaxBitmapSide), maxH = uint32_t(kMaxBitmapSide);
  if (plat::gfx::Device* dev = Dev()) {
    Caps caps{};
    if (Succeeded(dev->GetDeviceCaps(&caps)) && caps.MaxTextureWidth && caps.MaxTextureHeight) {
      maxW = std::min(maxW, caps.MaxTextureWidth);
      maxH = std::min(maxH, caps.MaxTextureHeight);
    }
  }
  if (!CheckBitmapSize(h, maxW, maxH)) return TLoad::HeaderFailed;
  // Outside a rebuild, SetSize drops Backup. Any copy of the bitmap therefore has to be made after
  // this call, which LoadFromStream does.
  SetSize(uint32_t(h.Width), uint32_t(h.Height));
  Stream.SetPosition(start);
  // A missing texture (no device, or creation failed) is told apart from a bad header, so
  // LoadFromStream can keep the bitmap for later.
  if (!Texture) return TLoad::NoTexture;
  return LoadBMPToTexture(Texture, Stream) ? TLoad::Done : TLoad::PixelsFailed;
}

void TBXTexture::LoadFromFile(const std::string& FileName, const std::string& ArchiveName) {
  const bool archive = !ArchiveName.empty();
  if (archive)
    BrennoxLogDetail(
        BrennoxFormat(msg::kLoadArchive, ID, Name.c_str(), ArchiveName.c_str(), FileName.c_str()));
  else
    BrennoxLogDetail(BrennoxFormat(msg::kLoadFile, ID, Name.c_str(), FileName.c_str()));
  bool failed = false;
  // Exceptions from reading the file or archive are logged and turned into a reported failure.
  try {
    std::unique_ptr<TMemoryStream> s;
    if (archive) {
      s = ExtractFromArchive(ArchiveName, FileName);
    } else {
      s = std::make_unique<TMemoryStream>();
      s->LoadFromFile(FileName);
    }
    // Only a bad header or a bad size counts as failure here. NoTexture and PixelsFailed go
    // unreported by this method.
    failed = LoadBitmapFrom(*s) == TLoad::HeaderFailed;
  } catch (const std::exception& e) {
    BrennoxWriteLog(e.what());
    failed = true;
  }
  if (failed) {
    if (archive)
      BrennoxCheck(1, FileName + msg::kAt + ArchiveName + msg::kLoadError);
    else
      BrennoxCheck(1, FileName + msg::kLoadError);
  }
  // The source is kept either way, so that a rebuild tries it again.
  if (archive) {
    SourceKind = kSourceArchive;
    this->ArchiveName = ArchiveName;
    ArchiveID = FileName;
  } else {
    SourceKind = kSourceFile;
    this->FileName = FileName;
  }
}

void TBXTexture::LoadFromStream(TStream& Stream) {
  BrennoxLogDetail(BrennoxFormat(msg::kLoadStream, ID));
  // Remembered so that the copy below starts at the bitmap, not where LoadBitmapFrom left the
  // stream.
  const int64_t start = Stream.Position();
  TLoad r = TLoad::HeaderFailed;
  try {
    r = LoadBitmapFrom(Stream);
  } catch (const std::exception& e) {
    BrennoxWriteLog(e.what());
    r = TLoad::HeaderFailed;
  }
  // OnRebuild reads this to decide whether its copy reached the texture.
  FLastLoad = r;
  if (r == TLoad::HeaderFailed) BrennoxCheck(1, msg::kStreamLoadError);
  SourceKind = kSourceMemory;
  // Loaded while the device is gone: keep the bitmap so the rebuild that
  // follows the device's return can put it in.
  if (r == TLoad::NoTexture && Restorable && !Rebuilding) {
    Stream.SetPosition(start);
    auto copy = std::make_unique<TMemoryStream>();
    // Copies from start to the end of the stream in 64 KiB pieces, and a read of 0 bytes ends the
    // copy. This is skipped during a rebuild, where the stream being read is Backup itself.
    std::vector<uint8_t> buf(65536);
    for (;;) {
      size_t n = Stream.Read(buf.data(), buf.size());
      if (n == 0) break;
      copy->Write(buf.data(), n);
    }
    copy->SetPosition(0);
    Backup = std::move(copy);
  }
}

void TBXTexture::LoadFromBitmap(const TMemoryStream& Bitmap) {
  BrennoxLogDetail(BrennoxFormat(msg::kLoadBitmap, ID));
  // Reading goes through a separate stream built from the bytes, because Bitmap is const and
  // cannot be read from or repositioned.
  TMemoryStream s(Bitmap.Bytes());
  LoadFromStream(s);
  SourceKind = kSourceMemory;
}

// Writes a 54-byte header and uncompressed 32-bit rows for Width x Height, not the padded TexWidth
// x TexHeight. For 2 x 2, the size field is 16 + 54 = 70.
void TBXTexture::SaveToStream(TStream& Stream) {
  const uint32_t w = Width, h = Height;
  std::vector<uint8_t> out;
  out.reserve(54 + size_t(w) * h * 4);
  out.push_back('B');
  out.push_back('M');
  Put32(out, w * h * 4 + 54);
  // Two reserved 16-bit fields, both zero.
  Put32(out, 0);
  // Offset of the pixels from the start of the file, then the 40-byte information header.
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  // One plane at 32 bits, then compression 0 (uncompressed) and the pixel byte count.
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, w * h * 4);
  // Horizontal and vertical resolution, colours used and important colours, all 0.
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  const size_t pixels = out.size();
  // The pixel area starts zeroed, so a failed lock still writes a complete bitmap of transparent
  // black.
  out.resize(pixels + size_t(w) * h * 4, 0);
  int32_t pitch = 0;
  void* bits = nullptr;
  Rect r{0, 0, int32_t(w), int32_t(h)};
  // A read-only lock, so LockRect leaves SourceKind as it is.
  if (w && h && LockRect(0, &r, LOCK_READONLY, pitch, bits) && bits) {
    const int bpp = std::clamp(BytesPerPixel, 0, 4);
    uint8_t* o = out.data() + pixels;
    // BMP stores the bottom row first, so y counts down from h - 1.
    for (int64_t y = int64_t(h) - 1; y >= 0; --y) {
      const uint8_t* src = static_cast<const uint8_t*>(bits) + y * pitch;
      for (uint32_t x = 0; x < w; ++x) {
        // Each texel is unpacked to 0xAARRGGBB and written little-endian, which gives the blue,
        // green, red, alpha byte order of a 32-bit BMP.
        uint32_t v = UnpackColor(bpp ? ReadPixel(src + size_t(x) * bpp, bpp) : 0, Format);
        WritePixel(o, v, 4);
        o += 4;
      }
    }
    Unlock();
  }
  Stream.Write(out.data(), out.size());
}

// R is clipped to the texture; for example, {-5, 0, 10, 10} on an 8 x 8 texture fills {0, 0, 8,
// 8}. An empty clip, an unknown pixel size or a failed lock writes nothing.
void TBXTexture::FillRect(const Rect& R, uint32_t Color, bool KeepAlpha) {
  if (!Texture) return;
  Rect r{std::max(R.left, 0), std::max(R.top, 0), std::min<int32_t>(R.right, int32_t(TexWidth)),
         std::min<int32_t>(R.bottom, int32_t(TexHeight))};
  if (r.right <= r.left || r.bottom <= r.top) return;
  const int bpp = std::clamp(BytesPerPixel, 0, 4);
  if (bpp == 0) return;
  int32_t pitch = 0;
  void* bits = nullptr;
  // A writable lock, so a file or archive source becomes a memory source here.
  if (!LockRect(0, &r, 0, pitch, bits) || !bits) return;
  const uint32_t packed = PackColor(Color, Format);
  for (int32_t y = 0; y < r.bottom - r.top; ++y) {
    uint8_t* p = static_cast<uint8_t*>(bits) + int64_t(y) * pitch;
    for (int32_t x = 0; x < r.right - r.left; ++x, p += bpp) {
      // Keeps each texel's alpha and takes its RGB from Color. For example, 0x80FF0000 over
      // 0x40112233 in A8R8G8B8 gives 0x40FF0000.
      if (KeepAlpha) {
        uint32_t old = UnpackColor(ReadPixel(p, bpp), Format);
        WritePixel(p, PackColor((old & 0xFF000000u) | (Color & 0x00FFFFFFu), Format), bpp);
      } else {
        WritePixel(p, packed, bpp);
      }
    }
  }
  Unlock();
}

bool TBXTexture::LockRect(uint32_t Level, const Rect* R, uint32_t Flags, int32_t& Pitch, void*& Bits) {
  // Cleared first, so every failure leaves the caller with a null Bits.
  Pitch = 0;
  Bits = nullptr;
  // A writable lock can make the pixels differ from the file, so file and archive sources become
  // memory sources. OnRelease then saves the pixels instead of relying on a reload. This happens
  // even when the lock then fails; kSourceNone stays as it is.
  if (!(Flags & LOCK_READONLY) && SourceKind != kSourceNone) SourceKind = kSourceMemory;
  if (!Texture) {
    BrennoxCheck(1, msg::kNoTexture);
    return false;
  }
  LockedRect locked{};
  if (BrennoxCheck(Texture->LockRect(Level, &locked, R, Flags), msg::kLockRectFailed) != 0) return false;
  // Unlock releases this level. Only one level is remembered, so a second lock before Unlock
  // replaces it.
  FLockedLevel = Level;
  Pitch = locked.Pitch;
  Bits = locked.pBits;
  return true;
}

void TBXTexture::Unlock() {
  if (!Texture) return;
  BrennoxCheck(Texture->UnlockRect(FLockedLevel), msg::kUnlockFailed);
}

void TBXTexture::OnRelease() {
  if (!Texture) return;
  // A copy still held means the last rebuild did not get it back into the
  // texture (its pixels could not be written): the copy, not the empty
  // texture, is the content to keep.
  if (SourceKind == kSourceMemory && Restorable && !Backup) {
    auto b = std::make_unique<TMemoryStream>();
    SaveToStream(*b);
    b->SetPosition(0);
    Backup = std::move(b);
  }
  Texture->Release();
  Texture = nullptr;
}

void TBXTexture::OnRebuild() {
  // While set, SetSize keeps Backup and SourceKind, and LoadFromStream does not copy the stream it
  // is reading.
  Rebuilding = 1;
  if (Restorable) {
    switch (SourceKind) {
      case kSourceNone:
        // A texture never loaded from anything comes back at its size, cleared.
        if (Width && Height) SetSize(Width, Height);
        break;
      // LoadFromFile records the same source again, so SourceKind ends as it began.
      case kSourceFile: LoadFromFile(FileName); break;
      case kSourceArchive: LoadFromFile(ArchiveID, ArchiveName); break;
      default:
        if (Backup) {
          // The copy goes only once it is back in a texture.
          Backup->SetPosition(0);
          LoadFromStream(*Backup);
          if (Texture && FLastLoad == TLoad::Done) Backup.reset();
        } else if (Width && Height) {
          SetSize(Width, Height);
        }
        break;
    }
  } else if (Width && Height) {
    SetSize(Width, Height);
  }
  Rebuilding = 0;
}

// Textures in other pools survive a lost device. Default-pool ones are released here with no copy,
// since they are not Restorable.
void TBXTexture::OnLost() {
  if (Pool == POOL_DEFAULT) OnRelease();
}

void TBXTexture::OnReset() {
  // Recreated at Width x Height; SetSize does not clear default-pool textures.
  if (Pool == POOL_DEFAULT && Width && Height) SetSize(Width, Height);
}
