// The program folder's sprite and motion definitions loaded into a world,
// for every test of the last boss.
#pragma once

#include <string_view>

#include "core/Definitions.h"
#include "core/Main.h"
#include "tools/fixtures/Definitions.h"
#include "tools/fixtures/LastBossDefinitions.h"

namespace lbtest {

// Loads the definitions into World in the archive's order. The members
// before the last boss's may still hold fewer motions than the finished
// folder gives them; its own poses are read from row 60 on, so any
// shortfall before its member is filled with empty motions.
inline void LoadProgramDefinitions(TOBJList& World) {
  for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spr") == 0) {
      World.SpriteDefs.push_back(ParseSpriteDefinition(text, name));
      continue;
    }
    if (name == "stage5boss3.mot")
      while (World.MotionDefs.size() < size_t(vlfix::LastBossFirstMotion)) World.MotionDefs.emplace_back();
    for (auto& m : ParseMotionDefinition(text, name)) World.MotionDefs.push_back(std::move(m));
  }
}

}  // namespace lbtest
