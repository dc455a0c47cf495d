// The determinism harness of the world tests: the world's state after a
// step as named fields with a running hash, and the comparison of two runs
// that names the first step and the fields that differ there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace vltest {

// The state of the world after a step, as named fields.
struct Snapshot {
  std::vector<std::pair<std::string, int64_t>> Fields;
  uint64_t Hash = 1469598103934665603ull;
  void Put(std::string name, int64_t v) {
    Fields.emplace_back(std::move(name), v);
    for (int i = 0; i < 8; ++i) Hash = (Hash ^ uint64_t((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  }
};

// Adds the fields of one object beyond the common ones (prefix "object[i].").
using ObjectFields = std::function<void(Snapshot&, const std::string& prefix, const TOBJ&)>;

inline Snapshot Capture(const TOBJList& w, const ObjectFields& extra = {}) {
  Snapshot s;
  s.Put("Frame", w.Frame);
  s.Put("Score", w.Score);
  s.Put("HitCount", w.HitCount);
  s.Put("RandomSeed", w.RandomSeed);
  s.Put("ScrollDistance", w.ScrollDistance);
  s.Put("ObjectCount", w.Count());
  for (int i = 0; i < w.Count(); ++i) {
    const TOBJ* o = w.GetObject(i);
    std::string p = "object[" + std::to_string(i) + "].";
    s.Put(p + "Group", o->Group);
    s.Put(p + "X", o->X);
    s.Put(p + "Y", o->Y);
    s.Put(p + "HP", o->HP);
    s.Put(p + "Age", o->Age);
    s.Put(p + "Dead", o->Dead);
    if (o->PartCount > 0 && o->Parts[0]) {
      s.Put(p + "PartX", int64_t(o->Parts[0]->Sprite->X * 256));
      s.Put(p + "PartY", int64_t(o->Parts[0]->Sprite->Y * 256));
    }
    if (extra) extra(s, p, *o);
  }
  return s;
}

// Empty when both runs agree; else the first step that differs and the
// fields that differ there.
inline std::string FirstMismatch(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t step = 0; step < n; ++step) {
    if (a[step].Hash == b[step].Hash) continue;
    std::ostringstream out;
    out << "step " << step << ":";
    size_t m = std::max(a[step].Fields.size(), b[step].Fields.size());
    for (size_t i = 0; i < m; ++i) {
      const auto* fa = i < a[step].Fields.size() ? &a[step].Fields[i] : nullptr;
      const auto* fb = i < b[step].Fields.size() ? &b[step].Fields[i] : nullptr;
      if (fa && fb && fa->first == fb->first && fa->second == fb->second) continue;
      out << " " << (fa ? fa->first : fb->first) << " (" << (fa ? std::to_string(fa->second) : "-") << " vs "
          << (fb ? std::to_string(fb->second) : "-") << ")";
    }
    return out.str();
  }
  if (a.size() != b.size()) return "runs of different length";
  return {};
}

}  // namespace vltest
