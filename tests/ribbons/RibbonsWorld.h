// A world on the null device for the ribbon, marker, filter and wipe tests:
// settings at their defaults, no definitions, the shared textures sized so
// patterns map, sounds and screen shakes recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tools/fixtures/TempDir.h"

// Test fixture that builds a world on the null graphics device. SetUp points the program folder
// and working directory at a temporary folder, resets settings and builds the engine and the
// world. TearDown undoes those steps in roughly reverse order.
class RibbonsWorld : public testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    // The working directory is saved so TearDown can return to it; if getcwd fails, "." is used
    // instead.
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::gfx::Null().recordCalls = false;
    // The program folder and the working directory both point at the temporary folder, so files
    // opened by relative path land there.
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    plat::input::SetInjectionForTesting(true);
    SetObjectFactoryLog([this](const std::string& l) { factoryLog.push_back(l); });
    ResetObjectFactoryLog();
    ResetSettingsToDefaults();
    // The effect setting comes from the virtual WithExEffects, so a subclass such as
    // RibbonsWorldPlain can run the same tests with it set to 0.
    ExEffects = WithExEffects();
    ExEffectsActive = ExEffects;
    SoundOn = 1;
    // The engine gets no window (nullptr), which the null backend chosen above allows.
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->DebugOption = TBXDebugOptions();
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
    ASSERT_TRUE(world->Sprites);
    world->Sprites->DrawEnabled = 1;
    // Each shared texture that exists is sized 256 x 256 so sprite patterns can map into it; null
    // ones are skipped.
    for (TBXTexture* t : {TexEffects1, TexEffects9, TexGauge})
      if (t) t->SetSize(256, 256);
    // Every effect sound is recorded as a (name, a, b) tuple for tests to inspect.
    fx::SetEffectAudioObserver([this](const std::string& what, int a, int b) { sounds.emplace_back(what, a, b); });
  }
  // The observer is cleared first so nothing it captures outlives the fixture. The world is reset
  // before the engine because the world was built on the engine's pointer.
  void TearDown() override {
    fx::SetEffectAudioObserver(nullptr);
    world.reset();
    brennox.reset();
    SetObjectFactoryLog(nullptr);
    ResetSettingsToDefaults();
    plat::input::SetInjectionForTesting(false);
    plat::fs::SetProgramFolderForTesting("");
    // ADD_FAILURE rather than an assertion, so a failed chdir is reported without cutting TearDown
    // short.
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  virtual uint8_t WithExEffects() const { return 1; }

  // Constructs T with the world as owner followed by Args, then adds it to the world's list and
  // returns it for inspection.
  template <class T, class... A>
  T* Make(A... Args) {
    T* o = new T(world.get(), Args...);
    world->Add(o);
    return o;
  }
  // Counts only live items whose Name matches, so killed objects that have not yet been freed are
  // not counted.
  int Count(const std::string& Name) const {
    int n = 0;
    for (const TOBJ* o : world->Items)
      if (!o->Dead && o->Name == Name) ++n;
    return n;
  }
  // The sprites of one world frame with the given priority.
  std::vector<const TSpriteEX*> Drawn(uint16_t Priority) {
    // The sprite list is cleared first, so the result holds only this frame's sprites. Null
    // entries and other priorities are skipped.
    world->Sprites->Clear();
    for (TOBJ* o : world->Items)
      if (!o->Dead) o->Draw();
    std::vector<const TSpriteEX*> out;
    for (const TSpriteEX* s : world->Sprites->Sprites)
      if (s && s->Priority == Priority) out.push_back(s);
    return out;
  }
  // Reads colour component 0 of the given part's sprite; Part is not range-checked.
  static uint8_t Alpha(const TOBJ* o, int Part = 0) { return o->Parts[size_t(Part)]->Sprite->GetColorComponent(0); }

  vlfix::TempDir dir{"vl-ribbons"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  std::vector<std::string> factoryLog;
  std::vector<std::tuple<std::string, int, int>> sounds;
};

class RibbonsWorldPlain : public RibbonsWorld {
 protected:
  uint8_t WithExEffects() const override { return 0; }
};
