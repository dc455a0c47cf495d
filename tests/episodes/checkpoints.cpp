/*
 * Gives the episode checks their view of objects: a class name from an object's dynamic type,
 * whether an object counts as an enemy, and whether it shows on the 640 x 480 screen. StepView
 * answers per-step questions from its trace lines, its counts of live objects now and on the step
 * before, and the world's items. Made and Gone build Checkpoints, each a name with a test run on
 * every step's view. Gone keeps state across steps in a record its test shares.
 */
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <unordered_map>
#include <memory>

#include "actors/Enemy.h"
#include "actors/enemies/Zako2Bars.h"
#include "bosses/Boss1.h"
#include "bosses/BossBase.h"
#include "bosses/Funnels.h"
#include "bosses/Stage2Machine.h"
#include "core/Main.h"
#include "engine/graphics/PolyJoint.h"
#include "tests/episodes/EpisodeCheck.h"

namespace vlcheck {

// The object's class: its type's name (a class that derives from a shared
// base may keep the base's name in TOBJ.Name).
const std::string& ClassOf(const TOBJ& o) {
  // Cached per type; unordered_map nodes do not move, so the returned references stay valid as
  // more types are added.
  static std::unordered_map<const std::type_info*, std::string> names;
  const std::type_info& t = typeid(o);
  auto it = names.find(&t);
  if (it != names.end()) return it->second;
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && d ? d : t.name();
  std::free(d);
  // Keeps the part after the last "::", so "vlcheck::TCellA" becomes "TCellA"; a failed demangle
  // falls back to the raw name.
  if (const size_t colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return names.emplace(&t, name).first->second;
}

bool EnemyByClass(const TOBJ& o) {
  // The group is checked on every call; only the type-based answer is cached.
  if (o.Group == GroupEnemy || o.Group == GroupFunnel || o.Group == GroupObstacle) return true;
  static std::unordered_map<const std::type_info*, bool> byType;
  const std::type_info& t = typeid(o);
  auto it = byType.find(&t);
  if (it == byType.end())
    it = byType
             .emplace(&t, dynamic_cast<const TEnemy*>(&o) || dynamic_cast<const TBossBase*>(&o) ||
                              dynamic_cast<const TBoss*>(&o) || dynamic_cast<const TStage2Machine*>(&o) ||
                              dynamic_cast<const TFunnel*>(&o) || dynamic_cast<const TZako2_03*>(&o))
             .first;
  return it->second;
}

bool OnScreen(const TOBJ& o) {
  // The object's own position with 32 pixels of margin is enough. Failing that, any visible part's
  // bounding box must overlap the screen strictly, so a box from x = -50 to x = 0 does not count.
  if (o.X >= -32 && o.X <= 672 && o.Y >= -32 && o.Y <= 512) return true;
  const int parts = std::clamp(o.PartCount, 0, MaxObjectParts);
  for (int i = 0; i < parts; ++i) {
    const TJoint* j = o.Parts[size_t(i)];
    if (!j || !j->Sprite || !j->Sprite->Visible) continue;
    float x0 = j->Sprite->Vertices[0].x, x1 = x0, y0 = j->Sprite->Vertices[0].y, y1 = y0;
    for (const TSpriteVertex& v : j->Sprite->Vertices) {
      x0 = std::min(x0, v.x);
      x1 = std::max(x1, v.x);
      y0 = std::min(y0, v.y);
      y1 = std::max(y1, v.y);
    }
    if (x1 > 0 && y1 > 0 && x0 < 640 && y0 < 480) return true;
  }
  return false;
}

bool StepView::Made(const std::string& cls) const {
  return std::find(lines_.begin(), lines_.end(), "made " + cls) != lines_.end();
}

int StepView::Alive(const std::string& cls) const {
  const auto it = alive_.find(cls);
  return it == alive_.end() ? 0 : it->second;
}

int StepView::AliveBefore(const std::string& cls) const {
  const auto it = aliveBefore_.find(cls);
  return it == aliveBefore_.end() ? 0 : it->second;
}

const TOBJ* StepView::First(const std::string& cls) const {
  for (const TOBJ* o : world_.Items)
    if (!o->Dead && (o->Name == cls || ClassOf(*o) == cls)) return o;
  return nullptr;
}

Checkpoint Made(const std::string& cls) {
  // Objects made through the creation table leave a trace line; others are
  // seen when they first appear in the world.
  return {"made " + cls,
          [cls](const StepView& v) { return v.Made(cls) || (v.Alive(cls) > 0 && v.AliveBefore(cls) == 0); }};
}

Checkpoint Gone(const std::string& cls, Exit how, const std::string& name) {
  struct Seen {
    int HP = 1;
    bool InPlay = false;
  };
  // Shared, so every copy of the checkpoint's test updates one record.
  auto seen = std::make_shared<Seen>();
  return {name, [cls, how, seen](const StepView& v) {
            if (const TOBJ* o = v.First(cls)) {
              seen->HP = o->HP;
              // (A boss that only flies through a cut scene has no fight to end.)
              if (v.World().Phase == PhasePlaying && !v.World().CutScene) seen->InPlay = true;
            }
            // Fires only on the step where the live count drops from above zero to zero.
            if (!(v.AliveBefore(cls) > 0 && v.Alive(cls) == 0)) return false;
            for (const TOBJ* o : v.World().Items)
              if (o->Dead && (o->Name == cls || ClassOf(*o) == cls)) seen->HP = o->HP;
            // Beaten needs HP at or below 0; any other exit needs HP above 0. Either way the
            // object must have been seen in play. A boss that fled with HP 5 does not count as
            // beaten.
            const bool ended = seen->InPlay && (how == Exit::Beaten) == (seen->HP <= 0);
            // Reset, so a later appearance must be seen in play again before it can end.
            seen->InPlay = false;
            return ended;
          }};
}

}  // namespace vlcheck
