#include <algorithm>
#include <memory>

#include "core/Main.h"
#include "tests/episodes/EpisodeCheck.h"

namespace vlcheck {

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
    if (!o->Dead && o->Name == cls) return o;
  return nullptr;
}

Checkpoint Made(const std::string& cls) {
  // Objects made through the creation table leave a trace line; others are
  // seen when they first appear in the world.
  return {"made " + cls,
          [cls](const StepView& v) { return v.Made(cls) || (v.Alive(cls) > 0 && v.AliveBefore(cls) == 0); }};
}

Checkpoint Ended(const std::string& cls, const std::string& name) {
  return {name, [cls](const StepView& v) { return v.AliveBefore(cls) > 0 && v.Alive(cls) == 0; }};
}

}  // namespace vlcheck
