// The world an episode run starts from, shared by the episode tests and the
// episode benchmarks (no test framework here, so a benchmark replaying a
// run's key tape starts from exactly what the run started from):
//   - a synthetic program folder with a named player (automatic upload off,
//     effect level 2, the extra effects on, every other setting the game's
//     default) and no opening movie, the title following the movie screen;
//   - the keyboard injected, the window counted as active;
//   - the program's own start-up (the main form, with the hooks it
//     installs) on the caller's device, music and sound off;
//   - per step: the visual generator seeded anew when an episode loads, so
//     a run and its replay draw the same jitter from there on.
// The trace the program writes on request is followed line by line.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Settings.h"
#include "core/Unit1.h"
#include "engine/base/Define.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/input/Input.h"
#include "tools/fixtures/InputTape.h"
#include "tests/support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"

namespace vlepisode {

// The pilot's name in the settings file.
inline constexpr const char* kPilotName = "pilot";
// The visual generator's seed from the moment an episode loads.
inline constexpr uint32_t kVisualSeed = 4711;

// The folder of an episode run.
inline vlfix::ProgramOptions FolderOptions() {
  vlfix::ProgramOptions o;
  o.movie = vlfix::ProgramMovie::None;
  o.playerName = kPilotName;
  // Stored archives: the same members, written in a fraction of the time.
  o.compressArchives = false;
  return o;
}

// Writes the program folder into dir and makes it the program's folder and
// the working folder. Empty, or what failed.
inline std::string EnterFolder(const std::string& dir, const vlfix::ProgramOptions& options = FolderOptions()) {
  try {
    vltest::MakeProgramFolder(dir, options);
  } catch (const std::exception& e) {
    return std::string("cannot write the program folder: ") + e.what();
  }
  plat::fs::SetProgramFolderForTesting(dir);
  if (chdir(dir.c_str()) != 0) return "cannot enter " + dir;
  return {};
}

// The keyboard injected (every key up) and the window counted as active.
inline void TakeInput() {
  plat::input::SetInjectionForTesting(true);
  plat::input::InjectReleaseAllKeys();
  plat::app::Application::Instance().SetActiveOverride(true);
}
inline void ReleaseInput() {
  plat::app::Application::Instance().ClearActiveOverride();
  plat::input::InjectReleaseAllKeys();
  plat::input::SetInjectionForTesting(false);
}

// The program's start-up on the device (and its window, none on the null
// backend): the main form makes the world. Music and sound off. The form,
// or none with the reason in why.
inline std::unique_ptr<TForm1> StartProgram(TBrennox& device, plat::app::Window* window, std::string* why) {
  auto form = std::make_unique<TForm1>(window, &device, nullptr);
  form->FormCreate();
  if (!form->World) {
    if (why) *why = "the main form made no world";
    return nullptr;
  }
  if (!form->World->StartupError.empty()) {
    if (why) *why = form->World->StartupError;
    return nullptr;
  }
  MusicOn = 0;
  SoundOn = 0;
  return form;
}

// Follows the trace file: the lines written since the last call.
class TraceFollower {
 public:
  explicit TraceFollower(std::string path = {}) : path_(std::move(path)) {}
  void SetPath(const std::string& path) {
    path_ = path;
    offset_ = 0;
  }
  std::vector<std::string> Next() {
    std::vector<std::string> lines;
    std::ifstream in(path_);
    if (!in) return lines;
    in.seekg(offset_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    in.clear();
    in.seekg(0, std::ios::end);
    offset_ = in.tellg();
    return lines;
  }

 private:
  std::string path_;
  std::streamoff offset_ = 0;
};

// Whether the lines of one step asked for an episode to load.
inline bool LoadsAnEpisode(const std::vector<std::string>& stepLines) {
  const std::string load = "request " + std::to_string(RequestLoadStage);
  for (const std::string& l : stepLines)
    if (l == load) return true;
  return false;
}

// What every step of a run does after the world's step, before any drawing:
// the visual generator seeded anew when the step loads an episode.
inline void AfterWorldStep(const std::vector<std::string>& stepLines) {
  if (LoadsAnEpisode(stepLines)) RandSeed = kVisualSeed;
}

// One step of a run from its tape: exactly the mask's keys held.
inline void StepWithKeys(TOBJList& world, uint32_t mask) {
  vlfix::InputTape::Inject(mask);
  world.Step();
}

}  // namespace vlepisode
