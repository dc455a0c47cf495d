// A world with a device on the null backend for the text, menu and HUD
// objects: the shared textures get the synthetic program's sizes, so the
// texture coordinates each sprite carries read back as texel rectangles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace hudtest {

struct Rect {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const Rect&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "(" << r.X1 << "," << r.Y1 << ")-(" << r.X2 << "," << r.Y2 << ")";
}

// The texel rectangle a sprite shows (from its vertices' coordinates).
inline Rect Texels(const TSpriteEX* s) {
  const TBXTexture* t = s->GetTexture();
  const float w = t ? float(t->Width) : 1.0f, h = t ? float(t->Height) : 1.0f;
  return {int(std::lround(s->Vertices[0].tu * w)), int(std::lround(s->Vertices[0].tv * h)),
          int(std::lround(s->Vertices[5].tu * w)), int(std::lround(s->Vertices[5].tv * h))};
}
// The quad on the screen: top-left and bottom-right vertex (unturned quads).
struct Quad {
  float X1, Y1, X2, Y2;
};
inline Quad QuadOf(const TSpriteEX* s) { return {s->Vertices[0].x, s->Vertices[0].y, s->Vertices[5].x, s->Vertices[5].y}; }
inline uint8_t A(const TSpriteEX* s) { return uint8_t(s->Color >> 24); }
inline uint8_t R(const TSpriteEX* s) { return uint8_t(s->Color >> 16); }
inline uint8_t G(const TSpriteEX* s) { return uint8_t(s->Color >> 8); }
inline uint8_t B(const TSpriteEX* s) { return uint8_t(s->Color); }

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
    ResetButtons();
    SoundOn = 0;
    MusicOn = 0;
    savedResolution = ResolutionIndex;
    ResolutionIndex = 1;
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
    SizeTexture(TexFont, 256, 128);
    SizeTexture(TexFontGothic, 512, 512);
    SizeTexture(TexGauge, 512, 512);
    SizeTexture(TexEffects1, 256, 256);
    SizeTexture(TexEffects9, 256, 256);
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    ResolutionIndex = savedResolution;
    SetObjectFactoryLog(nullptr);
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
  }
  static void SizeTexture(TBXTexture* t, uint32_t w, uint32_t h) {
    if (!t) return;
    t->Width = w;
    t->Height = h;
  }
  // Adds an object to the world and returns it.
  template <class T>
  T* Add(T* o) {
    world->Add(o);
    return o;
  }
  // The sprites the objects hand to the sprite manager this frame, in list
  // order (every live object of the world, or only the given ones).
  std::vector<TSpriteEX*> Drawn(const std::vector<TOBJ*>& only = {}) {
    world->Sprites->Clear();
    if (only.empty()) {
      for (TOBJ* o : world->Items)
        if (!o->Dead) o->Draw();
    } else {
      for (TOBJ* o : only) o->Draw();
    }
    return world->Sprites->Sprites;
  }
  // One world step.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) world->Step();
  }
  int CountNamed(const std::string& name, bool liveOnly = true) const {
    int n = 0;
    for (TOBJ* o : world->Items)
      if (o->Name == name && (!liveOnly || !o->Dead)) n += 1;
    return n;
  }
  std::vector<TOBJ*> Named(const std::string& name) const {
    std::vector<TOBJ*> out;
    for (TOBJ* o : world->Items)
      if (o->Name == name && !o->Dead) out.push_back(o);
    return out;
  }

  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  std::vector<std::string> factoryLog;
  int32_t savedResolution = 1;
};

}  // namespace hudtest
