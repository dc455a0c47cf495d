// Other programs' window positions: the table's rules on their own (the
// first 256 windows saved, every entry but the last moved back), and on a
// private X server which windows are saved, that they come back after being
// moved while the window stored last stays where it was put, that a window
// closed in between is skipped, the cap of 256, the one line under a video
// driver other than x11, and, under a real reparenting window manager, that
// the saved rectangle is the frame's and restoring never walks a window away
// by its frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/App.h"
#include "platform/app/Window.h"
#include "platform/app/WindowSaver.h"
#include "support/Process.h"

namespace {

using plat::app::SavedWindow;

// Windows of "another program": a connection of its own to the server.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& display) { dpy_ = XOpenDisplay(display.c_str()); }
  ~OtherProgram() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool Ok() const { return dpy_ != nullptr; }
  // gravity: the window's win_gravity hint (0 leaves it unset: north-west).
  ::Window Make(int x, int y, int w, int h, const char* name, bool map = true, int gravity = 0) {
    ::Window win = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, unsigned(w), unsigned(h), 0, 0, 0);
    if (name) XStoreName(dpy_, win, name);
    // Without a window manager the position asked for is the position.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    if (gravity) {
      hints.flags |= PWinGravity;
      hints.win_gravity = gravity;
    }
    XSetWMNormalHints(dpy_, win, &hints);
    if (map) XMapWindow(dpy_, win);
    return win;
  }
  void SetClass(::Window w, const char* cls) {
    XClassHint hint{const_cast<char*>("test"), const_cast<char*>(cls)};
    XSetClassHint(dpy_, w, &hint);
  }
  void SetDesktopType(::Window w) {
    Atom type = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
    Atom desktop = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(dpy_, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&desktop), 1);
  }
  void SetTransientFor(::Window w, ::Window owner) { XSetTransientForHint(dpy_, w, owner); }
  void Move(::Window w, int x, int y) { XMoveWindow(dpy_, w, x, y); }
  void Destroy(::Window w) { XDestroyWindow(dpy_, w); }
  void Sync() { XSync(dpy_, False); }
  // Root-relative position and size.
  SavedWindow Where(::Window w) {
    XSync(dpy_, False);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, w, &a);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return SavedWindow{w, x, y, x + a.width, y + a.height};
  }
  // The top-level window that holds w (a window manager's frame, or w when
  // it has none), or 0 when w is gone.
  ::Window TopLevel(::Window w) {
    for (int depth = 0; depth < 16; ++depth) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return 0;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
    return 0;
  }
  // The outer rectangle of the top-level window holding w, border included.
  SavedWindow Frame(::Window w) {
    XSync(dpy_, False);
    const ::Window top = TopLevel(w);
    XWindowAttributes a{};
    if (!top || !XGetWindowAttributes(dpy_, top, &a)) return SavedWindow{};
    const int b = 2 * a.border_width;
    return SavedWindow{w, a.x, a.y, a.x + a.width + b, a.y + a.height + b};
  }
  Display* Dpy() { return dpy_; }

 private:
  Display* dpy_ = nullptr;
};

std::string Describe(const SavedWindow& s) {
  return std::to_string(s.Left) + "," + std::to_string(s.Top) + "-" + std::to_string(s.Right) + "," +
         std::to_string(s.Bottom);
}

// Waits until Read() gives the same text twice 150 ms apart (a window
// manager answers requests in its own time); the last reading.
std::string Settled(const std::function<std::string()>& Read, std::chrono::milliseconds Timeout) {
  std::string last = Read();
  const auto end = std::chrono::steady_clock::now() + Timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::string now = Read();
    if (now == last) return now;
    last = now;
  }
  return last;
}

// Our SDL window, shown and made the main window, on the given X display:
// empty when it is there, else why not.
std::string OpenOurWindow(const std::string& display, plat::app::Window*& ours) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string err;
  if (!plat::app::Application::Instance().Initialize(&err)) return "SDL did not start: " + err;
  ours = plat::app::Window::Create("varnolith", 320, 240, &err);
  if (!ours) return "no SDL window: " + err;
  plat::app::Application::Instance().SetMainWindow(ours);
  ours->Show();
  return {};
}

void CloseOurWindow(plat::app::Window*& ours) {
  plat::app::Application::Instance().SetMainWindow(nullptr);
  delete ours;
  ours = nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  unsetenv("SDL_VIDEODRIVER");
}

// One private X server and our SDL window on it for the whole suite.
class WindowSaverX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new vltest::XServer(1280, 1024);
    if (!server->Ok()) return;
    OpenOurWindow(server->Display(), ours);
  }
  static void TearDownTestSuite() {
    CloseOurWindow(ours);
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server->Ok()) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_NE(ours, nullptr) << "no SDL window on " << server->Display();
    other = std::make_unique<OtherProgram>(server->Display());
    ASSERT_TRUE(other->Ok());
  }
  void TearDown() override { other.reset(); }  // its windows go with its connection

  static std::set<unsigned long> Saved() {
    std::set<unsigned long> s;
    for (const SavedWindow& w : plat::app::SavedWindows()) s.insert(w.Handle);
    return s;
  }

  static vltest::XServer* server;
  static plat::app::Window* ours;
  std::unique_ptr<OtherProgram> other;
};
vltest::XServer* WindowSaverX11::server = nullptr;
plat::app::Window* WindowSaverX11::ours = nullptr;

TEST_F(WindowSaverX11, SavesOnlyOtherProgramsNamedViewableTopLevelWindows) {
  const ::Window editor = other->Make(100, 120, 300, 200, "editor");
  const ::Window untitled = other->Make(50, 50, 100, 100, nullptr);
  const ::Window empty = other->Make(60, 60, 100, 100, "");
  const ::Window hidden = other->Make(70, 70, 100, 100, "hidden", false);
  const ::Window dialog = other->Make(80, 80, 100, 100, "dialog");
  other->SetTransientFor(dialog, editor);
  const ::Window progman = other->Make(0, 0, 200, 100, "Program Manager");
  other->SetClass(progman, "Progman");
  const ::Window desktop = other->Make(0, 0, 200, 100, "Desktop");
  other->SetDesktopType(desktop);
  other->Sync();

  EXPECT_TRUE(plat::app::SaveWindowPositions());
  const std::set<unsigned long> saved = Saved();
  EXPECT_EQ(saved, std::set<unsigned long>{editor});
  for (::Window w : {untitled, empty, hidden, dialog, progman, desktop}) EXPECT_EQ(saved.count(w), 0u) << w;
  ASSERT_EQ(plat::app::SavedWindows().size(), 1u);
  EXPECT_EQ(Describe(plat::app::SavedWindows()[0]), "100,120-400,320");
}

TEST_F(WindowSaverX11, MovedWindowsComeBackClosedOnesAreSkippedAndTheOneStoredLastStays) {
  const ::Window a = other->Make(10, 20, 200, 100, "first");
  const ::Window gone = other->Make(30, 40, 200, 100, "closed later");
  const ::Window b = other->Make(250, 30, 150, 80, "third");
  const ::Window last = other->Make(500, 400, 120, 90, "last");
  other->Sync();
  plat::app::SaveWindowPositions();
  ASSERT_EQ(plat::app::SavedWindows().size(), 4u);
  ASSERT_EQ(plat::app::SavedWindows().back().Handle, last);

  other->Move(a, 700, 700);
  other->Move(b, 600, 500);
  other->Move(last, 0, 0);
  other->Destroy(gone);
  other->Sync();
  EXPECT_TRUE(plat::app::RestoreWindowPositions());
  EXPECT_EQ(Describe(other->Where(a)), "10,20-210,120");
  EXPECT_EQ(Describe(other->Where(b)), "250,30-400,110");
  // The window stored last stays where the user put it.
  EXPECT_EQ(Describe(other->Where(last)), "0,0-120,90");
  // The program is still here, and a second restore changes nothing.
  EXPECT_TRUE(plat::app::RestoreWindowPositions());
  EXPECT_EQ(Describe(other->Where(a)), "10,20-210,120");
  EXPECT_EQ(Describe(other->Where(last)), "0,0-120,90");
}

TEST_F(WindowSaverX11, AtMost256AreSavedAndTheFirst255ComeBack) {
  std::vector<::Window> made;
  for (int i = 0; i < 300; ++i) made.push_back(other->Make(i, i, 50, 40, ("w" + std::to_string(i)).c_str()));
  other->Sync();
  plat::app::SaveWindowPositions();
  const auto& saved = plat::app::SavedWindows();
  ASSERT_EQ(saved.size(), size_t(plat::app::MaxSavedWindows));
  // The first 256 in stacking order (the order they were made).
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i].Handle, made[i]) << i;
  for (::Window w : made) other->Move(w, 900, 900);
  other->Sync();
  plat::app::RestoreWindowPositions();
  // The 256th, stored last, stays with the ones never stored.
  for (size_t i = 0; i < made.size(); ++i) {
    const SavedWindow now = other->Where(made[i]);
    if (i < 255) EXPECT_EQ(now.Left, int(i)) << i;
    else EXPECT_EQ(now.Left, 900) << i;
  }
}

// The table's rules without a server, through the calls the Xlib code makes:
// 300 qualifying windows in enumeration order fill the table with the first
// 256, and a restore moves back the first 255 of them, each to its own entry.
TEST(WindowSaverTable, KeepsTheFirst256AndMovesBackAllButTheLast) {
  std::vector<SavedWindow> table;
  int stored = 0;
  for (int i = 0; i < 300; ++i)
    stored += plat::app::StoreSavedWindow(table, SavedWindow{1000ul + unsigned(i), i, 2 * i, i + 50, 2 * i + 40});
  EXPECT_EQ(stored, plat::app::MaxSavedWindows);
  ASSERT_EQ(table.size(), size_t(plat::app::MaxSavedWindows));
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].Handle, 1000ul + i) << i;
  int movedBack = 0;
  for (int i = 0; i < 300; ++i) {
    const int entry = plat::app::RestoreEntryOf(table, 1000ul + unsigned(i));
    movedBack += entry >= 0;
    EXPECT_EQ(entry, i < 255 ? i : -1) << i;
  }
  EXPECT_EQ(movedBack, 255);
  // A window met twice goes back to its first entry, and the last entry's
  // window stays; a window that was stored last and earlier too goes back
  // to the earlier entry; one lone window stays.
  const std::vector<SavedWindow> twice{{7, 0, 0, 1, 1}, {8, 0, 0, 1, 1}, {7, 5, 5, 6, 6}, {9, 0, 0, 1, 1}};
  EXPECT_EQ(plat::app::RestoreEntryOf(twice, 7), 0);
  EXPECT_EQ(plat::app::RestoreEntryOf(twice, 9), -1);
  const std::vector<SavedWindow> lastTwice{{9, 0, 0, 1, 1}, {8, 0, 0, 1, 1}, {9, 5, 5, 6, 6}};
  EXPECT_EQ(plat::app::RestoreEntryOf(lastTwice, 9), 0);
  EXPECT_EQ(plat::app::RestoreEntryOf({{9, 0, 0, 1, 1}}, 9), -1);
  EXPECT_EQ(plat::app::RestoreEntryOf({}, 9), -1);
}

// Under another video driver both calls do nothing and say so once.
TEST(WindowSaverOtherDriver, DoesNothingAndLogsOneLine) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string err;
  ASSERT_TRUE(plat::app::Application::Instance().Initialize(&err)) << err;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(plat::app::SaveWindowPositions());
    EXPECT_TRUE(plat::app::RestoreWindowPositions());
  }
  const std::string log = testing::internal::GetCapturedStderr();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_TRUE(plat::app::SavedWindows().empty());
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("offscreen"), std::string::npos) << log;
}

// A private X server with a real reparenting window manager (openbox, from
// the distribution) and our SDL window on it. The manager puts every
// other window in a frame with a title bar, so the client's position and the
// frame's differ by the frame's extents.
class WindowSaverUnderWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
      missing = "Xvfb is not installed (apt-get install xvfb)";
      return;
    }
    if (access("/usr/bin/openbox", X_OK) != 0) {
      missing = "openbox is not installed (apt-get install openbox)";
      return;
    }
    server = new vltest::XServer(1280, 1024);
    if (!server->Ok()) {
      failure = "Xvfb did not start";
      return;
    }
    // The manager reads and writes its settings under a home of its own.
    home = std::filesystem::temp_directory_path() / ("vl-openbox-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    manager = new vltest::ChildProcess({"/usr/bin/openbox", "--sm-disable"},
                                       {{"DISPLAY", server->Display()},
                                        {"HOME", home.string()},
                                        {"XDG_CONFIG_HOME", (home / "config").string()},
                                        {"XDG_CACHE_HOME", (home / "cache").string()}},
                                       home.string(), (home / "openbox.log").string());
    // The manager is up once it names its check window on the root.
    Display* d = XOpenDisplay(server->Display().c_str());
    if (!d) {
      failure = "cannot open " + server->Display();
      return;
    }
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool up = vltest::WaitFor(
        [&] {
          Atom type = None;
          int format = 0;
          unsigned long n = 0, after = 0;
          unsigned char* data = nullptr;
          const bool there = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                                &n, &after, &data) == Success &&
                             type == XA_WINDOW && n == 1;
          if (data) XFree(data);
          return there || !manager->Running();
        },
        std::chrono::milliseconds(15000));
    XCloseDisplay(d);
    if (!up || !manager->Running()) {
      failure = "openbox did not start (see " + (home / "openbox.log").string() + ")";
      return;
    }
    // The check window comes before the manager is ready: a window mapped
    // in between is never framed nor mapped, and showing our window waits,
    // inside SDL and without a limit, until the manager maps it. So another
    // program's window is mapped first, a fresh one every two seconds, until
    // the manager frames one.
    {
      OtherProgram probe(server->Display());
      bool framed = false;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (probe.Ok() && !framed && manager->Running() && std::chrono::steady_clock::now() < giveUp) {
        const ::Window w = probe.Make(10, 10, 50, 50, "probe");
        probe.Sync();
        framed = vltest::WaitFor([&] { return probe.TopLevel(w) != w || !manager->Running(); },
                                 std::chrono::milliseconds(2000)) &&
                 manager->Running();
        probe.Destroy(w);
        probe.Sync();
      }
      if (!framed) {
        failure = "openbox does not put windows in frames (" +
                  std::string(manager->Running() ? "it runs" : "it ended") + "; see " +
                  (home / "openbox.log").string() + ")";
        return;
      }
    }
    // Should the show wait all the same, the suite ends with a failure that
    // says so within a minute, not at the test run's time-out.
    std::atomic<bool> shown = false;
    std::thread watchdog([&shown] {
      for (int i = 0; i < 600 && !shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (shown) return;
      std::fprintf(stderr, "our window was not shown within 60 s: the window manager never mapped it\n");
      std::_Exit(1);
    });
    failure = OpenOurWindow(server->Display(), ours);
    shown = true;
    watchdog.join();
  }
  static void TearDownTestSuite() {
    CloseOurWindow(ours);
    if (manager) manager->Terminate(std::chrono::milliseconds(2000));
    delete manager;
    manager = nullptr;
    delete server;
    server = nullptr;
    if (!home.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(home, ec);
    }
  }
  void SetUp() override {
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(failure.empty()) << failure;
    other = std::make_unique<OtherProgram>(server->Display());
    ASSERT_TRUE(other->Ok());
  }
  void TearDown() override { other.reset(); }

  // Where the window and its frame are once the manager has done with it.
  std::string Placement(::Window w) {
    return Settled([&] { return Describe(other->Frame(w)) + " client " + Describe(other->Where(w)); },
                   std::chrono::milliseconds(3000));
  }
  // The same, waiting for the frame to reach Want (or the time-out).
  std::string PlacementOnceAt(::Window w, const SavedWindow& Want) {
    vltest::WaitFor([&] { return Describe(other->Frame(w)) == Describe(Want); }, std::chrono::milliseconds(10000));
    return Placement(w);
  }

  static inline std::string missing, failure;
  static inline std::filesystem::path home;
  static inline vltest::XServer* server = nullptr;
  static inline vltest::ChildProcess* manager = nullptr;
  static inline plat::app::Window* ours = nullptr;
  std::unique_ptr<OtherProgram> other;
};

TEST_F(WindowSaverUnderWindowManager, TheFrameIsSavedAndThreeRestoresLeaveEveryWindowWhereItWas) {
  // A window of the usual gravity and one that asks for its client area to
  // stay put (static gravity): the manager reads a request for each
  // differently, and both must come back to the same place.
  struct Case {
    const char* Name;
    int Gravity;
    ::Window W = 0;
    SavedWindow Frame;
    std::string Where;
  };
  Case cases[] = {{"editor", 0, 0, {}, {}}, {"terminal", StaticGravity, 0, {}, {}}};
  int y = 100;
  for (Case& c : cases) {
    c.W = other->Make(100, y, 300, 200, c.Name, true, c.Gravity);
    y += 300;
  }
  other->Sync();
  for (Case& c : cases) {
    ASSERT_TRUE(vltest::WaitFor([&] { return other->TopLevel(c.W) != c.W; }, std::chrono::milliseconds(5000)))
        << c.Name << " was not put in a frame";
    c.Where = Placement(c.W);
    c.Frame = other->Frame(c.W);
    // The frame has a title bar: the client sits lower than the frame's top.
    ASSERT_GT(other->Where(c.W).Top, c.Frame.Top) << c.Where;
  }
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(plat::app::SaveWindowPositions());
    for (const Case& c : cases) {
      // The window stored last is never moved back: here it is one of the
      // manager's own, above ours in the stack, so both of ours must be.
      ASSERT_NE(plat::app::SavedWindows().back().Handle, c.W) << c.Name << " was stored last";
      const SavedWindow* saved = nullptr;
      for (const SavedWindow& s : plat::app::SavedWindows())
        if (s.Handle == c.W) saved = &s;
      ASSERT_NE(saved, nullptr) << c.Name;
      // The rectangle is the frame's outer one, as the desktop shows it.
      EXPECT_EQ(Describe(*saved), Describe(c.Frame)) << c.Name;
      // Something else moves it meanwhile.
      other->Move(c.W, 700, 600);
    }
    other->Sync();
    for (const Case& c : cases)
      ASSERT_TRUE(vltest::WaitFor([&] { return Describe(other->Frame(c.W)) != Describe(c.Frame); },
                                  std::chrono::milliseconds(10000)))
          << c.Name << " did not move away";
    ASSERT_TRUE(plat::app::RestoreWindowPositions());
    for (const Case& c : cases) EXPECT_EQ(PlacementOnceAt(c.W, c.Frame), c.Where) << c.Name;
  }
}

}  // namespace
