// The synthetic program folder's settings file: blank player name by
// default (the first game asks for one), or the name asked for, read back by
// the game's own reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Settings.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/TempDir.h"

namespace {

TEST(ProgramSettings, ThePlayerNameIsBlankUnlessAskedFor) {
  struct Case {
    vlfix::ProgramConfig Config;
    std::string Name;
    TPlayerName Want;
    uint8_t FullScreen;
  } cases[] = {
      {vlfix::ProgramConfig::Defaults, "", {47, 47, 47, 47, 47, 47, 47, 47}, 1},
      {vlfix::ProgramConfig::Defaults, "ace", {10, 12, 14, 47, 47, 47, 47, 47}, 1},
      {vlfix::ProgramConfig::WindowedTest, "pilot.01", {25, 18, 21, 24, 29, 36, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    vlfix::TempDir dir("vl-local-config");
    vlfix::ProgramOptions o;
    o.config = c.Config;
    o.playerName = c.Name;
    vlfix::WriteProgramConfig(dir.Path(), o);
    const vlfix::Bytes b = vlfix::ReadFileBytes(dir.File("Config.BIN"));
    TConfigValues v;
    ASSERT_TRUE(DecodeConfig(b.data(), b.size(), v));
    EXPECT_EQ(v.PlayerName, c.Want);
    EXPECT_EQ(v.FullScreen, c.FullScreen);
  }
  EXPECT_TRUE(vlfix::IsNameText("pilot.01"));
  EXPECT_FALSE(vlfix::IsNameText("toolongname"));
  EXPECT_FALSE(vlfix::IsNameText("Ace"));
  // No settings file, whatever the name.
  vlfix::TempDir dir("vl-local-config");
  vlfix::ProgramOptions o;
  o.config = vlfix::ProgramConfig::None;
  o.playerName = "ace";
  vlfix::WriteProgramConfig(dir.Path(), o);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Config.BIN")));
}

}  // namespace
