// Helpers of the episode-4 boss tests: the set-piece tests' world on the
// null device (with its scene manager, so the core can be projected) in
// episode 4, with the program folder's sprite and motion definitions, the
// stand-in ship, and the scene camera put where the episode's script puts it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bosses/Stage4Boss1.h"
#include "bosses/Stage4Boss2.h"
#include "core/Definitions.h"
#include "engine/graphics/QMScene.h"
#include "playfield/playfield_fixture.h"
#include "tools/fixtures/Definitions.h"

namespace boss4test {

using playtest::TStandInShip;

class Boss4Test : public playtest::PlayfieldTest {
 protected:
  void SetUp() override {
    PlayfieldTest::SetUp();
    world->Stage = 3;
    world->TimeLeft = LimitTimeMs;
    world->MotherShipHP = FullMotherShipHP;
    for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
      std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".spr") == 0)
        world->SpriteDefs.push_back(ParseSpriteDefinition(text, name));
      else
        for (auto& m : ParseMotionDefinition(text, name)) world->MotionDefs.push_back(std::move(m));
    }
  }

  template <class T>
  T* Add(T* o) {
    world->Add(o);
    return o;
  }
  std::vector<TOBJ*> Live(const std::string& name) const {
    std::vector<TOBJ*> r;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) r.push_back(o);
    return r;
  }
  size_t Mark() const { return world->Items.size(); }
  // Objects of a class added since the mark (dead or alive).
  int AddedSince(size_t mark, const std::string& name) const {
    int n = 0;
    for (size_t i = mark; i < world->Items.size(); ++i) n += world->Items[i]->Name == name;
    return n;
  }
  int SoundsScaled(int id, int percent) const {
    int n = 0;
    const std::string what = "sound-scaled-" + std::to_string(percent);
    for (const auto& [w, a, b] : sounds) n += w == what && a == id;
    return n;
  }
};

}  // namespace boss4test
