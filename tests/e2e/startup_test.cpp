// Starts the real program on a private X server in a temporary program
// folder, watches it run and quits it with a real Esc key press.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <sstream>
#include <thread>

#include "support/GameRun.h"
#include "support/HangWatch.h"
#include "support/Process.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using vltest::ChildProcess;
using vltest::RunCapture;

namespace {

// One stepping pass of the program's main loop, as it recorded it.
struct Pass {
  uint32_t tick = 0, elapsed = 0;
  double interval = 0;
  bool catchUp = false;
  int steps = 0;
  int scene = -1;
  int drawn = -1;
};

// A scene's line: its passes, steps, frames drawn, milliseconds and the
// frames drawn per second.
struct SceneStats {
  int scene = -1;
  uint64_t passes = 0, steps = 0, draws = 0, ms = 0;
  double drawnFps = -1;
};

struct Stats {
  std::map<std::string, uint64_t> values;
  std::vector<Pass> passes;
  std::vector<SceneStats> scenes;
  uint64_t operator[](const std::string& k) { return values[k]; }
};

Stats ReadStats(const fsys::path& p) {
  Stats st;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string k;
    ls >> k;
    if (k == "pass") {
      Pass r;
      int c = 0;
      ls >> r.tick >> r.elapsed >> r.interval >> c >> r.steps >> r.scene >> r.drawn;
      r.catchUp = c != 0;
      if (ls) st.passes.push_back(r);
    } else if (k == "scenestats") {
      SceneStats sc;
      std::string name;
      ls >> sc.scene >> name >> sc.passes >> name >> sc.steps >> name >> sc.draws >> name >> sc.ms >> name >>
          sc.drawnFps;
      if (ls) st.scenes.push_back(sc);
    } else {
      uint64_t v;
      if (ls >> v) st.values[k] = v;
    }
  }
  return st;
}

// Checks the program's pacing against its own recorded clock, so that a
// loaded machine (fewer passes, longer gaps) does not change the verdict:
// every pass ran the steps the catch-up rule gives for the recorded times,
// the passes account for every step, and over the recorded time the steps
// keep to 60 per second: never faster, and slower only by what the bound on
// catching up and the first one-step passes gave away.
void ExpectPacedByItsClock(Stats& s) {
  ASSERT_GE(s.passes.size(), 12u) << "too few stepping passes recorded";
  uint64_t total = 0;
  double given = 0;  // steps the clock asked for that the loop did not run
  int wrong = 0;
  for (size_t i = 0; i < s.passes.size(); ++i) {
    const Pass& p = s.passes[i];
    total += uint64_t(p.steps);
    if (i == 0) continue;  // its elapsed time runs from the clock's origin
    const Pass& prev = s.passes[i - 1];
    EXPECT_GE(p.tick, prev.tick);
    EXPECT_EQ(p.tick - prev.tick, p.elapsed) << "pass " << i;
    EXPECT_GE(double(p.elapsed), p.interval) << "pass " << i << " stepped before its interval passed";
    long asked = p.catchUp ? std::lround((double(p.elapsed) + double(prev.elapsed)) / p.interval) - prev.steps
                           : std::lround(double(p.elapsed) / p.interval);
    long expect = p.catchUp ? std::clamp<long>(asked, 1, 4) : 1;
    if (p.steps != expect && ++wrong <= 5) {
      ADD_FAILURE() << "pass " << i << ": elapsed " << p.elapsed << " after " << prev.elapsed << ", interval "
                    << p.interval << ", previous steps " << prev.steps << ": ran " << p.steps << ", expected "
                    << expect;
    }
    given += double(std::max<long>(0, asked - expect));
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(total, s["steps"]);
  const Pass& first = s.passes[1];
  const Pass& last = s.passes.back();
  const double span = double(last.tick - first.tick) + first.elapsed;  // ms covered by passes 1..n
  uint64_t counted = total - uint64_t(s.passes[0].steps);
  // 60 steps per second: intervals of 17, 17 and 16 ms.
  EXPECT_LE(double(counted), span * 3.0 / 50.0 + 4) << counted << " steps in " << span << " ms";
  // Elapsed times are whole milliseconds and each pass sleeps 1 ms at a
  // time, so a pass often starts a millisecond late: allow 10% below 60.
  EXPECT_GE(double(counted) + given, span * 3.0 / 50.0 * 0.9 - 4)
      << counted << " steps (" << given << " given away) in " << span << " ms";
}

fsys::path FreshFolderName() {
  return fsys::temp_directory_path() / ("vl-e2e-" + std::to_string(getpid()) + "-" +
                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

struct ProgramFolder {
  fsys::path dir;
  // The generated data, the settings file asked for, and the program beside them.
  explicit ProgramFolder(vlfix::ProgramConfig config) {
    dir = FreshFolderName();
    vlfix::ProgramOptions options;
    options.executable = (fsys::path(vltest::BuildDir()) / "varnolith").string();
    options.config = config;
    // These runs count the drawings of the passes: no opening movie (its
    // passes show the movie instead; tests/e2e/movie_test.cpp).
    options.movie = vlfix::ProgramMovie::None;
    vltest::MakeProgramFolder(dir.string(), options);
  }
  // A folder written by something else (the tool).
  explicit ProgramFolder(fsys::path d) : dir(std::move(d)) {}
  ~ProgramFolder() {
    std::error_code ec;
    fsys::remove_all(dir, ec);
  }
};

}  // namespace

// A run of the real program on a private X server, in a program folder.
class GameRun {
 public:
  GameRun(const vltest::XServer& x, const fsys::path& folder)
      : folder_(folder),
        env_("DISPLAY=" + x.Display() + " "),
        watch_([this] { return game_.get(); }, [this] { return Where(); }) {
    launched_ = std::chrono::steady_clock::now();
    // Started from another folder: the program must move into its own.
    game_ = std::make_unique<ChildProcess>(std::vector<std::string>{(folder / "varnolith").string()},
                                           std::map<std::string, std::string>{{"DISPLAY", x.Display()},
                                                                              {"SDL_VIDEODRIVER", "x11"},
                                                                              {"SDL_AUDIODRIVER", "dummy"},
                                                                              {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                                              {"VL_NO_MESSAGEBOX", "1"},
                                                                              {"VARNOLITH_STATS", Stats().string()},
                                                                              {"VARNOLITH_PROGRESS", ProgressPath().string()}},
                                           fsys::temp_directory_path().string(), (folder / "stderr.txt").string());
  }
  fsys::path Stats() const { return folder_ / "stats.txt"; }
  fsys::path ProgressPath() const { return folder_ / "progress.txt"; }
  vltest::Progress Now() const { return vltest::ReadProgress(ProgressPath()); }
  // Where the program is, as its progress file says.
  std::string Where() const {
    const vltest::Progress p = Now();
    return "step " + std::to_string(p.Steps) + " (pass " + std::to_string(p.Passes) + ")";
  }
  // Why the program is not there: its exit status and what it wrote to
  // standard error, when it has ended.
  std::string Why() {
    if (game_->Running()) return "the program still runs";
    int code = -99;
    game_->Wait(std::chrono::milliseconds(0), &code);
    std::ifstream in(folder_ / "stderr.txt");
    std::stringstream err;
    err << in.rdbuf();
    return "the program ended with status " + std::to_string(code) + "; its standard error: " + err.str();
  }
  // Waits until the program has run at least `steps` steps and `passes`
  // stepping passes of its main loop, as its progress file says: enough
  // steps for the title scene's load (its loading screen loads at its fifth
  // step) make the test independent of the machine's speed. False when the
  // program ended or hung first.
  bool WaitForSteps(uint64_t steps, uint64_t passes = 0) {
    return watch_.Until("step " + std::to_string(steps) + " and pass " + std::to_string(passes),
                        [&] {
                          const vltest::Progress p = Now();
                          return p.Steps >= steps && p.Passes >= passes;
                        }) &&
           game_->Running();
  }
  // The run's other waits (support/HangWatch.h): a hang fails the test once
  // and every later wait returns at once.
  bool WaitUntil(const std::string& what, const std::function<bool()>& done) { return watch_.Until(what, done); }
  bool WaitExit(const std::string& what, int* code) { return watch_.Exit(what, code); }
  ChildProcess& Process() { return *game_; }
  // Waits for the visible main window; its id, or empty.
  std::string WaitForWindow() {
    std::string id;
    watch_.Until("the program's window", [&] {
      id = RunCapture(env_ + "xdotool search --onlyvisible --name '^varnolith$' 2>/dev/null | head -1");
      return !id.empty();
    });
    return id;
  }
  std::string Geometry(const std::string& id) { return RunCapture(env_ + "xwininfo -id " + id); }
  void Key(const std::string& id, const std::string& key) {
    RunCapture(env_ + "xdotool windowfocus --sync " + id + " 2>/dev/null; " + env_ + "xdotool key --window " + id +
               " " + key);
  }
  double SecondsSinceLaunch() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - launched_).count();
  }

 private:
  fsys::path folder_;
  std::string env_;
  std::unique_ptr<ChildProcess> game_;
  std::chrono::steady_clock::time_point launched_;
  vltest::HangWatch watch_;
};

// With sound and music on, every effect holds its sound and the music
// streams of start-up and the title scene have their files open: the
// start-up files in slots 0 and 2 (slot 0 then takes the start-up track) and
// the title's track in slot 3.
void ExpectSoundAndMusic(Stats& s) {
  EXPECT_EQ(s["effects"], 60u);
  EXPECT_EQ(s["music"], 1u);
  EXPECT_EQ(s["musicstreams"], 3u);
}

TEST(Startup, RunsInAWindowPacesItselfAndQuitsOnEsc) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  ProgramFolder folder(vlfix::ProgramConfig::WindowedTest);
  GameRun run(x, folder.dir);
  std::string id = run.WaitForWindow();
  ASSERT_TRUE(run.Process().Running()) << "the program ended at start-up: " << run.Why();
  ASSERT_FALSE(id.empty());

  // The generated settings ask for a 640x480 window: its client area is the back buffer.
  std::string geometry = run.Geometry(id);
  EXPECT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 480"), std::string::npos) << geometry;

  // A second of the program's own steps (and as many passes: its pacing is
  // judged on what it recorded), whatever the machine's load.
  ASSERT_TRUE(run.WaitForSteps(60, 60)) << "the program stopped stepping: " << run.Why();

  // P saves the frame as the first free numbered bitmap.
  run.Key(id, "p");
  fsys::path shot = folder.dir / "Screenshots" / "VL000000.BMP";
  EXPECT_TRUE(run.WaitUntil("the whole of the screenshot VL000000.BMP", [&] {
    std::error_code ec;
    return fsys::exists(shot) && fsys::file_size(shot, ec) == 54u + 640u * 480u * 3u;
  })) << "no screenshot";
  if (fsys::exists(shot)) {
    std::ifstream in(shot, std::ios::binary);
    std::vector<unsigned char> head(54);
    in.read(reinterpret_cast<char*>(head.data()), 54);
    EXPECT_EQ(head[0], 'B');
    EXPECT_EQ(head[1], 'M');
    EXPECT_EQ(head[18] | head[19] << 8, 640);
    EXPECT_EQ(head[22] | head[23] << 8, 480);
    EXPECT_EQ(head[28], 24);
  }
  // Another second of steps and passes, so that the pacing has well over
  // the dozen passes it is judged on.
  ASSERT_TRUE(run.WaitForSteps(120, 120)) << "the program stopped stepping: " << run.Why();

  run.Key(id, "Escape");
  int code = -99;
  ASSERT_TRUE(run.WaitExit("the program's end after Esc", &code)) << "Esc did not end the program";
  EXPECT_EQ(code, 0);

  auto s = ReadStats(run.Stats());
  EXPECT_EQ(s["width"], 640u);
  EXPECT_EQ(s["height"], 480u);
  EXPECT_EQ(s["windowed"], 1u);
  // 60 steps per second of the program's own clock, and a drawing per pass.
  ExpectPacedByItsClock(s);
  EXPECT_LT(s["steps"], uint64_t(62 * run.SecondsSinceLaunch() + 10));
  // The movie screen's first steps show black in place of the world, and the
  // passes that change to the title scene (its set-up and its loading) draw
  // nothing at all.
  EXPECT_LE(s["draws"] + s["moviepasses"], s.passes.size());
  EXPECT_GE(s["draws"] + s["moviepasses"] + 2, s.passes.size());
  EXPECT_LE(s["moviepasses"], 4u);
  // Each pass names its scene and whether it drew; each scene's line adds
  // them up (every pass but the last, whose time has no end), with the
  // frames drawn per second over the time from each pass to the next.
  ASSERT_FALSE(s.scenes.empty());
  uint64_t passes = 0;
  for (const SceneStats& sc : s.scenes) {
    SCOPED_TRACE("scene " + std::to_string(sc.scene));
    uint64_t p = 0, steps = 0, draws = 0, ms = 0;
    for (size_t i = 0; i + 1 < s.passes.size(); ++i)
      if (s.passes[i].scene == sc.scene) {
        p += 1;
        steps += uint64_t(s.passes[i].steps);
        draws += s.passes[i].drawn == 1;
        ms += s.passes[i + 1].elapsed;
      }
    EXPECT_EQ(sc.passes, p);
    EXPECT_EQ(sc.steps, steps);
    EXPECT_EQ(sc.draws, draws);
    EXPECT_EQ(sc.ms, ms);
    if (ms > 0) {
      EXPECT_NEAR(sc.drawnFps, double(draws) * 1000.0 / double(ms), 0.06);
    }
    passes += p;
  }
  EXPECT_EQ(passes + 1, s.passes.size());
  const auto title = std::find_if(s.scenes.begin(), s.scenes.end(), [](const SceneStats& sc) { return sc.scene == 99; });
  ASSERT_NE(title, s.scenes.end());
  EXPECT_GT(title->draws, 0u);
  // Shut-down wrote the settings and scores back.
  EXPECT_TRUE(fsys::exists(folder.dir / "Config.BIN"));
  EXPECT_TRUE(fsys::exists(folder.dir / "Score.BIN"));
}

TEST(Startup, WithoutSettingsTheMissingFullScreenModeFallsBackToAWindow) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  ProgramFolder folder(vlfix::ProgramConfig::None);
  ASSERT_FALSE(fsys::exists(folder.dir / "Config.BIN"));
  GameRun run(x, folder.dir);
  std::string id = run.WaitForWindow();
  ASSERT_FALSE(id.empty()) << "no window: " << run.Why();
  // Xvfb offers no 640x480 mode at 60 Hz, so the default full-screen
  // setting falls back to a 640x480 window.
  std::string geometry = run.Geometry(id);
  EXPECT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 480"), std::string::npos) << geometry;
  ASSERT_TRUE(run.WaitForSteps(10)) << "the program stopped stepping: " << run.Why();
  run.Key(id, "Escape");
  int code = -99;
  ASSERT_TRUE(run.WaitExit("the program's end after Esc", &code));
  EXPECT_EQ(code, 0);
  auto s = ReadStats(run.Stats());
  EXPECT_EQ(s["windowed"], 1u);
  // The defaults switch sound and music on, and the folder has them.
  ExpectSoundAndMusic(s);
  // The settings file written at shut-down says so.
  std::ifstream cfg(folder.dir / "Config.BIN", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 93u);
  EXPECT_EQ(bytes[0], 26);
  EXPECT_EQ(bytes[55], 0);  // full screen off
}

// The README's way to play: the tool writes the folder (a settings file of
// the game's defaults) and places the program; it starts with sound and
// music and ends with Esc.
TEST(Startup, TheFolderTheToolWritesStartsWithSoundAndMusic) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  ProgramFolder folder(FreshFolderName());
  int toolExit = -1;
  std::string out = RunCapture("'" + (fsys::path(vltest::BuildDir()) / "tools" / "vlgen").string() + "' program '" +
                                   folder.dir.string() + "' 2>&1",
                               &toolExit);
  ASSERT_EQ(toolExit, 0) << out;
  ASSERT_TRUE(fsys::exists(folder.dir / "varnolith")) << out;
  ASSERT_TRUE(fsys::exists(folder.dir / "Config.BIN")) << out;
  GameRun run(x, folder.dir);
  std::string id = run.WaitForWindow();
  ASSERT_FALSE(id.empty()) << "no window: " << run.Why();
  ASSERT_TRUE(run.WaitForSteps(10)) << "the program stopped stepping: " << run.Why();
  run.Key(id, "Escape");
  int code = -99;
  ASSERT_TRUE(run.WaitExit("the program's end after Esc", &code));
  EXPECT_EQ(code, 0);
  auto s = ReadStats(run.Stats());
  ExpectSoundAndMusic(s);
  EXPECT_GT(s["steps"], 0u);
}
