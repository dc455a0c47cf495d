// The real program in a synthetic program folder on a private X server, for
// the end-to-end tests: its window, real key presses, its screenshots, the
// trace it writes (VARNOLITH_TRACE), which says where it is, and its progress
// (VARNOLITH_PROGRESS), which says how many steps it has run and which keys
// its last step saw. Everything waits on the program's own progress; the
// wall clock only guards against a program that hangs (HangWatch), so a
// busy machine gives the same verdict as an idle one. The first wait that
// finds the program hung fails the test once and every later wait of the run
// returns at once; a key pressed after the program has ended, or one during
// which it ends, is a failure unless the key is the one meant to end it
// (PressToQuit).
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
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/HangWatch.h"
#include "support/Process.h"
#include "support/ProgressFile.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"

namespace vltest {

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
      : display_(x.Display()),
        keys_(x.Display()),
        watch_([this] { return game_.get(); }, [this] { return Where(); }, [this] { KeepWindowPicture(); }) {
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
    watch_.Until("the program's window", [&] {
      window_ = Sh("xdotool search --onlyvisible --name '^varnolith$' 2>/dev/null | head -1");
      return !window_.empty();
    });
  }
  ~GameRun() {
    game_.reset();
    std::error_code ec;
    // A failed test leaves what the program wrote and showed for a look:
    // its trace, progress, standard error and screenshots, and the window
    // as it was when the run hung.
    if (::testing::Test::HasFailure()) {
      const std::filesystem::path kept = dir_.string() + "-failed";
      std::filesystem::create_directories(kept, ec);
      for (const char* name : {"trace.txt", "progress.txt", "stderr.txt", "hung.xwd"})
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

  // --- waiting -------------------------------------------------------------
  // Every wait of the run goes through its watch (support/HangWatch.h): a
  // hang fails the test once, and every wait after it returns at once.

  // How long one wait may last while the program runs (HangGuard); a test
  // that hangs the program on purpose sets a short one.
  void SetHangGuard(std::chrono::milliseconds guard) { watch_.Guard = guard; }
  bool Hung() const { return watch_.Hung(); }
  // Waits until `done` holds (or the program ends without it); `what` names
  // the wait in the failure should the program hang.
  bool WaitUntil(const std::string& what, const std::function<bool()>& done,
                 std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    return watch_.Until(what, done, every);
  }
  // Waits for the program's end; its status in `code`.
  bool WaitExit(const std::string& what, int* code) { return watch_.Exit(what, code); }
  // Quits with Esc; the exit status (NotEnded when it did not end or the run
  // had hung; EndedBefore, with a failure, when it had ended before Esc).
  static constexpr int NotEnded = -1000, EndedBefore = -1001;
  int Quit() {
    if (Hung()) return NotEnded;
    if (!game_->Running()) {
      ADD_FAILURE() << Ended() << " before Esc was pressed to end it";
      return EndedBefore;
    }
    Key("Escape");
    int code = -1;
    if (!watch_.Exit("the program's end after Esc", &code)) return NotEnded;
    return code;
  }

  // The program's progress now.
  Progress Now() const { return ReadProgress(ProgressPath()); }
  // Where the program is, for failure messages: its step and pass (as its
  // progress file says) and its last trace line.
  std::string Where() const {
    const Progress p = Now();
    const std::vector<std::string> t = Trace();
    return "step " + std::to_string(p.Steps) + " (pass " + std::to_string(p.Passes) + "), its last trace line " +
           (t.empty() ? std::string("none") : "\"" + t.back() + "\"");
  }
  // "the program had ended (status N) at step S ...", for failures (once it has
  // ended).
  std::string Ended() {
    int code = -1;
    game_->Wait(std::chrono::milliseconds(0), &code);
    return "the program had ended (status " + std::to_string(code) + ") at " + Where();
  }

  // Waits until the program has run `steps` more steps than it had (or
  // has ended); false when it ended or hung first.
  bool WaitSteps(uint64_t steps) { return WaitStepsFrom(Now().Steps, steps); }
  // Waits until the program has run `steps` steps after step `from`.
  bool WaitStepsFrom(uint64_t from, uint64_t steps) {
    const uint64_t until = from + steps;
    return watch_.Until("step " + std::to_string(until) + " (" + std::to_string(steps) + " steps after step " +
                            std::to_string(from) + ")",
                        [&] { return Now().Steps >= until; });
  }

  // --- keys ----------------------------------------------------------------

  // Holds a key down until the program's own steps have read it in `steps`
  // steps, counted from the first step that read it (the program says
  // which), then lets it go and waits until a step has read it released: a
  // key held by the clock could come and go between two steps of a busy
  // program, or stay long enough for a cursor list to repeat. The release
  // is sent while the program is stopped, so it is not late by the steps
  // the program would run meanwhile. A key off the pad (P, Esc) is a tap.
  // False (with the reason in LastError) when the program had ended before
  // the key, ended or hung meanwhile: only the key meant to end the program
  // (PressToQuit) may see it end.
  bool Hold(const std::string& key, int steps) { return HoldKey(key, steps, false); }
  // A press: the key held for six of the program's steps, a press to any
  // screen that reads its keys every step, and far from the 31 steps after
  // which a cursor list repeats even when a busy machine keeps the test
  // from letting go at once.
  bool Press(const std::string& key) { return HoldKey(key, PressSteps, false); }
  // The press meant to end the program ("Quit"): the program must still run
  // when it starts, and may end while the key is down or after; the caller
  // waits for the end (WaitExit).
  bool PressToQuit(const std::string& key) { return HoldKey(key, PressSteps, true); }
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

  // --- the trace -----------------------------------------------------------

  // The trace's lines so far.
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    std::ifstream in(TracePath());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The index of `line` in the trace at or after index `from`, or -1.
  int FindTrace(const std::string& line, int from) const {
    const std::vector<std::string> t = Trace();
    for (size_t i = size_t(std::max(from, 0)); i < t.size(); ++i)
      if (t[i] == line) return int(i);
    return -1;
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
    watch_.Until("\"" + line + "\" in the trace" +
                     (steps > 0 ? " or " + std::to_string(steps) + " steps after step " + std::to_string(start)
                                : std::string()),
                 [&] {
                   found = FindTrace(line, from);
                   return found >= 0 || (steps > 0 && Now().Steps >= start + steps);
                 });
    // The line may have come with the last steps counted.
    if (found < 0 && !Hung()) found = FindTrace(line, from);
    return found;
  }
  // Waits for `line` in the trace at or after index `from` and requires it
  // to have come by the program's step `step` (counted from its start); its
  // index, or -1 when the program ran past that step without it (or ended
  // or hung first). The progress file is read before the trace: every step
  // it counts has written its lines, so a line missing then came later. A
  // line found is only known to have come by the step last read, so a test
  // kept waiting by a busy machine can let a late line by; it never fails
  // one that came in time.
  int WaitTraceByStep(const std::string& line, int from, uint64_t step) {
    int found = -1;
    watch_.Until(
        "\"" + line + "\" in the trace by step " + std::to_string(step),
        [&] {
          const uint64_t now = Now().Steps;
          found = FindTrace(line, from);
          return found >= 0 || now >= step;
        },
        std::chrono::milliseconds(1));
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

  // --- screenshots ---------------------------------------------------------

  // Asks for a screenshot (P) and waits for its whole file; the path, or
  // empty.
  std::filesystem::path Screenshot() {
    if (Hung()) return {};
    const size_t before = Screenshots().size();
    Key("p");
    std::vector<std::filesystem::path> now;
    if (!watch_.Until("the screenshot asked for with P", [&] {
          now = Screenshots();
          return now.size() > before;
        }))
      return {};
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
    if (!watch_.Until("the whole of " + file.filename().string(), complete)) return {};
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
  bool HoldKey(const std::string& key, int steps, bool quits) {
    using namespace std::chrono_literals;
    lastError_.clear();
    if (Hung()) {
      lastError_ = key + " not pressed: " + watch_.Hang();
      return false;
    }
    if (!game_->Running()) {
      lastError_ = Ended() + " before " + key + " was pressed";
      return false;
    }
    const PadKey pad = PadKeyOf(key);
    if (!pad.OnPad()) {
      Key(key);
      if (!quits && !game_->Running()) {
        lastError_ = Ended() + " when " + key + " was tapped";
        return false;
      }
      return true;
    }
    Sh("xdotool windowfocus --sync " + window_ + " 2>/dev/null");
    if (!keys_.Send(window_, key, true)) {
      lastError_ = "cannot send " + key + " to the window";
      return false;
    }
    Progress seen;
    const bool down = watch_.Until(
        "the program's steps to read " + key + " held",
        [&] {
          seen = Now();
          return pad.HeldIn(seen);
        },
        1ms);
    lastSeenStep_ = seen.Since;
    const uint64_t until = seen.Since + uint64_t(std::max(steps, 1)) - 1;
    const bool held = down && watch_.Until("step " + std::to_string(until) + " with " + key + " held",
                                           [&] { return Now().Steps >= until; }, 1ms);
    if (Hung()) {
      // The program is not stopped and let go here: the test may have
      // stopped it itself.
      keys_.Send(window_, key, false);
      lastError_ = key + " not pressed: " + watch_.Hang();
      return false;
    }
    if (game_->Running()) {
      game_->Pause();
      keys_.Send(window_, key, false);
      game_->Resume();
    }
    if (!game_->Running()) {
      if (quits) return true;
      lastError_ = Ended() + (down ? " while " + key + " was held" : " before its steps read " + key + " held");
      return false;
    }
    Progress released;
    const bool up = watch_.Until(
        "the program's steps to read " + key + " released",
        [&] {
          released = Now();
          return !pad.HeldIn(released);
        },
        1ms);
    lastHeldSteps_ = released.Since > seen.Since ? released.Since - seen.Since : 0;
    if (!up) {
      if (Hung()) lastError_ = key + " not let go: " + watch_.Hang();
      else if (quits) return true;
      else lastError_ = Ended() + " after " + key + " was let go, before its steps read it released";
      return false;
    }
    return held;
  }

  // The window as the X server shows it, kept with the run's folder when
  // the run hangs (the program cannot take a screenshot then).
  void KeepWindowPicture() {
    if (!window_.empty())
      Sh("timeout 30 xwd -silent -id " + window_ + " -out '" + (dir_ / "hung.xwd").string() + "' 2>/dev/null");
  }

  std::string display_;
  XKeyboard keys_;
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> game_;
  std::string window_;
  std::string lastError_;
  uint64_t lastSeenStep_ = 0;
  uint64_t lastHeldSteps_ = 0;
  HangWatch watch_;
};

}  // namespace vltest
