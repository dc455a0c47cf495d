// What the world benchmarks share: one null device for every world (made
// once, 640 x 480 with a depth buffer as the program makes it), and the
// draw-list build that follows a step.
#pragma once

#include <memory>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace vlbench {

inline TBrennox& SharedNullDevice() {
  static std::unique_ptr<TBrennox> d = [] {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::input::SetInjectionForTesting(true);
    SetObjectFactoryLog([](const std::string&) {});
    auto dev = std::make_unique<TBrennox>(nullptr);
    dev->Loaded();
    dev->ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
    return dev;
  }();
  return *d;
}

// Every object's Draw, the sort and the vertex build, on a fresh list.
// Returns the sprites queued.
inline size_t BuildDrawList(TOBJList& w) {
  TSpriteEXManager& m = *w.Sprites;
  m.Clear();
  for (TOBJ* o : w.Items)
    if (!o->Dead) o->Draw();
  m.Sort();
  m.BuildVertices();
  return m.Sprites.size();
}

}  // namespace vlbench
