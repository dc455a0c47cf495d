// Helpers for end-to-end tests: child processes, a private X server, and
// waiting with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vltest {

// Runs a command line through /bin/sh and returns its standard output
// (trailing newline removed); exitCode receives the exit status.
std::string RunCapture(const std::string& command, int* exitCode = nullptr);

// A child process started with extra environment variables in a folder.
class ChildProcess {
 public:
  // stderrPath: a file that receives the child's standard error (empty:
  // the test's own).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& workDir, const std::string& stderrPath = "");
  ~ChildProcess();  // kills the child if it still runs
  pid_t Pid() const { return pid_; }
  bool Running();
  // Waits for the exit; false on time-out. exitCode: the status, or -signal.
  bool Wait(std::chrono::milliseconds timeout, int* exitCode);
  void Kill();
  // Asks the child to end (SIGTERM) and waits up to `grace` before killing it.
  void Terminate(std::chrono::milliseconds grace);
  // Stops the child where it is (SIGSTOP; returns once it stands) and lets
  // it go on (SIGCONT).
  void Pause();
  void Resume();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// A private Xvfb display for the test's lifetime.
class XServer {
 public:
  XServer(int width = 1280, int height = 1024);
  ~XServer();
  bool Ok() const { return ok_; }
  const std::string& Display() const { return display_; }

 private:
  ChildProcess* proc_ = nullptr;
  std::string display_;
  bool ok_ = false;
};

// Key events for one X display over a connection kept open: a key goes
// down or up without a process per key, and Send returns once the server
// has passed the event on to the window's client.
class XKeyboard {
 public:
  explicit XKeyboard(const std::string& display);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;
  bool Ok() const { return display_ != nullptr; }
  // The key (an X key name: "z", "Down") down or up at the window (its id,
  // decimal or hex); false when the name or the window is unknown. A window
  // that has gone meanwhile is no failure of the test's own.
  bool Send(const std::string& window, const std::string& key, bool down);

 private:
  void* display_ = nullptr;
};

// Polls pred every `every` (20 ms) until it holds or the time-out passes.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
             std::chrono::milliseconds every = std::chrono::milliseconds(20));

// The build folder (VL_TEST_BIN) and the source folder (VL_SOURCE_DIR).
std::string BuildDir();
std::string SourceDir();

}  // namespace vltest
