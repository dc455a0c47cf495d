// Helpers of the configuration, name-entry and question tests: recording
// stand-ins for the selection bar and the arrows, a temporary program
// folder as the current directory, and key presses that step a screen the
// way the world would (poll, then Move).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ScreenLinks.h"
#include "platform/app/App.h"
#include "tests/screens/screen_fixture.h"
#include "tools/fixtures/TempDir.h"

namespace vlconfig {

class TFakeCursor : public TGlassCursorLink {
 public:
  TFakeCursor(TOBJList* w, int32_t width) : TGlassCursorLink(w), Width(width) { Name = "TGlassCursor"; }
  void AddItem(int32_t X, int32_t Y) override { Items.push_back({X, Y}); }
  void ClearItems() override {
    Items.clear();
    Idx = 0;
  }
  void MoveBy(int32_t d) override {
    const int n = int(Items.size());
    Idx = n ? ((Idx + d) % n + n) % n : 0;
  }
  int32_t Index() const override { return Idx; }
  void Hide() override { Shown = false; }
  void Show() override { Shown = true; }
  std::pair<int32_t, int32_t> At() const { return Items.empty() ? std::pair<int32_t, int32_t>{-1, -1} : Items[size_t(Idx)]; }
  int32_t Width = 0;
  std::vector<std::pair<int32_t, int32_t>> Items;
  int32_t Idx = 0;
  bool Shown = true;
};

class TFakeArrow : public TArrowLink {
 public:
  TFakeArrow(TOBJList* w, int32_t x, int32_t y, int32_t kind) : TArrowLink(w), PosX(x), PosY(y), Kind(kind) {
    Name = "TArrow";
  }
  void SetPos(int32_t x, int32_t y) override {
    PosX = x;
    PosY = y;
  }
  void Hide() override { Shown = false; }
  void Show() override { Shown = true; }
  int32_t PosX = 0, PosY = 0, Kind = 0;
  bool Shown = true;
};

class ConfigScreenTest : public vlscreens::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved = CaptureSettings();
    savedActive = ExEffectsActive;
    ResetSettingsToDefaults();
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    using vltest::ScopedRegistration;
    regs.push_back(std::make_unique<ScopedRegistration>("TGlassCursor", [](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
      return new TFakeCursor(&w, a.Count() > 2 ? a.Int(2) : 0);
    }));
    regs.push_back(std::make_unique<ScopedRegistration>("TArrow", [](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
      return new TFakeArrow(&w, a.Int(0), a.Int(1), a.Int(2));
    }));
  }
  void TearDown() override {
    world->KillAll();
    world->FreeDeadObjects();
    regs.clear();
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
    ApplySettings(saved);
    ExEffectsActive = savedActive;
    ScreenTest::TearDown();
  }
  // Adds a screen to the world as its creator would.
  template <class T, class... A>
  T* Open(A... args) {
    auto* s = new T(world.get(), args...);
    world->Add(s);
    return s;
  }
  // One step of the screen with these keys down (the world's poll first).
  void StepKeys(TOBJ* s, std::initializer_list<int> keys) {
    Hold(keys);
    s->Move();
  }
  // A press and a release of one key.
  void Tap(TOBJ* s, int key) {
    StepKeys(s, {key});
    StepKeys(s, {});
  }
  void Taps(TOBJ* s, int key, int n) {
    for (int i = 0; i < n; ++i) Tap(s, key);
  }
  template <class T>
  T* Find() const {
    for (int i = 0; i < world->Count(); ++i)
      if (auto* o = dynamic_cast<T*>(world->GetObject(i)); o && !o->Dead) return o;
    return nullptr;
  }

  vlfix::TempDir dir{"vl-config"};
  std::string oldCwd;
  TConfigValues saved;
  uint8_t savedActive = 1;
  std::vector<std::unique_ptr<vltest::ScopedRegistration>> regs;
};

}  // namespace vlconfig
