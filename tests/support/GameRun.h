// The real program in a synthetic program folder on a private X server, for
// the end-to-end tests: its window, real key presses, its screenshots and
// the trace it writes (VARNOLITH_TRACE), which says where it is.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"

namespace vltest {

class GameRun {
 public:
  // Makes the folder (the built program placed in it) and starts the
  // program there with sound on SDL's dummy driver and extra variables
  // ("{folder}" in a value stands for the folder's path). With captureStderr
  // the program's standard error goes to a file in the folder (StderrText).
  GameRun(const XServer& x, vlfix::ProgramOptions options, std::map<std::string, std::string> extraEnv = {},
          bool captureStderr = false)
      : display_(x.Display()) {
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
                                           {"VARNOLITH_TRACE", TracePath().string()}};
    for (auto& [k, v] : extraEnv) {
      std::string value = v;
      for (size_t at; (at = value.find("{folder}")) != std::string::npos;) value.replace(at, 8, dir_.string());
      env[k] = value;
    }
    game_ = std::make_unique<ChildProcess>(std::vector<std::string>{(dir_ / "varnolith").string()}, env,
                                           dir_.string(), captureStderr ? StderrPath().string() : std::string());
    using namespace std::chrono_literals;
    started_ = std::chrono::steady_clock::now();
    WaitFor(
        [&] {
          window_ = Sh("xdotool search --onlyvisible --name '^varnolith$' 2>/dev/null | head -1");
          return !window_.empty() || !game_->Running();
        },
        30s);
  }
  ~GameRun() {
    game_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& Folder() const { return dir_; }
  std::filesystem::path TracePath() const { return dir_ / "trace.txt"; }
  std::filesystem::path StderrPath() const { return dir_ / "stderr.txt"; }
  // What the program wrote to standard error (with captureStderr).
  std::string StderrText() const {
    std::ifstream in(StderrPath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::string& Window() const { return window_; }
  ChildProcess& Process() { return *game_; }
  std::string Sh(const std::string& cmd) { return RunCapture("DISPLAY=" + display_ + " " + cmd); }
  // Seconds since the program was started.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }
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
  // Quits with Esc; the exit status (-1000 when it did not end in 20 s).
  int Quit() {
    using namespace std::chrono_literals;
    Key("Escape");
    int code = -1;
    if (!game_->Wait(20s, &code)) return -1000;
    return code;
  }

  // A key held long enough (a quarter second) for the game's poll to see it.
  // (A key that quits the program leaves its release without a window: the
  // tool's complaint about that is dropped.)
  void Press(const std::string& key, double seconds = 0.25) {
    Sh("xdotool windowfocus --sync " + window_ + " 2>/dev/null; DISPLAY=" + display_ + " xdotool keydown --window " +
       window_ + " " + key + "; sleep " + std::to_string(seconds) + "; DISPLAY=" + display_ +
       " xdotool keyup --window " + window_ + " " + key + " 2>/dev/null");
  }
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
  // on time-out or when the program ended.
  int WaitTrace(const std::string& line, int from, std::chrono::milliseconds timeout) {
    int found = -1;
    WaitFor(
        [&] {
          const std::vector<std::string> t = Trace();
          for (size_t i = size_t(std::max(from, 0)); i < t.size(); ++i)
            if (t[i] == line) {
              found = int(i);
              return true;
            }
          return !game_->Running();
        },
        timeout);
    return found;
  }
  // The trace as one text, for failure messages.
  std::string TraceText() const {
    std::ostringstream o;
    for (const std::string& l : Trace()) o << l << "; ";
    return o.str();
  }

  // Asks for a screenshot (P) and waits for its file; the path, or empty.
  std::filesystem::path Screenshot(std::chrono::milliseconds timeout) {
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
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> game_;
  std::string window_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace vltest
