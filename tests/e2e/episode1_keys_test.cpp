// The real program on the default data set, played with real key presses on
// a private X server: the opening movie cut short, the title, the first
// game's question and name entry (eight presses of Z), the tutorial, the
// weapon select, the episode's opening skipped; then the ship flies, fires,
// launches a salvo and boosts; the game pauses, goes back to the title and
// quits from "Quit". The trace the program writes says where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/Main.h"
#include "core/Settings.h"
#include "support/GameRun.h"
#include "support/Process.h"
#include "support/ScreenWalk.h"
#include "support/Screenshots.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Bytes.h"

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using vltest::ShareChanged;
using vltest::ShareLit;

namespace {

TEST(EpisodeOneKeys, FromTheTitleThroughNameEntryIntoPlayPauseAndQuit) {
  vltest::XServer x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  vltest::GameRun run(x, vlfix::ProgramOptions{});
  ASSERT_FALSE(run.Window().empty()) << "no window";
  vltest::ScreenWalk walk(run);

  // The movie, cut short (with X: the title takes Z, and X does nothing
  // there should the movie have ended by itself first); the title.
  ASSERT_TRUE(walk.ExpectMade("TMovieManager"));
  walk.Press("x");
  ASSERT_TRUE(walk.ExpectMade("TTitle2"));
  // The menu, then "Game Start" with the blank name: the upload question
  // ("no" is chosen), then the name entry.
  walk.Settle(30);
  walk.Press("z");
  walk.Settle(36);
  ASSERT_TRUE(walk.PressUntilMade("z", "TConnectAsk"));
  walk.Settle(48);
  ASSERT_TRUE(walk.PressUntilMade("z", "TNameEntry2"));
  walk.Settle(30);
  walk.Press("z", 8);
  // The tutorial after the name, the weapon select after a shot press.
  ASSERT_TRUE(walk.ExpectMade("TTutorial"));
  walk.Settle(30);
  ASSERT_TRUE(walk.PressUntilMade("z", "TWeaponSelect"));
  walk.Settle(48);
  walk.Press("z");
  // The episode's opening, skipped; the countdown; play.
  ASSERT_TRUE(walk.ExpectMade("TStage1StartingDemo"));
  walk.Settle(60);
  ASSERT_TRUE(walk.PressUntilMade("z", "TReady"));
  ASSERT_TRUE(walk.Expect("phase " + std::to_string(PhasePlaying)));

  // Fly, fire, a missile salvo, a boost: each key held for so many of the
  // program's steps.
  for (const auto& [key, steps] : std::vector<std::pair<std::string, int>>{
           {"Right", 24}, {"Up", 18}, {"z", 60}, {"x", 15}, {"c", 15}, {"Down", 18}})
    ASSERT_TRUE(run.Hold(key, steps)) << run.LastError();
  const fsys::path inPlay = run.Screenshot();
  ASSERT_FALSE(inPlay.empty()) << "no screenshot in play";
  EXPECT_GE(run.WaitTrace("made TShotFire", walk.At()), 0) << "no shot fired; trace: " << run.TraceText();
  EXPECT_GE(run.WaitTrace("made TMakeMissile2", walk.At()), 0) << "no missile salvo; trace: " << run.TraceText();

  // Pause, a screenshot of the menu, then "title".
  ASSERT_TRUE(walk.PressUntilMade("a", "TPause2"));
  walk.Settle(30);
  const fsys::path paused = run.Screenshot();
  ASSERT_FALSE(paused.empty()) << "no screenshot in the pause menu";
  walk.Press("Down");
  walk.Settle(6);
  walk.Press("Down");
  walk.Settle(6);
  walk.Press("z");
  ASSERT_TRUE(walk.ExpectMade("TTitle2"));

  // "Quit", the last line of the menu.
  walk.Settle(48);
  walk.Press("z");
  walk.Settle(36);
  ASSERT_TRUE(walk.Press("Down", 6));
  // The only key meant to end the program: an end before it fails the
  // step that found it.
  ASSERT_TRUE(walk.PressToQuit("z"));
  int code = -1;
  ASSERT_TRUE(run.WaitExit("the program's end after \"Quit\"", &code)) << "still running; trace: " << run.TraceText();
  EXPECT_EQ(code, 0);

  // The typed name is in the settings file: eight letters, none blank.
  const vlfix::Bytes cfg = vlfix::ReadFileBytes((run.Folder() / "Config.BIN").string());
  TConfigValues v;
  ASSERT_TRUE(DecodeConfig(cfg.data(), cfg.size(), v));
  for (int32_t letter : v.PlayerName) EXPECT_NE(letter, NameBlankIndex);
  // The screenshots show the game: lit, and the pause menu's bands over
  // the play field change a good part of the picture.
  const vlfix::Image a = vlfix::DecodeBmp(vlfix::ReadFileBytes(inPlay.string()));
  const vlfix::Image b = vlfix::DecodeBmp(vlfix::ReadFileBytes(paused.string()));
  EXPECT_EQ(a.width, 640);
  EXPECT_GT(ShareLit(a), 0.2);
  EXPECT_GT(ShareChanged(a, b), 0.05);
}

}  // namespace
