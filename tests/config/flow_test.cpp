// The screens of this folder in the game's own world on the synthetic
// program folder, reached from the title menu as a player reaches them:
// "Config" changes and saves settings, "Name entry" sets the name, and
// "Game Start" without a name asks about the upload, takes the name and
// goes on through the tutorial to the weapon select.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DisplayLink.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/screens/Config.h"
#include "core/screens/NameEntry.h"
#include "core/screens/Title.h"
#include "core/screens/Tutorial.h"
#include "core/screens/WeaponSelect.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "engine/input/JoyScan.h"
#include "tools/fixtures/Bytes.h"
#include "support/ProgramWorld.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_LEFT;
using plat::app::VK_RIGHT;
using plat::app::VK_UP;

class RecordingDisplay : public TDisplayHost {
 public:
  void SwitchDisplayMode(int r, uint8_t f, int c) override {
    Calls.push_back(std::to_string(r) + "," + std::to_string(f) + "," + std::to_string(c));
  }
  std::vector<std::string> Calls;
};

class MenuScreensFlow : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    SetDisplayHost(&display);
    StartWorld();
    ASSERT_FALSE(HasFatalFailure());
    world->SceneRequest = RequestTitle;
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }));
    StepWith({}, 3);
  }
  void TearDown() override {
    EndWorld();
    SetDisplayHost(nullptr);
    ProgramWorldTest::TearDown();
  }
  // Opens the menu and chooses line Index.
  void Choose(int Index) {
    Tap('Z');
    ASSERT_EQ(Find<TTitle2>()->State[0], TTitle2::StateMenu);
    StepWith({}, 10);
    Tap(VK_DOWN, Index);
    ASSERT_EQ(Find<TTitle2>()->Index, Index);
    Tap('Z');
    // The title slides away (and takes the shot button) for 31 steps.
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() == nullptr; }, 40));
  }
  TConfigValues FileSettings() const {
    TConfigValues v;
    const vlfix::Bytes b = vlfix::ReadFileBytes(dir.File("Config.BIN"));
    EXPECT_TRUE(DecodeConfig(b.data(), b.size(), v));
    return v;
  }

  RecordingDisplay display;
};

TEST_F(MenuScreensFlow, ConfigChangesAndSavesTheSettingsAndTheTitleReturns) {
  Choose(2);
  TConfig2* c = Find<TConfig2>();
  ASSERT_NE(c, nullptr);
  const int32_t resolution = ResolutionIndex;
  // Graphic settings: the next resolution.
  Tap(VK_DOWN, 2);
  Tap('Z');
  ASSERT_EQ(c->Page, TConfig2::PageGraphics);
  Tap(VK_DOWN, 4);
  Tap(VK_RIGHT);
  Tap(VK_DOWN, 2);
  Tap('Z');
  ASSERT_EQ(c->Page, TConfig2::PageTop);
  const int32_t wanted = (resolution + 1) % 4;
  EXPECT_EQ(display.Calls.size(), 1u);
  EXPECT_EQ(ResolutionIndex, wanted);
  // Sound settings: the music three steps quieter; back on "exit" leaves.
  Tap(VK_DOWN, 3);
  Tap('Z');
  ASSERT_EQ(c->Page, TConfig2::PageSound);
  Tap(VK_DOWN);
  Tap(VK_LEFT, 3);
  Tap(VK_DOWN);
  Tap('X');
  ASSERT_EQ(c->Page, TConfig2::PageTop);
  EXPECT_EQ(BgmVolume, 7);
  // Back on the top menu: saved; the title returns once the screen is gone.
  Tap('X');
  const TConfigValues v = FileSettings();
  EXPECT_EQ(v.ResolutionIndex, wanted);
  EXPECT_EQ(v.BgmVolume, 7);
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }, 200));
  EXPECT_EQ(Find<TConfig2>(), nullptr);
  EXPECT_EQ(world->Stage, SceneMenu);
}

TEST_F(MenuScreensFlow, NameEntrySetsTheNameAndReturnsToTheTitle) {
  Choose(5);
  TNameEntry2* e = Find<TNameEntry2>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Mode, TNameEntry2::ModeMenu);
  StepWith({}, 5);
  // "v", "l", then the end key.
  Tap(VK_DOWN, 3);
  Tap(VK_RIGHT, 1);
  Tap('Z');
  Tap(VK_UP);
  Tap('Z');
  Tap(VK_DOWN, 2);
  Tap(VK_LEFT, 2);
  Tap('Z');
  ASSERT_TRUE(e->Confirmed());
  EXPECT_EQ(PlayerName, (TPlayerName{31, 21, 47, 47, 47, 47, 47, 47}));
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }, 200));
  EXPECT_EQ(Find<TTutorial>(), nullptr);
  // The world writes the name into the settings file when it ends.
  EndWorld();
  EXPECT_EQ(FileSettings().PlayerName, (TPlayerName{31, 21, 47, 47, 47, 47, 47, 47}));
}

TEST_F(MenuScreensFlow, TheFirstGameAsksTakesTheNameAndGoesThroughTheTutorial) {
  PlayerName.fill(NameBlankIndex);
  AutoUpload = 0;
  Choose(0);
  TConnectAsk* q = Find<TConnectAsk>();
  ASSERT_NE(q, nullptr);
  Tap(VK_DOWN);
  Tap('Z');
  EXPECT_EQ(AutoUpload, 1);
  TNameEntry2* e = Find<TNameEntry2>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Mode, TNameEntry2::ModeFirstTime);
  Tap('Z');  // "0"
  Tap(VK_LEFT);
  Tap(VK_UP);
  Tap('Z');  // end
  ASSERT_TRUE(e->Confirmed());
  ASSERT_TRUE(StepUntil([&] { return Find<TTutorial>() != nullptr; }, 120));
  StepWith({}, 3);
  StepWith({'Z'});
  ASSERT_TRUE(StepUntil([&] { return Find<TWeaponSelect>() != nullptr; }));
  EXPECT_EQ(PlayerName[0], 0);
}

}  // namespace
