// A fight played live from a scripted pilot's keys, its replay saved to a
// folder, loaded into a fresh world and played back: the world's state after
// every step of both, for the tests that check a replay repeats a fight.
// No test framework here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Replay.h"
#include "core/Settings.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"

namespace vltest {

// The first live object of class T in the world, or null.
template <class T>
T* FindLive(const TOBJList& w) {
  for (int i = 0; i < w.Count(); ++i)
    if (auto* o = dynamic_cast<T*>(w.GetObject(i)); o && !o->Dead) return o;
  return nullptr;
}

// Holds the arrow keys that bring the ship to within 6 px of (tx, ty).
inline void SteerToward(const TOBJ& ship, int tx, int ty) {
  using plat::input::InjectKey;
  InjectKey(plat::app::VK_RIGHT, ship.X < tx - 6);
  InjectKey(plat::app::VK_LEFT, ship.X > tx + 6);
  InjectKey(plat::app::VK_DOWN, ship.Y < ty - 6);
  InjectKey(plat::app::VK_UP, ship.Y > ty + 6);
}

struct RecordedFight {
  int Steps = 0;
  int Episode = 0;       // the episode the replay is saved as
  std::string Folder;    // where the replay is saved
  // A fresh world (the live run's, then the playback's).
  std::function<std::unique_ptr<TOBJList>()> Make = [] { return std::make_unique<TOBJList>(nullptr); };
  // Readies the world: recording when `playback` is false.
  std::function<void(TOBJList&, bool playback)> SetUp;
  // The keys of live step i.
  std::function<void(const TOBJList&, int)> Pilot;
  // The fight's own fields, added to every step's state in both runs.
  std::function<void(const TOBJList&, vlgame::Snapshot&)> Fields;
  // Looks at the live world after each step, and once after the last.
  std::function<void(const TOBJList&)> Observe;
  std::function<void(const TOBJList&)> AfterLive;

  std::vector<vlgame::Snapshot> Live, Back;
  std::vector<int> DrawnLive, DrawnBack;
  std::string Error;  // a replay that could not be saved or loaded

  void Run() {
    {
      std::unique_ptr<TOBJList> w = Make();
      TOBJList& live = *w;
      Live = vlgame::RunAttempt(
          live, Steps, false, [&](TOBJList& x) { SetUp(x, false); }, [&](int i) { Pilot(live, i); }, &DrawnLive,
          [&](const TOBJList& x, vlgame::Snapshot& s) {
            if (Fields) Fields(x, s);
            if (Observe) Observe(x);
          });
      if (AfterLive) AfterLive(live);
      std::string why;
      if (!SaveReplay(*live.Replay, Episode, PlayerName, live.Score, 0, 0, live.WeaponType, 0, nullptr, &why,
                      Folder)) {
        Error = "the replay was not saved: " + why;
        return;
      }
    }
    std::unique_ptr<TOBJList> w = Make();
    TReplay* r = WorldReplay(w.get());
    std::string why;
    if (!r || r->ScanReplayFolder(Folder) != 1 || !r->LoadFromFile(r->Entries[0].FileName, &why, Folder)) {
      Error = "the saved replay was not loaded: " + why;
      return;
    }
    Back = vlgame::RunAttempt(
        *w, Steps, true, [&](TOBJList& x) { SetUp(x, true); }, [](int) {}, &DrawnBack, Fields);
  }

  // What differs between the live run and its playback: empty when the two
  // are the same at every step.
  std::string Mismatch() const {
    if (!Error.empty()) return Error;
    if (Live.size() != Back.size()) return "the playback ran " + std::to_string(Back.size()) + " steps";
    std::string m = vlgame::FirstMismatch(Live, Back);
    if (m.empty() && DrawnLive != DrawnBack) m = "the playback drew other steps";
    return m;
  }
};

}  // namespace vltest
