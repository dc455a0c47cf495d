// Helpers of the screen tests: a bare world whose pad is driven by injected
// keys, stand-ins that record the objects the screens make by name, and a
// record of the sounds the screens play.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/screens/ScreenInput.h"
#include "platform/app/App.h"
#include "tests/core/world_fixture.h"

namespace vlscreens {

inline std::vector<std::string>& SoundLog() {
  static std::vector<std::string> log;
  return log;
}

class ScreenTest : public vltest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SoundLog().clear();
    SetScreenSoundObserver([](int id, int ch) { SoundLog().push_back(std::to_string(id) + "/" + std::to_string(ch)); });
    savedSoundOn = SoundOn;
    savedMusicOn = MusicOn;
    SoundOn = 1;
    MusicOn = 0;
    standIns = std::make_unique<vltest::ScopedStandIns>(StandInNames(), &made);
  }
  void TearDown() override {
    standIns.reset();
    SetScreenSoundObserver(nullptr);
    SoundOn = savedSoundOn;
    MusicOn = savedMusicOn;
    WorldTest::TearDown();
  }
  // Names made by the screens that the tests only count: every class of
  // other parts of the game.
  virtual std::vector<std::string> StandInNames() const { return {"TBox", "TMoji"}; }

  // The keys down in this step (all others up), then the world's poll.
  void Hold(std::initializer_list<int> keys) {
    plat::input::InjectReleaseAllKeys();
    for (int k : keys) plat::input::InjectKey(k, true);
    world->PollInput();
  }
  std::string Sounds() const {
    std::string s;
    for (const auto& e : SoundLog()) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  // The records of made objects whose text starts with Prefix.
  std::string Made(const std::string& prefix) const {
    std::string s;
    for (const auto& e : made.Events)
      if (e.rfind(prefix, 0) == 0) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  int CountMade(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : made.Events) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  vltest::ProbeLog made;
  std::unique_ptr<vltest::ScopedStandIns> standIns;
  uint8_t savedSoundOn = 1, savedMusicOn = 1;
};

}  // namespace vlscreens
