// The game's own world on a synthetic program folder, for the tests that
// play through the screens as a player does: the null graphics backend,
// injected keys, the window counted as active, the settings and hooks put
// back afterwards. The world is the main form's (with the hooks the program
// installs at start-up) or a bare one that loaded the shared data.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/Unit1.h"
#include "core/WorldLinks.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "support/EpisodeSetup.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace vltest {

class ProgramWorldTest : public ::testing::Test {
 protected:
  // The folder's contents; change before SetUp runs (in the constructor).
  vlfix::ProgramOptions FolderOptions;

  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    savedSettings = CaptureSettings();
    savedActive = ExEffectsActive;
    savedHooks = WorldHooks();
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    vlepisode::TakeInput();
    const std::string entered = vlepisode::EnterFolder(dir.Path(), FolderOptions);
    ASSERT_EQ(entered, "");
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
    ResetButtons();
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->DebugOption = TBXDebugOptions{};
    brennox->Loaded();
  }
  void TearDown() override {
    EndWorld();
    brennox.reset();
    WorldHooks() = savedHooks;
    ApplySettings(savedSettings);
    ExEffectsActive = savedActive;
    SetObjectFactoryLog(nullptr);
    vlepisode::ReleaseInput();
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }

  // The program's own start-up: the main form makes the world with its
  // hooks (the episode-1 events, the scripts) in place. Music and sound off.
  void StartForm() {
    std::string why;
    form = vlepisode::StartProgram(*brennox, nullptr, &why);
    ASSERT_NE(form, nullptr) << why;
    world = form->World;
  }
  // A world that loaded the shared data, without the main form.
  void StartWorld() {
    MusicOn = 0;
    SoundOn = 0;
    ownWorld = std::make_unique<TOBJList>(brennox.get(), TOBJList::LoadAll);
    world = ownWorld.get();
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
  }

  // Ends the world (the program's shut-down: settings and scores written).
  void EndWorld() {
    form.reset();
    ownWorld.reset();
    world = nullptr;
  }

  // Steps with these keys held (each step on its own: keys pressed anew).
  // Every step runs AfterStep when one is set.
  void StepWith(std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      plat::input::InjectReleaseAllKeys();
      for (int k : keys) plat::input::InjectKey(k, true);
      world->Step();
      if (AfterStep) AfterStep();
    }
  }
  // A press and a release, as a player taps a key.
  void Tap(int key, int n = 1) {
    for (int i = 0; i < n; ++i) {
      StepWith({key});
      StepWith({});
    }
  }
  template <class T>
  T* Find() const {
    for (int i = 0; i < world->Count(); ++i)
      if (auto* o = dynamic_cast<T*>(world->GetObject(i)); o && !o->Dead) return o;
    return nullptr;
  }
  int CountLive(const std::string& name) const {
    int n = 0;
    for (int i = 0; i < world->Count(); ++i) n += !world->GetObject(i)->Dead && world->GetObject(i)->Name == name;
    return n;
  }
  // Steps (with the keys held) until done; false when it never is.
  bool StepUntil(const std::function<bool()>& done, int max = 600, std::initializer_list<int> keys = {}) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      StepWith(keys);
    }
    return done();
  }

  vlfix::TempDir dir{"vl-program-world"};
  std::string oldCwd;
  TConfigValues savedSettings;
  uint8_t savedActive = 0;
  TWorldHooks savedHooks;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TOBJList> ownWorld;
  TOBJList* world = nullptr;
  std::vector<std::string> factoryLog;
  std::function<void()> AfterStep;
};

}  // namespace vltest
