// The program folder's sprite and motion definitions ("Data/sprites.BIN" as
// the folder tool writes it) loaded into a world the way the world's own
// loading does: sprite definitions by member, motions numbered across the
// ".mot" members in archive order.
#pragma once

#include <string>
#include <string_view>

#include "core/Definitions.h"
#include "core/Main.h"
#include "tools/fixtures/Definitions.h"

namespace vltest {

// When PinnedMember is given, empty motions are put before that member as
// needed for its first motion to be row PinnedRow: for a family whose rows
// are fixed while members before it are still short of their own counts.
inline void LoadProgramDefinitions(TOBJList& World, std::string_view PinnedMember = {}, int PinnedRow = 0) {
  World.SpriteDefs.clear();
  World.MotionDefs.clear();
  for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (name.ends_with(".spr")) {
      World.SpriteDefs.push_back(ParseSpriteDefinition(text, name));
      continue;
    }
    if (!PinnedMember.empty() && name == PinnedMember)
      while (World.MotionDefs.size() < size_t(PinnedRow)) World.MotionDefs.emplace_back();
    for (auto& m : ParseMotionDefinition(text, name)) World.MotionDefs.push_back(std::move(m));
  }
}

}  // namespace vltest
