// Fuzz target for the sprite and motion definition readers: any text either
// gives definitions whose every index is in range, or a definition error;
// nothing else escapes, and nothing is read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Definitions.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so a read past it is caught.
  char* copy = static_cast<char*>(std::malloc(size ? size : 1));
  for (size_t i = 0; i < size; ++i) copy[i] = char(data[i]);
  std::string_view text(copy, size);
  try {
    TSpriteDataList def = ParseSpriteDefinition(text, "fuzz.spr");
    Require(def.Count >= 0 && def.Count <= MaxDefinitionParts);
    Require(def.Parts.size() == size_t(def.Count));
    for (int k = 0; k < def.Count; ++k) {
      int p = def.Parts[size_t(k)].Parent;
      Require(p == -1 || (p >= 0 && p < def.Count && p != k));
      // Following the parents ends.
      int steps = 0;
      for (int q = k; q != -1; q = def.Parts[size_t(q)].Parent) Require(++steps <= def.Count + 1);
    }
  } catch (const EDefinitionError& e) {
    Require(e.Member() == "fuzz.spr");
  }
  try {
    auto motions = ParseMotionDefinition(text, "fuzz.mot");
    Require(motions.size() <= size / 2 + 1);
    for (const auto& m : motions) {
      Require(m.PartCount >= 0 && m.PartCount <= MaxDefinitionParts);
      Require(m.Rows.size() == size_t(m.PartCount));
    }
  } catch (const EDefinitionError& e) {
    Require(e.Member() == "fuzz.mot");
  }
  std::free(copy);
  return 0;
}
