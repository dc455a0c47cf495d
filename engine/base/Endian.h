// Little-endian loads and stores: every file format of the game (archives,
// bitmaps, waves, meshes, settings, scores, replays) stores its numbers so.
#pragma once

#include <cstdint>

inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LoadLEI32(const uint8_t* p) { return int32_t(LoadLE32(p)); }
inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void StoreLEI32(uint8_t* p, int32_t v) { StoreLE32(p, uint32_t(v)); }
