// The scene loader's picture checks and its 32-bit decoding of the
// episode-1 pictures, on any bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "core/SceneLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TBitmap32 b = DecodeBitmap32(data, size);
    if (b.Pixels.size() != size_t(b.Width) * size_t(b.Height)) __builtin_trap();
    volatile uint32_t sink = b.Pixel(b.Width - 1, b.Height - 1);
    (void)sink;
  } catch (const std::runtime_error&) {
  }
  return 0;
}
