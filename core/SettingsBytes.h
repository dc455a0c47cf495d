// Little-endian field access for the settings and score files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/Endian.h"

namespace settings_bytes {

inline int32_t GetI32(const uint8_t* p) { return LoadLEI32(p); }
inline void PutI32(uint8_t* p, int32_t v) { StoreLEI32(p, v); }

// Reads the int32 at offset into v when the data holds all four bytes.
inline bool TakeI32(const uint8_t* data, size_t size, size_t offset, int32_t& v) {
  if (offset > size || size - offset < 4) return false;
  v = GetI32(data + offset);
  return true;
}

inline bool TakeU8(const uint8_t* data, size_t size, size_t offset, uint8_t& v) {
  if (offset >= size) return false;
  v = data[offset];
  return true;
}

}  // namespace settings_bytes

#include <string>
#include <vector>

namespace settings_bytes {

// Reads at most maxBytes from the start of a file (name matched without
// regard to case). False when there is no such regular file or it cannot be
// opened; a short file gives fewer bytes.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);

}  // namespace settings_bytes
