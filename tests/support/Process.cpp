#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
                           const std::string& workDir, const std::string& stderrPath) {
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    if (!stderrPath.empty()) {
      const int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 2) < 0) _exit(125);
    }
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

namespace {

// The folder of the X servers' sockets, made up front: Xvfb creates it on
// its own when it is missing, and two servers starting at once on a machine
// that never ran X race there ("Cannot create /tmp/.X11-unix", errno 17).
void EnsureSocketFolder() {
  const char* dir = "/tmp/.X11-unix";
  if (mkdir(dir, 01777) == 0) chmod(dir, 01777);  // the umask narrowed the mode
}

// Reads the display number Xvfb writes to its -displayfd pipe ("51\n");
// -1 when it ends or stays silent.
int ReadDisplayNumber(int fd, ChildProcess& proc, std::chrono::milliseconds timeout) {
  std::string text;
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 50);
    if (r > 0) {
      char buf[32];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return -1;  // the server closed the pipe without a number
      text.append(buf, size_t(n));
      if (text.find('\n') != std::string::npos) break;
    } else if (r < 0 && errno != EINTR) {
      return -1;
    }
    if (!proc.Running()) return -1;
  }
  if (text.empty() || text.find('\n') == std::string::npos) return -1;
  return std::atoi(text.c_str());
}

}  // namespace

XServer::XServer(int width, int height) {
  EnsureSocketFolder();
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The server picks a free display itself and tells it on a pipe; a
  // server that fails to come up is given one more try.
  for (int attempt = 0; attempt < 2 && !ok_; ++attempt) {
    if (proc_) proc_->Terminate(std::chrono::milliseconds(1000));
    delete proc_;
    proc_ = nullptr;
    display_.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) continue;
    // Only the write end reaches the server.
    fcntl(fds[1], F_SETFD, 0);
    // -noreset: left to itself the server resets whenever its last client
    // goes (the readiness check below is one), and a program connecting
    // during the reset is refused.
    proc_ = new ChildProcess({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset"},
                             {}, "");
    close(fds[1]);
    int n = ReadDisplayNumber(fds[0], *proc_, std::chrono::milliseconds(15000));
    close(fds[0]);
    if (n < 0 || !proc_->Running()) continue;
    display_ = ":" + std::to_string(n);
    // The number comes once the server listens; check that it answers.
    ok_ = WaitFor(
        [&] {
          return !proc_->Running() ||
                 RunCapture("DISPLAY=" + display_ + " xdpyinfo >/dev/null 2>&1 && echo ok") == "ok";
        },
        std::chrono::milliseconds(10000)) &&
          proc_->Running();
  }
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  if (!WaitFor([&] { return !Running(); }, grace)) Kill();
}

// The server ends on its own terms, so it removes its socket and lock file.
XServer::~XServer() {
  if (proc_) proc_->Terminate(std::chrono::milliseconds(3000));
  delete proc_;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout, std::chrono::milliseconds every) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

void ChildProcess::Pause() {
  if (!Running()) return;
  kill(pid_, SIGSTOP);
  // The signal is sent, not yet taken: a write the child is in finishes
  // first. It stands once the kernel says so ("T" in /proc/PID/stat).
  auto stopped = [&] {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!f) return true;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* paren = std::strrchr(buf, ')');
    return !paren || paren[1] == 0 || paren[2] == 'T' || paren[2] == 't';
  };
  WaitFor([&] { return stopped() || !Running(); }, std::chrono::milliseconds(2000), std::chrono::milliseconds(1));
}

void ChildProcess::Resume() {
  if (pid_ > 0 && !reaped_) kill(pid_, SIGCONT);
}

namespace {

// A key sent to a window that closed meanwhile (the key quit the program)
// draws an error from the server; Xlib's own handler would end the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XKeyboard::XKeyboard(const std::string& display) {
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(display.c_str());
}

XKeyboard::~XKeyboard() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool XKeyboard::Send(const std::string& window, const std::string& key, bool down) {
  Display* d = static_cast<Display*>(display_);
  if (!d) return false;
  const Window w = Window(std::strtoul(window.c_str(), nullptr, 0));
  const KeySym sym = XStringToKeysym(key.c_str());
  if (w == 0 || sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(d, sym);
  if (code == 0) return false;
  XKeyEvent e{};
  e.type = down ? KeyPress : KeyRelease;
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.x = e.y = e.x_root = e.y_root = 1;
  e.state = 0;
  e.keycode = code;
  e.same_screen = True;
  XEvent ev{};
  ev.xkey = e;
  XSendEvent(d, w, True, down ? KeyPressMask : KeyReleaseMask, &ev);
  // The round trip: the server has handled the request, so the event is on
  // its way to the program before this returns.
  XSync(d, False);
  return true;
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
