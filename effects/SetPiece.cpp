#include "effects/SetPiece.h"

#include <map>

namespace {

std::map<int32_t, TSetPieceMaker>& Makers() {
  static std::map<int32_t, TSetPieceMaker> makers;
  return makers;
}

}  // namespace

bool RegisterSetPiece(int32_t First, int32_t Last, TSetPieceMaker Maker) {
  for (int32_t t = First; t <= Last; ++t) Makers()[t] = Maker;
  return true;
}

const TSetPieceMaker* FindSetPiece(int32_t Type) {
  auto it = Makers().find(Type);
  return it == Makers().end() ? nullptr : &it->second;
}
