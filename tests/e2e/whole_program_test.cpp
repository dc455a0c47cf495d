// The whole program in one process, driven with real key presses on a
// private X server (gl on Mesa, sound through SDL's disk driver), with a
// seeded ranking server on 127.0.0.1: the opening movie and the title; the
// configuration's graphic page from 640 x 480 to 1024 x 768 and back, the
// settings file written on leaving; the local ranking of episodes 1 to 5;
// a replay of the folder played and left through the pause menu's
// "returen", back in the list; the ranking browser's list and a downloaded
// replay played and left the same way; "Quit". Every screen is
// photographed (P): no picture is blank or like the one before, nothing is
// written to standard error, and the server sees exactly the requests the
// screens make.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Ranking.h"
#include "core/Settings.h"
#include "support/GameRun.h"
#include "support/Process.h"
#include "support/ScreenWalk.h"
#include "support/Screenshots.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/RankSeed.h"
#include "tools/fixtures/RankServer.h"

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The settings file's bytes and its modification time.
struct FileState {
  vlfix::Bytes bytes;
  fsys::file_time_type time{};
};
FileState ReadState(const fsys::path& p) {
  FileState s;
  std::error_code ec;
  s.time = fsys::last_write_time(p, ec);
  if (!ec) s.bytes = vlfix::ReadFileBytes(p.string());
  return s;
}

TEST(WholeProgram, EveryScreenFromTheMovieToQuitInOneProcess) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";

  // The ranking server with its seed runs (as "vlgen ranking" writes them).
  vlfix::RankServer server;
  const fsys::path seed = fsys::temp_directory_path() / ("vl-seed-" + std::to_string(getpid()) + ".bin");
  vlfix::WriteRankSeed(seed.string());
  std::string why;
  ASSERT_TRUE(server.Store.LoadSeed(seed.string(), &why)) << why;
  fsys::remove(seed);
  ASSERT_GT(server.Start(), 0);
  const std::vector<RankingRecord> episode1 = server.Store.List(0, false);
  ASSERT_FALSE(episode1.empty());

  // The game's defaults (sound and music on, 640 x 480), the movie.
  vlfix::ProgramOptions options;
  options.config = vlfix::ProgramConfig::Defaults;
  options.movie = vlfix::ProgramMovie::Normal;
  vltest::GameRun run(x, options,
                      {{"SDL_AUDIODRIVER", "disk"},
                       {"SDL_DISKAUDIOFILE", "{folder}/audio.raw"},
                       {RankingUrlVariable, server.BaseUrl()}},
                      /*captureStderr=*/true);
  ASSERT_FALSE(run.Window().empty()) << "no window; " << run.StderrText();
  vltest::ScreenWalk walk(run);
  const fsys::path config = run.Folder() / "Config.BIN";

  // --- the opening movie, the title and its menu --------------------------
  ASSERT_TRUE(walk.ExpectMade("TMovieManager"));
  walk.Settle(36);
  walk.Shot("the opening movie");
  // Cuts it short (else it ends by itself) with X, which the title that
  // follows does not take: a movie already over leaves the walk in step.
  walk.Press("x");
  ASSERT_TRUE(walk.ExpectMade("TTitle2"));
  walk.Settle(60);
  walk.Shot("the title");
  walk.Press("z");
  walk.Settle(60);
  walk.Shot("the title menu");

  // --- configuration: the graphic page, 1024 x 768 and back ----------------
  EXPECT_EQ(run.WindowSize(), std::make_pair(640, 480));
  const FileState configBefore = ReadState(config);
  walk.Press("Down", 2);
  ASSERT_TRUE(walk.PressUntil("z", "made TConfig2"));
  walk.Settle(42);
  walk.Shot("the configuration's top menu");
  for (const auto& [right, size] : {std::make_pair(true, std::make_pair(1024, 768)),
                                    std::make_pair(false, std::make_pair(640, 480))}) {
    walk.Press("Down", 2);  // "graphic settings"
    walk.Press("z");
    walk.Settle(42);
    walk.Shot("the graphic page");
    walk.Press("Down", 4);  // "resolution"
    walk.Press(right ? "Right" : "Left");
    walk.Press("x");  // back: the page applies
    EXPECT_TRUE(run.WaitUntil("the window at " + std::to_string(size.first) + " x " + std::to_string(size.second),
                              [&] { return run.WindowSize() == size; }))
        << "the window is " << run.WindowSize().first << " x " << run.WindowSize().second << ", not "
        << size.first << " x " << size.second;
    walk.Settle(42);
    const vlfix::Image shot = walk.Shot("the top menu at " + std::to_string(size.first));
    EXPECT_EQ(std::make_pair(shot.width, shot.height), size) << "the screenshot disagrees with the window";
  }
  // Back on the top menu leaves: the settings file is written at once.
  walk.Press("x");
  EXPECT_TRUE(run.WaitUntil("Config.BIN written on leaving the configuration",
                            [&] { return ReadState(config).time != configBefore.time; }))
      << "Config.BIN not written on leaving";
  {
    const FileState after = ReadState(config);
    TConfigValues v;
    ASSERT_TRUE(DecodeConfig(after.bytes.data(), after.bytes.size(), v));
    EXPECT_EQ(v.ResolutionIndex, 1);
  }
  ASSERT_TRUE(walk.Expect("scene " + std::to_string(SceneMenu)));
  ASSERT_TRUE(walk.ExpectMade("TTitle2"));
  walk.Settle(60);
  walk.Shot("the title after the configuration");

  // --- local ranking, episodes 1 to 5 ---------------------------------------
  walk.Press("z");
  walk.Settle(36);
  walk.Press("Down", 3);
  ASSERT_TRUE(walk.PressUntil("z", "made TLocalRanking"));
  walk.Settle(54);
  walk.Shot("local ranking, episode 1");
  for (int e = 2; e <= 5; ++e) {
    walk.Press("Down");
    walk.Settle(54);
    walk.Shot("local ranking, episode " + std::to_string(e));
  }
  ASSERT_TRUE(walk.PressUntil("z", "made TTitle2"));
  walk.Settle(60);
  walk.Shot("the title after the local ranking");

  // --- the replay viewer: a folder replay, "returen", the list again --------
  walk.Press("z");
  walk.Settle(36);
  walk.Press("Down", 1);
  ASSERT_TRUE(walk.PressUntil("z", "made TLocalReplayViewer"));
  walk.Settle(54);
  walk.Shot("the replay list");
  walk.Press("z");
  walk.Settle(42);
  walk.Shot("the replay's details");
  walk.Press("z");
  ASSERT_TRUE(walk.Expect("request " + std::to_string(RequestLoadStage)));
  ASSERT_TRUE(walk.ExpectMade("TReady"));
  ASSERT_TRUE(walk.Expect("phase " + std::to_string(PhasePlaying)));
  walk.Settle(42);
  walk.Shot("the folder replay playing");
  ASSERT_TRUE(walk.PressUntil("a", "made TPause2"));
  walk.Settle(42);
  walk.Shot("the pause menu of the folder replay");
  walk.Press("Down", 2);
  walk.Press("z");
  ASSERT_TRUE(walk.Expect("request " + std::to_string(RequestReplayEnd)));
  ASSERT_TRUE(walk.ExpectMade("TLocalReplayViewer"));
  walk.Settle(54);
  walk.Shot("the replay list again");
  ASSERT_TRUE(walk.PressUntil("x", "made TTitle2"));
  walk.Settle(60);
  walk.Shot("the title after the replay viewer");

  // --- the ranking browser: the server's list, a downloaded replay ----------
  ASSERT_EQ(server.RequestCount(), 0u);
  walk.Press("z");
  walk.Settle(36);
  walk.Press("Down", 4);
  ASSERT_TRUE(walk.PressUntil("z", "made TNetRankingReplayViewer"));
  walk.Settle(54);
  walk.Shot("the browser's episodes");
  walk.Press("z");  // episode 1
  walk.Settle(42);
  walk.Shot("the browser's orders");
  walk.Press("z");  // by score: the list is asked for
  EXPECT_TRUE(run.WaitUntil("the list request at the ranking server", [&] { return server.RequestCount() >= 1; }))
      << "no list request";
  // The reply, then its rows gliding in (the screen takes no key before).
  walk.Settle(72);
  walk.Shot("the server's list");
  walk.Press("z");
  walk.Settle(42);
  walk.Shot("the entry's details");
  walk.Press("z");  // the replay is downloaded and played
  ASSERT_TRUE(walk.Expect("request " + std::to_string(RequestLoadStage)));
  ASSERT_TRUE(walk.ExpectMade("TReady"));
  ASSERT_TRUE(walk.Expect("phase " + std::to_string(PhasePlaying)));
  walk.Settle(42);
  walk.Shot("the downloaded replay playing");
  ASSERT_TRUE(walk.PressUntil("a", "made TPause2"));
  walk.Settle(42);
  walk.Shot("the pause menu of the downloaded replay");
  walk.Press("Down", 2);
  walk.Press("z");
  ASSERT_TRUE(walk.Expect("request " + std::to_string(RequestReplayEnd)));
  ASSERT_TRUE(walk.ExpectMade("TNetRankingReplayViewer"));
  EXPECT_TRUE(run.WaitUntil("the second list request at the ranking server",
                            [&] { return server.RequestCount() >= 3; }))
      << "the list was not asked again";
  walk.Settle(42);
  walk.Shot("the server's list again");
  walk.Press("x");  // to the orders
  walk.Press("x");  // to the episodes
  walk.Settle(36);
  ASSERT_TRUE(walk.PressUntil("x", "made TTitle2"));
  walk.Settle(60);
  walk.Shot("the title after the browser");

  // --- "Quit" ----------------------------------------------------------------
  walk.Press("z");
  walk.Settle(36);
  ASSERT_TRUE(walk.Press("Up"));  // wraps to "Quit"
  // The only key meant to end the program: an end before it fails the
  // step that found it.
  ASSERT_TRUE(walk.PressToQuit("z"));
  int code = -1;
  ASSERT_TRUE(run.WaitExit("the program's end after \"Quit\"", &code))
      << "still running after \"Quit\"; trace: " << run.TraceText();
  EXPECT_EQ(code, 0);
  // It ended within five seconds of its own steps after it saw the key.
  EXPECT_LE(run.Now().Steps, run.LastSeenStep() + 300)
      << "stepped on from step " << run.LastSeenStep() << " to " << run.Now().Steps << " after \"Quit\"";

  // The music and the sounds went out through SDL's disk driver.
  {
    const vlfix::Bytes audio = vlfix::ReadFileBytes((run.Folder() / "audio.raw").string());
    size_t loud = 0;
    for (size_t i = 0; i + 1 < audio.size(); i += 2) loud += std::abs(int(int16_t(audio[i] | audio[i + 1] << 8))) > 1000;
    EXPECT_GT(loud, 44100u) << "the disk driver's stream is nearly silent (" << audio.size() << " bytes)";
  }
  // Nothing on standard error but SDL's notice of the disk driver the test
  // chose.
  std::string errors;
  {
    std::istringstream in(run.StderrText());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("CRITICAL: You are using the SDL disk i/o audio driver!", 0) != 0 &&
          line.rfind("CRITICAL:  Writing to file [", 0) != 0)
        errors += line + "\n";
  }
  EXPECT_EQ(errors, "");
  // The server saw the two list requests of episode 1 by score and the
  // download of the first entry's replay, nothing else.
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  const std::string base = vlfix::RankBasePath;
  const std::vector<uint8_t> episode0{0, 0, 0, 0};
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].Path, base + "returnscore.cgi");
  EXPECT_EQ(seen[0].Body, episode0);
  EXPECT_EQ(seen[1].Method, "GET");
  EXPECT_EQ(seen[1].Path, base + "data/" + std::to_string(episode1[0].ReplayId));
  EXPECT_EQ(seen[2].Method, "POST");
  EXPECT_EQ(seen[2].Path, base + "returnscore.cgi");
  EXPECT_EQ(seen[2].Body, episode0);
  server.Stop();
}

}  // namespace
