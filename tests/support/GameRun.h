// The real program in a synthetic program folder on a private X server, for
// the end-to-end tests: its window, real key presses, its screenshots, the
// trace it writes (VARNOLITH_TRACE), which says where it is, and its progress
// (VARNOLITH_PROGRESS), which says how many steps it has run and which keys
// its last step saw. Everything waits on the program's own progress; the
// wall clock only guards against a program that hangs (HangGuard), so a
// busy machine gives the same verdict as an idle one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Process.h"
#include "support/ProgressFile.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"

namespace vltest {

// How long a wait on the program's progress may last before the program is
// taken to hang: generous, for a machine whose every core is busy. A wait
// ends as soon as its condition holds, so this costs nothing otherwise.
inline constexpr std::chrono::milliseconds HangGuard = std::chrono::minutes(3);

// Where a key shows on the program's pad: a button (Z X C A S D Q W E, the
// digits 1 to 7) or a direction (the arrows). Keys off the pad (P, Esc)
// reach the program as key messages instead.
struct PadKey {
  int Button = -1;         // 0..15, or -1
  int AxisX = 0, AxisY = 0;  // the direction, or 0
  bool OnPad() const { return Button >= 0 || AxisX != 0 || AxisY != 0; }
  bool HeldIn(const Progress& p) const {
    if (Button >= 0) return (p.Buttons >> Button) & 1u;
    return (AxisX != 0 && p.AxisX == AxisX) || (AxisY != 0 && p.AxisY == AxisY);
  }
};
inline PadKey PadKeyOf(const std::string& key) {
  static const char* const buttons[16] = {"z", "x", "c", "a", "s", "d", "q", "w",
                                          "e", "1", "2", "3", "4", "5", "6", "7"};
  PadKey k;
  for (int b = 0; b < 16; ++b)
    if (key == buttons[b]) k.Button = b;
  if (key == "Left") k.AxisX = -1;
  if (key == "Right") k.AxisX = 1;
  if (key == "Up") k.AxisY = -1;
  if (key == "Down") k.AxisY = 1;
  return k;
}

class GameRun {
 public:
  // Makes the folder (the built program placed in it) and starts the
  // program there with sound on SDL's dummy driver and extra variables
  // ("{folder}" in a value stands for the folder's path). With captureStderr
  // the program's standard error goes to a file in the folder (StderrText).
  GameRun(const XServer& x, vlfix::ProgramOptions options, std::map<std::string, std::string> extraEnv = {},
          bool captureStderr = false)
      : display_(x.Display()), keys_(x.Display()) {
    namespace fsys = std::filesystem;
    dir_ = fsys::temp_directory_path() /
           ("vl-run-" + std::to_string(getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    options.executable = (fsys::path(BuildDir()) / "varnolith").string();
    vltest::MakeProgramFolder(dir_.string(), options);
    std::map<std::string, std::string> env{{"DISPLAY", display_},
                                           {"SDL_VIDEODRIVER", "x11"},
                                           {"SDL_AUDIODRIVER", "dummy"},
                                           {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                           {"VL_NO_MESSAGEBOX", "1"},
                                           {"VARNOLITH_TRACE", TracePath().string()},
                                           {"VARNOLITH_PROGRESS", ProgressPath().string()}};
    for (auto& [k, v] : extraEnv) {
      std::string value = v;
      for (size_t at; (at = value.find("{folder}")) != std::string::npos;) value.replace(at, 8, dir_.string());
      env[k] = value;
    }
    game_ = std::make_unique<ChildProcess>(std::vector<std::string>{(dir_ / "varnolith").string()}, env,
                                           dir_.string(), captureStderr ? StderrPath().string() : std::string());
    WaitFor(
        [&] {
          window_ = Sh("xdotool search --onlyvisible --name '^varnolith$' 2>/dev/null | head -1");
          return !window_.empty() || !game_->Running();
        },
        HangGuard);
  }
  ~GameRun() {
    game_.reset();
    std::error_code ec;
    // A failed test leaves what the program wrote and showed for a look:
    // its trace, progress, standard error and screenshots.
    if (::testing::Test::HasFailure()) {
      const std::filesystem::path kept = dir_.string() + "-failed";
      std::filesystem::create_directories(kept, ec);
      for (const char* name : {"trace.txt", "progress.txt", "stderr.txt"})
        std::filesystem::copy(dir_ / name, kept / name, ec);
      std::filesystem::copy(dir_ / "Screenshots", kept / "Screenshots", std::filesystem::copy_options::recursive, ec);
      std::printf("what the program left is in %s\n", kept.string().c_str());
    }
    std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& Folder() const { return dir_; }
  std::filesystem::path TracePath() const { return dir_ / "trace.txt"; }
  std::filesystem::path ProgressPath() const { return dir_ / "progress.txt"; }
  std::filesystem::path StderrPath() const { return dir_ / "stderr.txt"; }
  // What the program wrote to standard error (with captureStderr).
  std::string StderrText() const {
    std::ifstream in(StderrPath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::string& Window() const { return window_; }
  ChildProcess& Process() { return *game_; }
  std::string Sh(const std::string& cmd) { return RunCapture("DISPLAY=" + display_ + " " + cmd); }
  // The window's inside size as the X server reports it (xwininfo); 0 x 0
  // when it cannot be read.
  std::pair<int, int> WindowSize() {
    const std::string info = Sh("xwininfo -id " + window_);
    auto field = [&](const std::string& name) {
      const size_t at = info.find(name);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size());
    };
    return {field("Width:"), field("Height:")};
  }
  // Quits with Esc; the exit status (-1000 when it did not end).
  int Quit() {
    Key("Escape");
    int code = -1;
    if (!game_->Wait(HangGuard, &code)) return -1000;
    return code;
  }

  // The program's progress now.
  Progress Now() const { return ReadProgress(ProgressPath()); }
  // Waits until the program has run `steps` more steps than it had (or
  // has ended); false when it ended or hung first.
  bool WaitSteps(uint64_t steps) { return WaitStepsFrom(Now().Steps, steps); }
  // Waits until the program has run `steps` steps after step `from`.
  bool WaitStepsFrom(uint64_t from, uint64_t steps) {
    bool reached = false;
    WaitFor(
        [&] {
          reached = Now().Steps >= from + steps;
          return reached || !game_->Running();
        },
        HangGuard);
    return reached;
  }

  // Holds a key down until the program's own steps have read it in `steps`
  // steps, counted from the first step that read it (the program says
  // which), then lets it go and waits until a step has read it released: a
  // key held by the clock could come and go between two steps of a busy
  // program, or stay long enough for a cursor list to repeat. The release
  // is sent while the program is stopped, so it is not late by the steps
  // the program would run meanwhile. A key off the pad (P, Esc) is a tap.
  // False (with the reason in LastError) when the program ended or hung
  // meanwhile; a key that ends the program counts as seen.
  bool Hold(const std::string& key, int steps) {
    using namespace std::chrono_literals;
    const PadKey pad = PadKeyOf(key);
    if (!pad.OnPad()) {
      Key(key);
      return true;
    }
    Sh("xdotool windowfocus --sync " + window_ + " 2>/dev/null");
    if (!keys_.Send(window_, key, true)) {
      lastError_ = "cannot send " + key + " to the window";
      return false;
    }
    Progress seen;
    const bool down = WaitFor(
        [&] {
          seen = Now();
          return pad.HeldIn(seen) || !game_->Running();
        },
        HangGuard, 1ms);
    lastSeenStep_ = seen.Since;
    bool held = false;
    if (down && game_->Running())
      held = WaitFor([&] { return Now().Steps >= seen.Since + uint64_t(std::max(steps, 1)) - 1 || !game_->Running(); },
                     HangGuard, 1ms) &&
             game_->Running();
    game_->Pause();
    keys_.Send(window_, key, false);
    game_->Resume();
    if (!game_->Running()) return down;
    Progress released;
    const bool up = WaitFor(
        [&] {
          released = Now();
          return !pad.HeldIn(released) || !game_->Running();
        },
        HangGuard, 1ms);
    lastHeldSteps_ = released.Since > seen.Since ? released.Since - seen.Since : 0;
    if (!down) lastError_ = "the program's steps never saw " + key + " held";
    else if (!held && game_->Running()) lastError_ = "the program stopped stepping while " + key + " was held";
    else if (!up) lastError_ = "the program's steps never saw " + key + " released";
    return down && (held || !game_->Running()) && up;
  }
  // A press: the key held for six of the program's steps, a press to any
  // screen that reads its keys every step, and far from the 31 steps after
  // which a cursor list repeats even when a busy machine keeps the test
  // from letting go at once.
  bool Press(const std::string& key) { return Hold(key, PressSteps); }
  static constexpr int PressSteps = 6;
  // The steps the program read the last key held (0 before the first).
  uint64_t LastHeldSteps() const { return lastHeldSteps_; }
  const std::string& LastError() const { return lastError_; }
  // The first step that read the last key held.
  uint64_t LastSeenStep() const { return lastSeenStep_; }
  // A short tap (the key-down message alone matters).
  void Key(const std::string& key) {
    Sh("xdotool windowfocus --sync " + window_ + " 2>/dev/null; DISPLAY=" + display_ + " xdotool key --window " +
       window_ + " " + key);
  }

  // The trace's lines so far.
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    std::ifstream in(TracePath());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Waits for `line` in the trace at or after index `from`; its index, or -1
  // when the program ended or hung first.
  int WaitTrace(const std::string& line, int from) { return WaitTraceWithin(line, from, 0); }
  // The same, but gives up once the program has run `steps` steps without
  // the line (0: no such limit): how long a screen may take to answer is
  // counted in its own steps.
  int WaitTraceWithin(const std::string& line, int from, uint64_t steps) {
    int found = -1;
    const uint64_t start = Now().Steps;
    WaitFor(
        [&] {
          const std::vector<std::string> t = Trace();
          for (size_t i = size_t(std::max(from, 0)); i < t.size(); ++i)
            if (t[i] == line) {
              found = int(i);
              return true;
            }
          return !game_->Running() || (steps > 0 && Now().Steps >= start + steps);
        },
        HangGuard);
    if (found < 0) {
      // The line may have come with the last steps counted.
      const std::vector<std::string> t = Trace();
      for (size_t i = size_t(std::max(from, 0)); i < t.size(); ++i)
        if (t[i] == line) return int(i);
    }
    return found;
  }
  // The first trace line at or after index `from` that starts with `prefix`
  // (empty when none).
  std::string TraceLineStarting(const std::string& prefix, int from = 0) const {
    const std::vector<std::string> t = Trace();
    for (size_t i = size_t(std::max(from, 0)); i < t.size(); ++i)
      if (t[i].rfind(prefix, 0) == 0) return t[i];
    return {};
  }
  // The trace as one text, for failure messages.
  std::string TraceText() const {
    std::ostringstream o;
    for (const std::string& l : Trace()) o << l << "; ";
    return o.str();
  }

  // Asks for a screenshot (P) and waits for its file; the path, or empty.
  std::filesystem::path Screenshot(std::chrono::milliseconds timeout = HangGuard) {
    const size_t before = Screenshots().size();
    Key("p");
    std::vector<std::filesystem::path> now;
    WaitFor(
        [&] {
          now = Screenshots();
          return now.size() > before || !game_->Running();
        },
        timeout);
    if (now.size() <= before) return {};
    // The program may still be writing it: wait for the size its header gives.
    const std::filesystem::path file = now.back();
    auto complete = [&] {
      std::ifstream in(file, std::ios::binary);
      unsigned char head[6] = {};
      if (!in.read(reinterpret_cast<char*>(head), 6)) return false;
      const uint64_t size = head[2] | head[3] << 8 | head[4] << 16 | uint64_t(head[5]) << 24;
      std::error_code ec;
      return size >= 54 && std::filesystem::file_size(file, ec) >= size && !ec;
    };
    WaitFor(complete, timeout);
    return file;
  }
  std::vector<std::filesystem::path> Screenshots() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir_ / "Screenshots", ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string display_;
  XKeyboard keys_;
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> game_;
  std::string window_;
  std::string lastError_;
  uint64_t lastSeenStep_ = 0;
  uint64_t lastHeldSteps_ = 0;
};

}  // namespace vltest
