// The program's own episode-1 timeline in a test world, for the tests that
// describe the episode's stretch (the climb, the sun, the storm tunnel to its
// flash, the descent): the event table of the program folder's
// "Data/Stage1.BIN", read by the scene loader as the game reads it, and the
// world's episode-1 hooks, which fire its events by distance every playing
// step. The tests then start the episode at distance 0 and let the table
// place the climb and the descent, so a timeline that breaks the episode
// fails them.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "core/Main.h"
#include "core/SceneLoad.h"
#include "core/Stage1File.h"
#include "core/WorldLinks.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Stage1.h"

namespace vltest {

// The classes the table makes besides the sky's own (the warnings, the
// wave spawners, the gunships, the boss) and the mecha spawner the climb
// makes: a sky test stands them in.
inline const std::vector<std::string>& Stage1WaveClasses() {
  static const std::vector<std::string> names = {"TWarningGauge2", "TZ01Gene", "TZ02Gene", "TZ03Gene", "TZ04Gene",
                                                 "TZ04Warn",       "TZako05",  "TTransGene", "TBoss"};
  return names;
}

// The world's episode-1 hooks (the event runner) for the life of the
// object; the hooks before are put back.
class ScopedStage1Hooks {
 public:
  ScopedStage1Hooks() : saved_(WorldHooks()) { InstallStage1Hooks(); }
  ~ScopedStage1Hooks() { WorldHooks() = saved_; }
  ScopedStage1Hooks(const ScopedStage1Hooks&) = delete;
  ScopedStage1Hooks& operator=(const ScopedStage1Hooks&) = delete;

 private:
  TWorldHooks saved_;
};

// Writes the program folder's episode-1 file into dir (its "Data" folder)
// and reads it into the world through the scene loader, as scene 0 is
// loaded (the working folder is dir meanwhile). Empty, or what failed.
inline std::string LoadProgramStage1(TOBJList& world, const std::string& dir) {
  try {
    vlfix::WriteProgramStage1(dir, vlfix::ProgramOptions{});
  } catch (const std::exception& e) {
    return std::string("cannot write the episode file: ") + e.what();
  }
  char buf[4096];
  const std::string back = getcwd(buf, sizeof buf) ? buf : ".";
  if (chdir(dir.c_str()) != 0) return "cannot enter " + dir;
  std::string error;
  world.Stage = 0;
  try {
    LoadSceneData(world);
  } catch (const std::exception& e) {
    error = std::string("the scene loader refused the episode: ") + e.what();
  }
  if (chdir(back.c_str()) != 0 && error.empty()) error = "cannot return to " + back;
  if (error.empty() && Stage1Events.Last <= 0) error = "the episode file brought no events";
  return error;
}

// The table's first event of a type, its index (-1 when there is none).
inline int Stage1EventOf(int32_t type) {
  for (int i = 0; i <= Stage1Events.Last && i < Stage1EventSlots; ++i)
    if (Stage1Events.Type[size_t(i)] == type) return i;
  return -1;
}

}  // namespace vltest
