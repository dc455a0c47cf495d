#include "support/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vltest {

std::string RunCapture(const std::string& command, int* exitCode) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (exitCode) *exitCode = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (exitCode) *exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& workDir) {
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int st;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    status_ = st;
    return false;
  }
  return r == 0;
}

bool ChildProcess::Wait(std::chrono::milliseconds timeout, int* exitCode) {
  bool done = WaitFor([&] { return !Running(); }, timeout);
  if (done && exitCode) *exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
  return done;
}

void ChildProcess::Kill() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
    reaped_ = true;
    status_ = st;
  }
}

XServer::XServer(int width, int height) {
  // Pick a display number no other server uses.
  for (int n = 50 + int(getpid() % 400); n < 1000; ++n) {
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    struct stat st;
    if (stat(sock.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
    display_ = ":" + std::to_string(n);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    proc_ = new ChildProcess({"/usr/bin/Xvfb", display_, "-screen", "0", screen, "-nolisten", "tcp"}, {}, "");
    ok_ = WaitFor([&] { return stat(sock.c_str(), &st) == 0 || !proc_->Running(); },
                  std::chrono::milliseconds(10000)) &&
          proc_->Running();
    if (ok_) {
      // The socket may appear before the server accepts clients.
      ok_ = WaitFor(
          [&] {
            return RunCapture("DISPLAY=" + display_ + " xdpyinfo >/dev/null 2>&1 && echo ok") == "ok";
          },
          std::chrono::milliseconds(10000));
    }
    return;
  }
}

XServer::~XServer() { delete proc_; }

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string BuildDir() {
  const char* b = std::getenv("VL_TEST_BIN");
  return b ? b : ".";
}
std::string SourceDir() {
  const char* s = std::getenv("VL_SOURCE_DIR");
  return s ? s : ".";
}

}  // namespace vltest
