// Reading and comparing the screenshots the program saves (P): whether a
// picture shows anything, and how much of it changed from another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Bytes.h"

namespace vltest {

// The screenshot file as a picture; an empty picture when it cannot be read.
inline vlfix::Image LoadShot(const std::filesystem::path& file) {
  try {
    return vlfix::DecodeBmp(vlfix::ReadFileBytes(file.string()));
  } catch (...) {
    return {};
  }
}

// How far two screenshots differ: the share of pixels whose colour moved by
// more than a quarter on some channel (1 when the sizes differ).
inline double ShareChanged(const vlfix::Image& a, const vlfix::Image& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
  size_t changed = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(int((p >> (8 * c)) & 255) - int((q >> (8 * c)) & 255)) > 64) {
          ++changed;
          break;
        }
    }
  return double(changed) / double(a.width * a.height);
}

// The share of pixels that are not black.
inline double ShareLit(const vlfix::Image& a) {
  size_t lit = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) lit += (a.At(x, y) & 0xFFFFFF) > 0x101010;
  return a.width ? double(lit) / double(a.width * a.height) : 0.0;
}

// The share of the picture its commonest colour covers (colours compared
// on their upper four bits): near 1 for a blank screen of any colour.
inline double ShareOfCommonestColour(const vlfix::Image& a) {
  if (a.pixels.empty()) return 1.0;
  std::unordered_map<uint32_t, size_t> counts;
  size_t best = 0;
  for (uint32_t p : a.pixels) best = std::max(best, ++counts[p & 0xF0F0F0u]);
  return double(best) / double(a.pixels.size());
}

// A picture that shows nothing: one colour (black, white, anything) over
// nearly all of it.
inline bool IsBlank(const vlfix::Image& a) { return ShareOfCommonestColour(a) > 0.97; }

}  // namespace vltest
