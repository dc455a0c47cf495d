/*
 * A table from set-piece type to maker, filled by static registrations, plus small helpers for
 * materials, hidden frames and parameters.
 */
#include "effects/SetPiece.h"

#include <map>

#include "engine/graphics/QMScene.h"

namespace {

std::map<int32_t, TSetPieceMaker>& Makers() {
  // The map is function-local and built on first use, so registrations in other files' static
  // initialisers find it ready.
  static std::map<int32_t, TSetPieceMaker> makers;
  return makers;
}

}  // namespace

bool RegisterSetPiece(int32_t First, int32_t Last, TSetPieceMaker Maker) {
  // Registering a type again replaces its maker; First above Last registers nothing but still
  // returns true.
  for (int32_t t = First; t <= Last; ++t) Makers()[t] = Maker;
  return true;
}

const TSetPieceMaker* FindSetPiece(int32_t Type) {
  auto it = Makers().find(Type);
  // Entries of a std::map do not move, so the pointer stays valid when other types are registered
  // later.
  return it == Makers().end() ? nullptr : &it->second;
}

plat::gfx::Material MaterialOf(const TMeshMaterial& M) {
  plat::gfx::Material m{};
  m.Diffuse = {M.Diffuse, M.Diffuse, M.Diffuse, 1};
  m.Ambient = {M.Ambient, M.Ambient, M.Ambient, 1};
  m.Specular = {M.Specular, M.Specular, M.Specular, 1};
  m.Emissive = {M.Emissive, M.Emissive, M.Emissive, 1};
  m.Power = M.Power;
  return m;
}

bool IsHidden(const TFrameManager* Object) { return Object && Object->Frame && Object->Frame->HiddenMode == 1; }

void SetHidden(TFrameManager* Object, bool Hidden) {
  if (Object && Object->Frame) Object->Frame->HiddenMode = Hidden ? 1 : 0;
}

float ParamAt(std::span<const float> P, size_t I) { return I < P.size() ? P[I] : 0.0f; }
