// Textures of the device component: loaded from a BMP file, an archive
// member, a stream or an in-memory bitmap, or created empty (render
// targets). A texture chooses its pixel format from a preference list,
// rounds its size where the device needs it, converts the bitmap into its
// format and restores itself after the device is re-created or reset.
//
// Also here: packing and unpacking of pixels per format, and the BMP reader.
//
// BMP files read: the 14-byte file header and an information header of at
// least 40 bytes; 8 bits with palette, 16 bits (5-5-5, see below), 24 and
// 32 bits (the fourth byte is alpha), uncompressed (32-bit files that
// declare the plain A8R8G8B8 bit fields are read as uncompressed), stored
// bottom-up, the pixel data where the file header's offset says. A bitmap
// smaller than the texture lands in its top-left corner; rows and columns
// beyond the texture are skipped. Anything else (top-down or empty images,
// other bit counts, compression, pixel data cut short) is refused with a log
// line and a failed check, and the texture keeps what SetSize made.
//
// 16-bit pixels are read as X1R5G5B5 (the layout of uncompressed 16-bit
// BMPs): each 5-bit field is widened to 8 bits as v * 255 / 31 and the top
// bit is ignored (alpha 255), the same widening UnpackColor uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Stream.h"
#include "engine/graphics/Brennox9.h"
#include "platform/gfx/Gfx.h"

// ---------------------------------------------------------------------------
// Pixels

// Pixel value of format from an ARGB colour: each channel keeps its top bits.
uint32_t PackColor(uint32_t ARGB, uint32_t Format);
uint32_t PackARGB(uint8_t A, uint8_t R, uint8_t G, uint8_t B, uint32_t Format);
// ARGB from a pixel value; an n-bit field widens as v * 255 / (2^n - 1).
uint32_t UnpackColor(uint32_t Value, uint32_t Format);
// 8, 16, 24 or 32; 0 for formats the engine cannot address by the byte.
int32_t GetFormatBitsPerPixel(uint32_t Format);
// Smallest power of two not below n (1 for 0 and 1).
uint32_t NextPowerOfTwo(uint32_t n);

// ---------------------------------------------------------------------------
// BMP reader

// Reads the BMP that starts at the stream's position into a locked area
// (pitch and bits of the target rectangle's top-left texel; the format from
// the surface description). False when nothing (or not everything) was
// read; the reason is in the log.
bool LoadBMP(const plat::gfx::LockedRect& Locked, const plat::gfx::Rect& Target, const plat::gfx::SurfaceDesc& Desc,
             TStream& Stream);
// Locks level 0 whole, reads the BMP into it, unlocks.
bool LoadBMPToTexture(plat::gfx::Texture* Texture, TStream& Stream);

// Largest bitmap side the loaders accept when no device tells its own limit.
constexpr int32_t kMaxBitmapSide = 16384;

// ---------------------------------------------------------------------------

class TBXTexture {
 public:
  // SourceKind values.
  static constexpr uint8_t kSourceNone = 0;
  static constexpr uint8_t kSourceFile = 1;
  static constexpr uint8_t kSourceArchive = 2;
  static constexpr uint8_t kSourceMemory = 3;  // a stream, or pixels produced in memory

  // Stores the settings and registers with the device; no texture yet.
  TBXTexture(TBrennox* Device, const TBXFormatList& Formats, uint32_t Usage, uint32_t Pool, uint32_t Levels,
             const std::string& Name = {});
  ~TBXTexture();
  TBXTexture(const TBXTexture&) = delete;
  TBXTexture& operator=(const TBXTexture&) = delete;

  // (Re)creates an empty texture for a w x h image (TexWidth x TexHeight
  // after the device's rounding); a non-default pool is filled with 0.
  void SetSize(uint32_t w, uint32_t h);
  // A BMP file, or with ArchiveName the member FileName of that archive.
  void LoadFromFile(const std::string& FileName, const std::string& ArchiveName = {});
  // A BMP starting at the stream's position.
  void LoadFromStream(TStream& Stream);
  // A bitmap held in memory as a BMP (read from its start).
  void LoadFromBitmap(const TMemoryStream& Bitmap);
  // The content as a 32-bit BMP of Width x Height.
  void SaveToStream(TStream& Stream);
  // Fills the rectangle (clipped to the texture) with PackColor(Color);
  // with KeepAlpha every texel keeps its alpha and takes Color's RGB.
  void FillRect(const plat::gfx::Rect& R, uint32_t Color, bool KeepAlpha);
  // Locks a level (null rectangle: whole). A writing lock marks the content
  // as the program's own. False (and a logged failure) without a texture.
  bool LockRect(uint32_t Level, const plat::gfx::Rect* R, uint32_t Flags, int32_t& Pitch, void*& Bits);
  void Unlock();

  // Device-change callbacks (registered with the device).
  void OnRelease();
  void OnRebuild();
  void OnLost();
  void OnReset();

  int32_t ID = -1;
  std::string Name;
  TBrennox* Device = nullptr;  // null once the device component went away first
  plat::gfx::Format Format = plat::gfx::FMT_UNKNOWN;
  TBXFormatList Formats;
  uint32_t Width = 0, Height = 0;        // size asked for (the bitmap's)
  uint32_t TexWidth = 0, TexHeight = 0;  // size of the device texture
  plat::gfx::Texture* Texture = nullptr;
  uint32_t Usage = 0;
  uint32_t Pool = plat::gfx::POOL_MANAGED;
  uint32_t Levels = 0;
  int32_t BytesPerPixel = 0;
  uint8_t Restorable = 0;
  uint8_t SourceKind = kSourceNone;
  std::string FileName;
  std::string ArchiveName, ArchiveID;
  std::unique_ptr<TMemoryStream> Backup;  // 32-bit BMP copy while the device is gone
  uint8_t Rebuilding = 0;

 private:
  enum class TLoad { HeaderFailed, PixelsFailed, NoTexture, Done };
  TLoad LoadBitmapFrom(TStream& Stream);
  bool CreateDeviceTexture(uint32_t w, uint32_t h);
  plat::gfx::Format ChooseFormat() const;
  plat::gfx::Device* Dev() const;
  void Detach();

  uint32_t FLockedLevel = 0;
  TLoad FLastLoad = TLoad::Done;
};
