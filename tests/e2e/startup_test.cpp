// Starts the real program on a private X server in a temporary program
// folder, watches it run and quits it with a real Esc key press.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/Process.h"
#include "tools/fixtures/ProgramFolder.h"

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using vltest::ChildProcess;
using vltest::RunCapture;
using vltest::WaitFor;

namespace {

std::map<std::string, uint64_t> ReadStats(const fsys::path& p) {
  std::map<std::string, uint64_t> m;
  std::ifstream in(p);
  std::string k;
  uint64_t v;
  while (in >> k >> v) m[k] = v;
  return m;
}

struct ProgramFolder {
  fsys::path dir;
  ProgramFolder() {
    dir = fsys::temp_directory_path() / ("vl-e2e-" + std::to_string(getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The generated data the world loads at start-up, a windowed settings
    // file, and the program beside them.
    vlfix::ProgramOptions options;
    options.executable = (fsys::path(vltest::BuildDir()) / "varnolith").string();
    vlfix::MakeProgramFolder(dir.string(), options);
  }
  ~ProgramFolder() {
    std::error_code ec;
    fsys::remove_all(dir, ec);
  }
};

}  // namespace

TEST(Startup, RunsInAWindowPacesItselfAndQuitsOnEsc) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  ProgramFolder folder;
  fsys::path stats = folder.dir / "stats.txt";
  // Started from another folder: the program must move into its own.
  ChildProcess game({(folder.dir / "varnolith").string()},
                    {{"DISPLAY", x.Display()},
                     {"SDL_VIDEODRIVER", "x11"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"LIBGL_ALWAYS_SOFTWARE", "1"},
                     {"VL_NO_MESSAGEBOX", "1"},
                     {"VARNOLITH_STATS", stats.string()}},
                    fsys::temp_directory_path().string());
  std::string env = "DISPLAY=" + x.Display() + " ";
  std::string id;
  ASSERT_TRUE(WaitFor(
      [&] {
        id = RunCapture(env + "xdotool search --onlyvisible --name '^varnolith$' 2>/dev/null | head -1");
        return !id.empty() || !game.Running();
      },
      20s));
  ASSERT_TRUE(game.Running()) << "the program ended at start-up";
  ASSERT_FALSE(id.empty());

  // Xvfb offers no 640x480 mode at 60 Hz, so the default full-screen
  // setting falls back to a window whose client area is the back buffer.
  std::string geometry = RunCapture(env + "xwininfo -id " + id);
  EXPECT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 480"), std::string::npos) << geometry;

  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(game.Running());

  RunCapture(env + "xdotool windowfocus --sync " + id + " 2>/dev/null; " + env + "xdotool key --window " + id +
             " Escape");
  int code = -99;
  ASSERT_TRUE(game.Wait(10s, &code)) << "Esc did not end the program";
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(code, 0);

  auto s = ReadStats(stats);
  EXPECT_EQ(s["width"], 640u);
  EXPECT_EQ(s["height"], 480u);
  EXPECT_EQ(s["windowed"], 1u);
  // 60 steps per second, with a generous margin for a loaded machine.
  EXPECT_GT(s["steps"], uint64_t(30 * seconds)) << "steps " << s["steps"] << " in " << seconds << " s";
  EXPECT_LT(s["steps"], uint64_t(70 * (seconds + 1)));
  EXPECT_GT(s["draws"], 10u);
}
