#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <unordered_map>
#include <memory>

#include "core/Main.h"
#include "tests/episodes/EpisodeCheck.h"

namespace vlcheck {

// The object's class: its type's name (a class that derives from a shared
// base may keep the base's name in TOBJ.Name).
const std::string& ClassOf(const TOBJ& o) {
  static std::unordered_map<const std::type_info*, std::string> names;
  const std::type_info& t = typeid(o);
  auto it = names.find(&t);
  if (it != names.end()) return it->second;
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && d ? d : t.name();
  std::free(d);
  if (const size_t colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return names.emplace(&t, name).first->second;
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

Checkpoint Ended(const std::string& cls, const std::string& name) {
  return {name, [cls](const StepView& v) { return v.AliveBefore(cls) > 0 && v.Alive(cls) == 0; }};
}

}  // namespace vlcheck
