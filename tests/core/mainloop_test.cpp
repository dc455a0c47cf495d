// The main loop's pacing, focus, device-loss and key rules, driven through a
// scripted clock on the null graphics backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Settings.h"
#include "core/Trace.h"
#include "core/Unit1.h"
#include "engine/input/JoyScan.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Time.h"
#include "platform/gfx/Gfx.h"
#include "support/ProgressFile.h"
#include "tools/fixtures/TempDir.h"

namespace {

// A world that only records what the loop asks of it.
class RecordingWorld : public TOBJList {
 public:
  RecordingWorld() : TOBJList(nullptr) {}
  void Step() override {
    log += 'S';
    if (!Paused) Frame += 1;
    StepsRun += 1;
  }
  void Draw() override {
    log += 'D';
    FramesDrawn += 1;
  }
  void MarkFrameSkipped() override { log += 'M'; }
  void ReleaseDevice() override { log += 'r'; }
  void RestoreDevice() override { log += 'R'; }
  void SetMusicMute(bool mute) override { log += mute ? 'm' : 'u'; }
  std::string log;
};

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::time::SetClockForTesting([this] { return now; }, [this](uint32_t ms) {
      now += ms;
      sleeps += 1;
    });
    plat::app::Application::Instance().SetActiveOverride(true);
    brennox = new TBrennox(nullptr);
    brennox->Loaded();
    form = new TForm1(nullptr, brennox, nullptr);
    form->World = &world;
    form->OwnsWorld = false;
  }
  void TearDown() override {
    CloseProgress();
    delete form;
    delete brennox;
    plat::time::SetClockForTesting(nullptr, nullptr);
    plat::app::Application::Instance().ClearActiveOverride();
  }
  // One idle call at the given time; returns what the world saw.
  std::string Idle(uint32_t at) {
    now = at;
    world.log.clear();
    bool done = true;
    form->AppIdle(done);
    EXPECT_FALSE(done);
    return world.log;
  }
  // Runs stepping calls every 17 ms until the catch-up rule is armed.
  void Warm() {
    for (int i = 0; i < 12; ++i) Idle(17 * (i + 1));
    ASSERT_GT(form->TickCount, 10u);
    ASSERT_GT(world.Frame, 10);
  }

  uint32_t now = 0;
  int sleeps = 0;
  RecordingWorld world;
  TBrennox* brennox = nullptr;
  TForm1* form = nullptr;
};

TEST_F(MainLoop, IntervalIndexAdvancesOnEveryCallIncludingSleeps) {
  EXPECT_EQ(Idle(5), "");  // 5 ms since the start: too early, sleeps
  EXPECT_EQ(form->IntervalIndex, 1);
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(Idle(10), "");
  EXPECT_EQ(form->IntervalIndex, 2);
  EXPECT_EQ(Idle(20), "SD");  // interval 16 has passed
  EXPECT_EQ(form->IntervalIndex, 0);
}

TEST_F(MainLoop, FirstTenSteppingCallsRunOneStepWhateverTheGap) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Idle(1000 * (i + 1)), "SD") << i;
}

TEST_F(MainLoop, CatchUpComparesTheLastTwoIntervalsWithTheStepsRun) {
  Warm();
  uint32_t t = now;
  // Regular 17 ms calls: one step each.
  form->IntervalIndex = 0;
  EXPECT_EQ(Idle(t += 17), "SD");
  form->IntervalIndex = 0;
  // A 51 ms hitch: round((51 + 17) / 17) - 1 = 3 steps, the first two not drawn.
  EXPECT_EQ(Idle(t += 51), "SMSMSD");
  EXPECT_EQ(form->LastSteps, 3);
  EXPECT_EQ(world.StepsThisTick, 3);
  form->IntervalIndex = 0;
  // Next call, on time again: round((17 + 51) / 17) - 3 = 1.
  EXPECT_EQ(Idle(t += 17), "SD");
}

TEST_F(MainLoop, CatchUpIsBoundedSoASlowMachineStillDraws) {
  Warm();
  uint32_t t = now;
  form->IntervalIndex = 0;
  std::string seen = Idle(t += 2000);
  EXPECT_EQ(seen, "SMSMSMSD");
  EXPECT_EQ(form->LastSteps, kMaxCatchUpSteps);
}

TEST_F(MainLoop, SlowSpeedDoublesTheInterval) {
  Warm();
  uint32_t t = now;
  world.SpeedMode = 0;
  const uint32_t expected[3] = {34, 34, 32};
  for (int i = 0; i < 3; ++i) {
    form->IntervalIndex = i;
    EXPECT_EQ(Idle(t + expected[i] - 1), "") << i;  // not yet
    form->IntervalIndex = i;
    EXPECT_EQ(Idle(t + expected[i]).back(), 'D') << i;
    t = now;
  }
}

TEST_F(MainLoop, FastForwardDoublesTheComputedSteps) {
  Warm();
  uint32_t t = now;
  world.SpeedMode = 2;
  form->IntervalIndex = 0;
  // round((17 + 17) / 17) - 1 = 1 step, doubled.
  EXPECT_EQ(Idle(t += 17), "SMSD");
  EXPECT_EQ(world.StepsThisTick, 2);
  EXPECT_EQ(form->LastSteps, 2);
}

TEST_F(MainLoop, SkipDrawSuppressesTheDrawingButMovieOnlyHidesIt) {
  Warm();
  uint32_t t = now;
  world.SkipDraw = true;
  form->IntervalIndex = 0;
  int before = form->FramesThisSecond;
  EXPECT_EQ(Idle(t += 17), "S");
  EXPECT_EQ(form->FramesThisSecond, before);
  world.SkipDraw = false;
  form->MoviePlaying = true;
  form->IntervalIndex = 0;
  EXPECT_EQ(Idle(t += 17), "S");
  EXPECT_EQ(form->FramesThisSecond, before + 1);
}

TEST_F(MainLoop, LostDeviceRunsNothingAndAResetRunsNothingElse) {
  Warm();
  uint32_t t = now;
  plat::gfx::Null().cooperativeLevel = plat::gfx::D3DERR_DEVICELOST;
  EXPECT_EQ(Idle(t += 17), "");
  EXPECT_EQ(Idle(t += 500), "");
  plat::gfx::Null().cooperativeLevel = plat::gfx::D3DERR_DEVICENOTRESET;
  plat::gfx::Null().calls.clear();
  EXPECT_EQ(Idle(t += 17), "rR");
  bool reset = false;
  for (const auto& c : plat::gfx::Null().calls) reset |= c.name == "Reset";
  EXPECT_TRUE(reset);
  plat::gfx::Null().cooperativeLevel = plat::gfx::D3D_OK;
  // The first call after the reset measures the whole gap and runs at least one step.
  form->IntervalIndex = 0;
  EXPECT_EQ(Idle(t += 17).back(), 'D');
}

TEST_F(MainLoop, AFailedResetKeepsTheWorldReleasedUntilAResetWorks) {
  brennox->SetDebugOption(TBXDebugOptions{});  // as the form runs it: a failure is not fatal
  Warm();
  uint32_t t = now;
  plat::gfx::Null().cooperativeLevel = plat::gfx::D3DERR_DEVICENOTRESET;
  plat::gfx::Null().failReset = 1;
  // The Reset fails: the world's targets stay released, nothing runs.
  EXPECT_EQ(Idle(t += 17), "r");
  EXPECT_FALSE(brennox->Ready());
  // The next try works: released once, restored once.
  EXPECT_EQ(Idle(t += 17), "R");
  EXPECT_TRUE(brennox->Ready());
  plat::gfx::Null().cooperativeLevel = plat::gfx::D3D_OK;
  EXPECT_EQ(Idle(t += 17).back(), 'D');
}

// The display-mode switch of the configuration screen and the return to
// full screen after a focus loss; the caller stores the new settings.
class DisplaySwitch : public MainLoop {
 protected:
  void SetUp() override {
    MainLoop::SetUp();
    FullScreen = 0;
    ColorMode = 1;
    ResolutionIndex = 1;
    FocusLost = 0;
    plat::gfx::Null().modes.push_back({640, 480, 60, plat::gfx::FMT_X8R8G8B8});
    plat::gfx::Null().modes.push_back({1024, 768, 60, plat::gfx::FMT_X8R8G8B8});
  }
  // What the world saw and whether a device was created meanwhile.
  std::string Switch(int r, uint8_t f, int c) {
    world.log.clear();
    plat::gfx::Null().calls.clear();
    form->SwitchDisplayMode(r, f, c);
    bool created = false;
    for (const auto& call : plat::gfx::Null().calls) created |= call.name == "CreateDevice";
    return world.log + (created ? "+" : "");
  }
};

TEST_F(DisplaySwitch, OnlyAChangeSwitchesAndTheWorldBracketsIt) {
  // The current settings: nothing happens.
  EXPECT_EQ(Switch(1, 0, 1), "");
  // Another window size.
  EXPECT_EQ(Switch(2, 0, 1), "rR+");
  EXPECT_TRUE(brennox->Windowed);
  EXPECT_EQ(brennox->BackBufferWidth, 1024u);
  ResolutionIndex = 2;
  // Full screen in a listed mode.
  FocusLost = 1;
  EXPECT_EQ(Switch(1, 1, 1), "rR+");
  EXPECT_FALSE(brennox->Windowed);
  EXPECT_EQ(brennox->BackBufferWidth, 640u);
  EXPECT_EQ(brennox->PresentParams.FullScreenRefreshRateInHz, 60u);
  EXPECT_EQ(FocusLost, 0);
  FullScreen = 1;
  ResolutionIndex = 1;
  EXPECT_EQ(Switch(1, 1, 1), "");
  // A settings file's full-screen byte of 2 is full screen too.
  FullScreen = 2;
  EXPECT_EQ(Switch(1, 1, 1), "");
  FullScreen = 1;
  // 16-bit full screen is not listed: the window rule decides, and with the
  // same full-screen flag and resolution it does nothing.
  EXPECT_EQ(Switch(1, 1, 0), "");
  // Back to a window.
  EXPECT_EQ(Switch(1, 0, 1), "rR+");
  EXPECT_TRUE(brennox->Windowed);
  EXPECT_EQ(brennox->BackBufferWidth, 640u);
}

TEST_F(DisplaySwitch, ResizeReentersFullScreenOnlyAfterAFocusLoss) {
  form->SwitchDisplayMode(1, 1, 1);
  FullScreen = 1;
  ASSERT_FALSE(brennox->Windowed);
  world.log.clear();
  form->FormResize();
  EXPECT_EQ(world.log, "");
  FocusLost = 1;
  plat::gfx::Null().calls.clear();
  form->FormResize();
  EXPECT_EQ(world.log, "rR");
  EXPECT_EQ(FocusLost, 0);
  EXPECT_FALSE(brennox->Windowed);
  EXPECT_EQ(brennox->BackBufferWidth, 640u);
  // A window is left alone.
  form->SwitchDisplayMode(1, 0, 1);
  FullScreen = 0;
  FocusLost = 1;
  world.log.clear();
  form->FormResize();
  EXPECT_EQ(world.log, "");
  EXPECT_EQ(FocusLost, 1);
  FocusLost = 0;
}

TEST_F(MainLoop, FocusLossPausesOnlyWhilePlayingOutsideACutScene) {
  struct Case {
    int phase;
    bool cutScene;
    int expectedRequest;
  } cases[] = {
      {PhasePlaying, false, RequestPause},
      {PhasePlaying, true, 0},
      {PhaseMenu, false, 0},
      {PhaseReady, false, 0},
  };
  for (const auto& c : cases) {
    world.Phase = c.phase;
    world.CutScene = c.cutScene;
    world.SceneRequest = 0;
    plat::app::Application::Instance().SetActiveOverride(false);
    std::string seen = Idle(now + 1);
    EXPECT_EQ(world.SceneRequest, c.expectedRequest) << c.phase << " " << c.cutScene;
    EXPECT_EQ(seen.front(), 'm');
    EXPECT_EQ(FocusLost, 1);
    plat::app::Application::Instance().SetActiveOverride(true);
    EXPECT_EQ(Idle(now + 1).front(), 'u');
  }
}

TEST_F(MainLoop, WindowKeys) {
  uint8_t clouds = CloudsOn, smoothing = Smoothing;
  form->FormKeyDown('B');
  EXPECT_EQ(CloudsOn, clouds ^ 1);
  form->FormKeyDown('F');
  EXPECT_EQ(Smoothing, smoothing ^ 1);
  form->FormKeyDown('P');
  EXPECT_TRUE(world.ScreenshotRequest);
  // A flag the settings file held as 2 is on, and the key switches it off.
  CloudsOn = 2;
  Smoothing = 2;
  form->FormKeyDown('B');
  form->FormKeyDown('F');
  EXPECT_EQ(CloudsOn, 0);
  EXPECT_EQ(Smoothing, 0);
  form->FormKeyDown('B');
  EXPECT_EQ(CloudsOn, 1);
  CloudsOn = clouds;
  Smoothing = smoothing;
  auto& app = plat::app::Application::Instance();
  app.ResetTerminationForTesting();
  form->FormKeyDown(27);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(app.ExitCode(), 0);  // Esc is an ordinary end
}

TEST_F(MainLoop, FramesPerSecondIsTheCountOfTheLastWholeSecond) {
  FramesPerSecond = -1;
  form->FramesThisSecond = 57;
  form->UpdateFps(999);
  EXPECT_EQ(FramesPerSecond, -1);
  form->UpdateFps(1000);
  EXPECT_EQ(FramesPerSecond, 57);
  EXPECT_EQ(form->FramesThisSecond, 0);
  EXPECT_EQ(form->LastFpsTick, 1000u);
}

// The progress file (VARNOLITH_PROGRESS) a test of the real program waits
// on: one record after every stepping pass, written over the one before,
// with the pad as the pass's last step read it; nothing for a pass that only
// slept.
TEST_F(MainLoop, TheProgressFileHoldsTheLastSteppingPassAndThePad) {
  vlfix::TempDir dir{"vl-progress"};
  const std::string path = dir.File("progress.txt");
  ASSERT_TRUE(OpenProgress(path));
  auto text = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto record = [&] {
    vltest::Progress p;
    const std::string t = text();
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 1) << t;
    EXPECT_TRUE(vltest::ParseProgress(t, &p)) << t;
    return p;
  };
  Warm();
  const std::string warm = text();
  vltest::Progress p = record();
  EXPECT_EQ(p.Passes, 12u);
  EXPECT_EQ(p.Steps, 12u);
  EXPECT_EQ(p.Draws, 12u);
  EXPECT_EQ(p.AxisX, 0);
  EXPECT_EQ(p.AxisY, 0);
  EXPECT_EQ(p.Buttons, 0u);
  EXPECT_EQ(p.Since, 1u);
  // Too early for a step: the record stays as it was.
  EXPECT_EQ(Idle(now + 1), "");
  EXPECT_EQ(text(), warm);
  // Left and down held with Z and A (buttons 0 and 3), then a pass that
  // catches up four steps and draws once.
  world.JoyPad->AxisX = -1;
  world.JoyPad->AxisY = 1;
  world.JoyPad->Buttons[0] = 1;
  world.JoyPad->Buttons[3] = 1;
  form->IntervalIndex = 0;
  EXPECT_EQ(Idle(now + 2000), "SMSMSMSD");
  p = record();
  EXPECT_EQ(p.Passes, 13u);
  EXPECT_EQ(p.Steps, 16u);
  EXPECT_EQ(p.Draws, 13u);
  EXPECT_EQ(p.AxisX, -1);
  EXPECT_EQ(p.AxisY, 1);
  EXPECT_EQ(p.Buttons, 0x9u);
  EXPECT_EQ(p.Since, 13u);  // the pass's first step read it so
  // Every record is as long as the first, so none leaves a tail behind.
  EXPECT_EQ(text().size(), warm.size());
  // Released: the next pass says so.
  world.JoyPad->AxisX = 0;
  world.JoyPad->AxisY = 0;
  world.JoyPad->Buttons[0] = 0;
  world.JoyPad->Buttons[3] = 0;
  form->IntervalIndex = 0;
  const std::string after = Idle(now + 17);  // still catching up
  p = record();
  EXPECT_EQ(p.Passes, 14u);
  EXPECT_EQ(p.Steps, 16u + uint64_t(std::count(after.begin(), after.end(), 'S')));
  EXPECT_EQ(p.AxisX, 0);
  EXPECT_EQ(p.Buttons, 0u);
  EXPECT_EQ(p.Since, 17u);
  // Held the same, the first step that read it stays.
  EXPECT_NE(Idle(now + 17), "");
  EXPECT_EQ(record().Since, 17u);
  CloseProgress();
  EXPECT_FALSE(ProgressOn());
  EXPECT_NE(Idle(now + 17), "");
  EXPECT_EQ(record().Passes, 15u) << "written after it was closed";
}

// A reader that catches the line while it is being written over sees two
// halves that differ and takes nothing from it.
TEST(ProgressFile, OnlyAWholeRecordIsRead) {
  const std::string half =
      "passes 00000000000000000012 steps 00000000000000000015 draws 00000000000000000011 pad -1 +1 0009 since "
      "00000000000000000013";
  const std::string older =
      "passes 00000000000000000011 steps 00000000000000000014 draws 00000000000000000010 pad +0 +0 0000 since "
      "00000000000000000001";
  vltest::Progress p;
  ASSERT_TRUE(vltest::ParseProgress(half + " | " + half + "\n", &p));
  EXPECT_EQ(p.Passes, 12u);
  EXPECT_EQ(p.Steps, 15u);
  EXPECT_EQ(p.Draws, 11u);
  EXPECT_EQ(p.AxisX, -1);
  EXPECT_EQ(p.AxisY, 1);
  EXPECT_EQ(p.Buttons, 0x9u);
  EXPECT_EQ(p.Since, 13u);
  const struct {
    const char* what;
    std::string line;
  } bad[] = {
      {"new first half, old second", half + " | " + older + "\n"},
      {"cut inside the first half", half.substr(0, 40)},
      {"cut inside the second half", half + " | " + half.substr(0, 40)},
      {"one digit of the new record over the old", older.substr(0, 25) + "2" + older.substr(26) + " | " + older},
      {"empty", ""},
  };
  for (const auto& c : bad) EXPECT_FALSE(vltest::ParseProgress(c.line, &p)) << c.what;
}

}  // namespace
