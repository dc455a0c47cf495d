// The configuration screen stepped with scripted keys: its pages, values
// and arrows, the caution of the game page, the key capture, the volumes,
// the display switch, and the settings file written on leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/DisplayLink.h"
#include "core/Settings.h"
#include "core/screens/Config.h"
#include "core/screens/MenuLines.h"
#include "effects/Filters.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/OggDataLib.h"
#include "engine/audio/Sound.h"
#include "engine/input/JoyScan.h"
#include "platform/input/Input.h"
#include "tests/config/config_fixture.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Ogg.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_LEFT;
using plat::app::VK_RIGHT;
using plat::app::VK_UP;
using vlconfig::TFakeArrow;
using vlconfig::TFakeCursor;

class ConfigScreen : public vlconfig::ConfigScreenTest {
 protected:
  TConfig2* OpenConfig() {
    TConfig2* c = Open<TConfig2>();
    StepKeys(c, {});
    return c;
  }
  // From the top menu into page N (1..5).
  void EnterPage(TConfig2* c, int n) {
    ASSERT_EQ(c->Page, TConfig2::PageTop);
    Taps(c, VK_DOWN, n - 1);
    Tap(c, 'Z');
    ASSERT_EQ(c->Page, n);
  }
  // Down to row R of the page from row 0.
  void ToRow(TConfig2* c, int r) {
    ASSERT_EQ(c->Row, 0);
    Taps(c, VK_DOWN, r);
    ASSERT_EQ(c->Row, r);
  }
  // Confirm on the page's "exit" row (the cursor moves there first).
  void ExitPage(TConfig2* c) {
    const int exit = TConfig2::ExitRow(c->Page);
    while (c->Row != exit) Tap(c, VK_DOWN);
    Tap(c, 'Z');
    ASSERT_EQ(c->Page, TConfig2::PageTop);
  }
  std::vector<std::string> Labels(const TConfig2* c) const {
    std::vector<std::string> v;
    for (const auto& r : c->Rows) v.push_back(r.Label);
    return v;
  }
  std::vector<int> OptionCounts(const TConfig2* c) const {
    std::vector<int> v;
    for (const auto& r : c->Rows) v.push_back(int(r.Options.size()));
    return v;
  }
  TFakeCursor* Cursor(const TConfig2* c) const { return static_cast<TFakeCursor*>(c->Cursor.Get()); }
  TFakeArrow* Arrow(const TObjectRef<TArrowLink>& a) const { return static_cast<TFakeArrow*>(a.Get()); }
};

TEST_F(ConfigScreen, EveryPageHasItsRowsOptionsAndExitRow) {
  TConfig2* c = OpenConfig();
  EXPECT_EQ(Labels(c), (std::vector<std::string>{"game settings", "control settings", "graphic settings",
                                                 "sound settings", "network settings", "exit"}));
  EXPECT_EQ(Cursor(c)->Width, 296);
  struct Page {
    int N;
    std::vector<std::string> Labels;
    std::vector<int> Options;
    std::vector<std::string> Values;  // of the fresh settings
  };
  const Page pages[] = {
      {1,
       {"shield", "mothership", "collision", "time", "game speed", "exit"},
       {2, 2, 2, 2, 2, 0},
       {"finite", "finite", "on", "finite", "normal", ""}},
      {2,
       {"shot", "missile", "boost", "pause", "boost type", "exit"},
       {16, 16, 16, 16, 2, 0},
       {"button 0", "button 1", "button 2", "button 3", "alternate", ""}},
      {3,
       {"effect level", "color mode", "screen mode", "smoothing", "resolution", "ex-effects", "exit"},
       {3, 2, 2, 2, 4, 2, 0},
       {"high", "32bit", "fullscreen", "on", "640 x 480", "on", ""}},
      {4, {"se volume", "bgm volume", "exit"}, {11, 11, 0}, {"80", "100", ""}},
      {5, {"auto-upload", "exit"}, {2, 0}, {"no", ""}},
  };
  for (const Page& p : pages) {
    EnterPage(c, p.N);
    EXPECT_EQ(Labels(c), p.Labels) << p.N;
    EXPECT_EQ(OptionCounts(c), p.Options) << p.N;
    EXPECT_EQ(c->RowCount, int(p.Labels.size())) << p.N;
    EXPECT_EQ(TConfig2::ExitRow(p.N), int(p.Labels.size()) - 1) << p.N;
    for (size_t r = 0; r < p.Values.size(); ++r) EXPECT_EQ(c->ValueText(int(r)), p.Values[r]) << p.N << " row " << r;
    EXPECT_EQ(Cursor(c)->Width, 576) << p.N;
    // Confirm on a settings row does nothing; the "exit" row goes back.
    Tap(c, 'Z');
    EXPECT_EQ(c->Page, p.N);
    ExitPage(c);
    EXPECT_EQ(c->Row, 0) << "the top menu starts on its first row";
  }
  EXPECT_EQ(TConfig2::ExitRow(1), 5);
  EXPECT_EQ(TConfig2::ExitRow(2), 5);
  EXPECT_EQ(TConfig2::ExitRow(3), 6);
  EXPECT_EQ(TConfig2::ExitRow(4), 2);
  EXPECT_EQ(TConfig2::ExitRow(5), 1);
}

TEST_F(ConfigScreen, ValuesWrapAndTheArrowsFollowTheCursor) {
  ResolutionIndex = 3;
  TConfig2* c = OpenConfig();
  EXPECT_FALSE(Arrow(c->LeftArrow)->Shown);
  EnterPage(c, 3);
  // Row 0 has options: the arrows stand beside it.
  EXPECT_TRUE(Arrow(c->LeftArrow)->Shown);
  EXPECT_EQ(Arrow(c->LeftArrow)->PosX, 304);
  EXPECT_EQ(Arrow(c->RightArrow)->PosX, 576);
  EXPECT_EQ(Arrow(c->RightArrow)->PosY, 104 + 16);
  ToRow(c, 4);
  EXPECT_EQ(Arrow(c->LeftArrow)->PosY, 264 + 16);
  EXPECT_EQ(c->ValueText(4), "1280 x 960");
  Tap(c, VK_RIGHT);
  EXPECT_EQ(c->ValueText(4), "320 x 240");
  EXPECT_EQ(c->Rows[4].Option, 0);
  Tap(c, VK_LEFT);
  EXPECT_EQ(c->ValueText(4), "1280 x 960");
  // A held direction steps once.
  for (int i = 0; i < 40; ++i) StepKeys(c, {VK_LEFT});
  StepKeys(c, {});
  EXPECT_EQ(c->ValueText(4), "1024 x 768");
  // The value is centred on x 408 in green.
  TMojiAndGlassCursor* v = c->Rows[4].ValuePanel.Get();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->TargetX, 408 - 8 * 10);
  // The settings change only when the page is left; the "exit" row has no
  // arrows and the cursor wraps from the last row to the first.
  EXPECT_EQ(ResolutionIndex, 3);
  Taps(c, VK_DOWN, 2);
  EXPECT_EQ(c->Row, 6);
  EXPECT_FALSE(Arrow(c->LeftArrow)->Shown);
  EXPECT_FALSE(Arrow(c->RightArrow)->Shown);
  Tap(c, VK_DOWN);
  EXPECT_EQ(c->Row, 0);
  EXPECT_EQ(Cursor(c)->Idx, 0);
  Tap(c, VK_UP);
  EXPECT_EQ(Cursor(c)->Idx, 6);
  Tap(c, 'Z');
  EXPECT_EQ(ResolutionIndex, 2);
}

TEST_F(ConfigScreen, CautionStandsWhileTheGamePageMakesARunUnrankable) {
  TConfig2* c = OpenConfig();
  EnterPage(c, 1);
  EXPECT_FALSE(c->CautionShown());
  // Each of the five settings on its own, there and back.
  for (int row = 0; row < 5; ++row) {
    Taps(c, VK_DOWN, row);
    Tap(c, VK_RIGHT);
    ASSERT_TRUE(c->CautionShown()) << "row " << row;
    ASSERT_EQ(c->Caution->Count(), 2);
    TObjectRef<TMojiAndGlassCursor> first = c->Caution->Line(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->LiveSentences().size(), 1u);
    Tap(c, VK_RIGHT);
    EXPECT_FALSE(c->CautionShown()) << "row " << row;
    // The lines fade out where they stand and are gone.
    for (int i = 0; i < 20; ++i) {
      StepKeys(c, {});
      if (first && !first->Dead) first->Move();
    }
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Dead) << "row " << row;
    world->FreeDeadObjects();
    EXPECT_FALSE(first);
    while (c->Row != 0) Tap(c, VK_UP);
  }
  // Two unrankable settings: one line pair; undoing one keeps it.
  Tap(c, VK_RIGHT);
  Tap(c, VK_DOWN);
  Tap(c, VK_RIGHT);
  EXPECT_EQ(c->Caution->Count(), 2);
  Tap(c, VK_LEFT);
  EXPECT_TRUE(c->CautionShown());
  // Leaving the page applies it; back on the page the caution stands at once.
  ExitPage(c);
  EXPECT_EQ(InfiniteShield, 1);
  EXPECT_EQ(InfiniteMotherShip, 0);
  EXPECT_EQ(CollisionOn, 1);
  EnterPage(c, 1);
  EXPECT_TRUE(c->CautionShown());
}

TEST_F(ConfigScreen, GamePageAppliesEveryFlag) {
  TConfig2* c = OpenConfig();
  EnterPage(c, 1);
  for (int row = 0; row < 5; ++row) {
    Tap(c, VK_RIGHT);
    Tap(c, VK_DOWN);
  }
  Tap(c, 'Z');
  EXPECT_EQ(c->Page, TConfig2::PageTop);
  EXPECT_EQ(InfiniteShield, 1);
  EXPECT_EQ(InfiniteMotherShip, 1);
  EXPECT_EQ(CollisionOn, 0);
  EXPECT_EQ(InfiniteTime, 1);
  EXPECT_EQ(SlowSpeed, 1);
}

TEST_F(ConfigScreen, KeyCaptureTakesTheFirstNewlyPressedButton) {
  plat::input::InjectJoystickPresent(true);
  world->JoyPad = std::make_unique<TJoyPad>();
  ASSERT_EQ(world->JoyPad->JoystickPresent, 1);
  JoyButtonMap[0] = 5;
  TConfig2* c = OpenConfig();
  EnterPage(c, 2);
  // The press that opened the page is not taken for "shot".
  EXPECT_EQ(c->ValueText(0), "button 5");
  Tap(c, VK_DOWN);
  ASSERT_EQ(c->Row, 1);
  // The back button on "missile" stays on the page (and is taken as button 1).
  Tap(c, 'X');
  EXPECT_EQ(c->Page, TConfig2::PageKeys);
  EXPECT_FALSE(c->Dead);
  EXPECT_EQ(c->ValueText(1), "button 1");
  // Joystick button 7: shown at once, in force after the page is left.
  plat::input::InjectJoyButtons(1u << 7);
  StepKeys(c, {});
  plat::input::InjectJoyButtons(0);
  EXPECT_EQ(c->ValueText(1), "button 7");
  EXPECT_EQ(c->ButtonMap[1], 7);
  EXPECT_EQ(JoyButtonMap[1], 1);
  // One button a step: of two new ones the lower first, the other in the
  // next step; held, neither is taken again.
  plat::input::InjectJoyButtons((1u << 9) | (1u << 12));
  StepKeys(c, {});
  EXPECT_EQ(c->ValueText(1), "button 9");
  StepKeys(c, {});
  EXPECT_EQ(c->ValueText(1), "button 12");
  StepKeys(c, {});
  EXPECT_EQ(c->ValueText(1), "button 12");
  plat::input::InjectJoyButtons(0);
  StepKeys(c, {});
  plat::input::InjectJoyButtons(1u << 7);
  StepKeys(c, {});
  plat::input::InjectJoyButtons(0);
  StepKeys(c, {});
  EXPECT_EQ(c->ValueText(1), "button 7");
  // On "boost type" a button changes nothing; back leaves the page there.
  Taps(c, VK_DOWN, 3);
  ASSERT_EQ(c->Row, 4);
  plat::input::InjectJoyButtons(1u << 11);
  StepKeys(c, {});
  plat::input::InjectJoyButtons(0);
  Tap(c, VK_RIGHT);
  EXPECT_EQ(c->ButtonMap, (std::array<int32_t, 4>{5, 7, 2, 3}));
  Tap(c, 'X');
  EXPECT_EQ(c->Page, TConfig2::PageTop);
  EXPECT_EQ(JoyButtonMap[0], 5);
  EXPECT_EQ(JoyButtonMap[1], 7);
  EXPECT_EQ(BoostType, 1);
  plat::input::InjectJoystickPresent(false);
}

class RecordingDisplay : public TDisplayHost {
 public:
  void SwitchDisplayMode(int r, uint8_t f, int c) override {
    Calls.push_back(std::to_string(r) + "," + std::to_string(f) + "," + std::to_string(c));
    // What the form compares with: the settings still in force.
    SettingsAtCall.push_back(std::to_string(ResolutionIndex) + "," + std::to_string(FullScreen) + "," +
                             std::to_string(ColorMode));
  }
  std::vector<std::string> Calls, SettingsAtCall;
};

TEST_F(ConfigScreen, GraphicPageSwitchesTheDisplayWithItsValuesBeforeTakingThem) {
  RecordingDisplay host;
  SetDisplayHost(&host);
  TConfig2* c = OpenConfig();
  EnterPage(c, 3);
  Tap(c, VK_RIGHT);  // effect level high -> low
  Tap(c, VK_DOWN);
  Tap(c, VK_LEFT);  // 16bit
  Tap(c, VK_DOWN);
  Tap(c, VK_RIGHT);  // window
  Tap(c, VK_DOWN);
  Tap(c, VK_RIGHT);  // smoothing off
  Tap(c, VK_DOWN);
  Tap(c, VK_RIGHT);  // 1024 x 768
  EXPECT_TRUE(host.Calls.empty()) << "nothing switches before the page is left";
  ExitPage(c);
  SetDisplayHost(nullptr);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"2,0,0"}));
  EXPECT_EQ(host.SettingsAtCall, (std::vector<std::string>{"1,1,1"}));
  EXPECT_EQ(ResolutionIndex, 2);
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(ColorMode, 0);
  EXPECT_EQ(EffectLevel, 0);
  EXPECT_EQ(Smoothing, 0);
  // Leaving another page does not switch.
  EnterPage(c, 4);
  ExitPage(c);
  EXPECT_EQ(host.Calls.size(), 1u);
}

class ConfigVolumes : public ConfigScreen {
 protected:
  void SetUp() override {
    ConfigScreen::SetUp();
    vlfix::FakeDecoderReset();
    auto dll = std::make_shared<TVorbisFileDLL>();
    ASSERT_TRUE(dll->LoadFromResolver("fake", vlfix::FakeDecoderExport));
    InstallVorbisDLL(dll);
    std::vector<int16_t> pcm(size_t(44100) * 2, 1000);
    for (int t = 0; t < TMusicPlayer::TrackCount; ++t)
      vlfix::WriteFileBytes(dir.File(std::string("bgm/") + TMusicPlayer::TrackNames[t]),
                            vlfix::FakeDecoderData(pcm, 2, 44100));
    silent.ChannelCount = 16;
    silent.SetDebugOption({});
    MusicOn = 1;
    world->Music = std::make_unique<TMusicPlayer>(&silent, [] { return BgmVolume; }, dir.File("bgm"), "");
    world->Music->LoadTrack(0, 0);
  }
  void TearDown() override {
    world->Music.reset();
    ConfigScreen::TearDown();
    FreeVorbisDLL();
    vlfix::FakeDecoderReset();
  }
  TVocrin silent;
};

TEST_F(ConfigVolumes, BgmVolumeChangesAtOnceAndSeVolumeOnLeavingThePage) {
  TOggData* s = world->Music->Stream(0);
  ASSERT_NE(s, nullptr);
  TConfig2* c = OpenConfig();
  EnterPage(c, 4);
  const int before = s->MasterGain();
  EXPECT_EQ(before, 255);
  Tap(c, VK_DOWN);
  Taps(c, VK_LEFT, 5);
  EXPECT_EQ(c->ValueText(1), "50");
  EXPECT_EQ(s->MasterGain(), 128) << "the music follows the value at once";
  EXPECT_EQ(BgmVolume, 10) << "the setting waits for the page to be left";
  Tap(c, VK_UP);
  Tap(c, VK_RIGHT);
  EXPECT_EQ(c->ValueText(0), "90");
  EXPECT_EQ(SeVolume, 8);
  ExitPage(c);
  EXPECT_EQ(SeVolume, 9);
  EXPECT_EQ(BgmVolume, 5);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ConfigScreen, LeavingSavesTheFileAndTheExEffectsChoiceApplies61StepsLater) {
  ASSERT_EQ(ExEffects, 1);
  TConfig2* c = OpenConfig();
  auto* filter = dynamic_cast<TGlassCubeFilter*>(c->Filter.Get());
  ASSERT_NE(filter, nullptr) << "the backdrop stands while the extra effects are on";
  EnterPage(c, 3);
  ToRow(c, 5);
  Tap(c, VK_RIGHT);
  ExitPage(c);
  EXPECT_FALSE(c->ExEffectsChoice);
  EXPECT_EQ(ExEffects, 1);
  EnterPage(c, 5);
  Tap(c, VK_RIGHT);
  ExitPage(c);
  // "exit" of the top menu.
  Taps(c, VK_DOWN, 5);
  Tap(c, 'Z');
  ASSERT_GT(c->ExitAge, 0);
  const std::vector<uint8_t> file = ReadAll(dir.File("Config.BIN"));
  ASSERT_EQ(file.size(), ConfigFileSize);
  EXPECT_EQ(file[ConfigOffset::ExEffects], 1) << "written before the choice applies";
  EXPECT_EQ(file[ConfigOffset::AutoUpload], 1);
  EXPECT_TRUE(filter->Closing);
  // No input while closing.
  Tap(c, VK_UP);
  Tap(c, 'Z');
  const int32_t left = c->ExitAge;
  while (c->Age < left + 61) {
    EXPECT_FALSE(c->Dead) << c->Age - left;
    StepKeys(c, {});
  }
  EXPECT_TRUE(c->Dead);
  EXPECT_EQ(ExEffects, 0);
  EXPECT_EQ(ExEffectsActive, 0);
  EXPECT_EQ(world->SceneRequest, 0);
  world->FreeDeadObjects();
  EXPECT_EQ(world->SceneRequest, RequestTitle) << "the title comes back once the screen is freed";
}

TEST_F(ConfigScreen, BackOnTheTopMenuLeavesAndSaves) {
  TConfig2* c = OpenConfig();
  EnterPage(c, 2);
  Taps(c, VK_DOWN, 4);
  Tap(c, VK_RIGHT);
  Tap(c, 'X');
  ASSERT_EQ(c->Page, TConfig2::PageTop);
  Tap(c, 'X');
  EXPECT_GT(c->ExitAge, 0);
  TConfigValues v;
  const std::vector<uint8_t> file = ReadAll(dir.File("Config.BIN"));
  ASSERT_TRUE(DecodeConfig(file.data(), file.size(), v));
  EXPECT_EQ(v.BoostType, 1);
}

TEST_F(ConfigScreen, AFailedSaveIsLoggedWithItsReasonAndKeepsTheOldFile) {
  const std::vector<uint8_t> old(ConfigFileSize, 7);
  {
    std::ofstream out(dir.File("Config.BIN"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
  }
  // The temporary file cannot be made, even by a privileged user.
  std::filesystem::create_directories(dir.File("Config.BIN.tmp/x"));
  TConfig2* c = OpenConfig();
  testing::internal::CaptureStderr();
  Tap(c, 'X');
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(c->ExitAge, 0) << "the screen closes all the same";
  EXPECT_NE(err.find("Config.BIN not written: "), std::string::npos) << err;
  const std::string reason = err.substr(err.find(": ") + 2);
  EXPECT_GT(reason.size(), 2u) << err;
  EXPECT_EQ(ReadAll(dir.File("Config.BIN")), old);
}

}  // namespace
