// The main form's start-up decisions: which display mode the settings file
// and the adapter lead to, run on the null graphics backend in a temporary
// program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/Main.h"
#include "core/Settings.h"
#include "core/Unit1.h"
#include "engine/audio/Sound.h"
#include "engine/base/Define.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/audio/Audio.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/TempDir.h"

namespace {

using namespace plat;

// Each test gets a fresh temporary program folder and the null graphics backend with its controls
// reset. Start builds the device and then the form, and TearDown frees both and clears the globals
// start-up leaves behind, so no state carries over to the next test.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    // Start-up moves the working folder to the program folder, so the old one is saved here for
    // TearDown; if getcwd fails, "." is kept instead.
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    gfx::SetBackend(gfx::Backend::Null);
    // OfferMode appends to the null backend's mode list, so this clears what an earlier test
    // offered.
    gfx::ResetNullControl();
    fs::SetProgramFolderForTesting(dir.Path());
  }
  void TearDown() override {
    // The form is deleted before the device it was given; the pointers are nulled so a second
    // TearDown deletes nothing twice.
    delete form;
    delete brennox;
    form = nullptr;
    brennox = nullptr;
    // Start-up publishes the sound component in this global, so it must not outlive the component.
    SoundDevice = nullptr;
    vocrin.reset();
    fs::SetProgramFolderForTesting("");
    // ADD_FAILURE rather than an assertion, so the failure is recorded without stopping the rest
    // of the teardown.
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  // The device is loaded with default debug options before the form exists; FormCreate is where
  // the display mode, working folder and sound decisions are taken.
  void Start(TVocrin* sound = nullptr) {
    brennox = new TBrennox(nullptr);
    brennox->DebugOption = TBXDebugOptions{};
    brennox->Loaded();
    form = new TForm1(nullptr, brennox, sound);
    form->FormCreate();
  }
  void OfferMode(uint32_t w, uint32_t h, uint32_t hz, gfx::Format f) { gfx::Null().modes.push_back({w, h, hz, f}); }

  vlfix::TempDir dir{"vl-startup"};
  std::string oldCwd;
  TBrennox* brennox = nullptr;
  TForm1* form = nullptr;
  std::unique_ptr<TVocrin> vocrin;
};

// No settings file is written, so the defaults ask for full screen at 640x480 in 32 bits.
TEST_F(Startup, WithoutSettingsItGoesFullScreenAt640x480x32WhenTheModeExists) {
  OfferMode(640, 480, 60, gfx::FMT_X8R8G8B8);
  Start();
  EXPECT_FALSE(brennox->Windowed);
  EXPECT_EQ(brennox->BackBufferWidth, 640u);
  EXPECT_EQ(brennox->BackBufferFormat, gfx::FMT_X8R8G8B8);
  EXPECT_EQ(brennox->PresentParams.FullScreenRefreshRateInHz, 60u);
  EXPECT_EQ(FullScreen, 1);
  EXPECT_EQ(FocusLost, 0);
  // The working folder is the program's folder.
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), dir.Path());
  EXPECT_EQ(GameWorld, form->World);
  // The game-wide tables are filled.
  EXPECT_FLOAT_EQ(SinTable[1024], 1.0f);
  EXPECT_EQ(SinTable[4096], SinTable[0]);
}

// Only a 75 Hz mode is offered, and start-up does not take it for full screen.
TEST_F(Startup, AModeListedOnlyAt75HzFallsBackToAWindow) {
  OfferMode(640, 480, 75, gfx::FMT_X8R8G8B8);
  Start();
  EXPECT_TRUE(brennox->Windowed);
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(brennox->BackBufferWidth, 640u);
  EXPECT_EQ(brennox->BackBufferHeight, 480u);
  // A windowed back buffer takes the desktop's format.
  EXPECT_EQ(brennox->BackBufferFormat, gfx::Null().desktop.Format);
}

// Resolution index 0 gives width 320, 2 gives 1024 and 3 gives 1280; colour mode 0 gives R5G6B5
// and 1 gives X8R8G8B8, but only when the mode is offered.
TEST_F(Startup, SettingsChooseResolutionColourAndWindow) {
  struct Case {
    uint8_t fullScreen;
    int32_t colorMode, resolution;
    bool expectWindowed;
    uint32_t width;
    gfx::Format format;
  } cases[] = {
      {1, 0, 2, false, 1024, gfx::FMT_R5G6B5},
      {1, 1, 3, false, 1280, gfx::FMT_X8R8G8B8},
      {0, 1, 0, true, 320, gfx::FMT_X8R8G8B8},  // window: desktop format
      {1, 1, 0, true, 320, gfx::FMT_X8R8G8B8},  // 320x240 is not offered
  };
  for (const auto& c : cases) {
    // Each case rebuilds the fixture by hand, so the two offered modes do not pile up across
    // cases; the settings file in the shared folder is overwritten each time.
    TearDown();
    brennox = nullptr;
    form = nullptr;
    SetUp();
    OfferMode(1024, 768, 60, gfx::FMT_R5G6B5);
    OfferMode(1280, 960, 60, gfx::FMT_X8R8G8B8);
    vlfix::ConfigFixture cfg;
    cfg.FullScreen = c.fullScreen;
    cfg.ColorMode = c.colorMode;
    cfg.ResolutionIndex = c.resolution;
    vlfix::WriteConfigFile(dir.Path(), cfg);
    Start();
    EXPECT_EQ(brennox->Windowed, c.expectWindowed) << c.resolution;
    EXPECT_EQ(brennox->BackBufferWidth, c.width) << c.resolution;
    EXPECT_EQ(brennox->BackBufferFormat, c.format) << c.resolution;
  }
}

// With a version mismatch the file is ignored: index 3 would give 1280, but the default index 1
// gives 640.
TEST_F(Startup, ASettingsFileOfAnotherVersionLeavesTheDefaults) {
  OfferMode(640, 480, 60, gfx::FMT_X8R8G8B8);
  OfferMode(1280, 960, 60, gfx::FMT_X8R8G8B8);
  vlfix::ConfigFixture cfg;
  cfg.Version = 25;
  cfg.ResolutionIndex = 3;
  vlfix::WriteConfigFile(dir.Path(), cfg);
  Start();
  EXPECT_EQ(ResolutionIndex, 1);
  EXPECT_EQ(brennox->BackBufferWidth, 640u);
}

TEST_F(Startup, ADesktopThatIsNeither16Nor32BitsEndsTheProgram) {
  gfx::Null().desktop.Format = gfx::FMT_P8;
  auto& app = app::Application::Instance();
  // The application object outlives each test, so its ended state is cleared before the test and
  // again at its end.
  app.ResetTerminationForTesting();
  ::testing::internal::CaptureStderr();
  Start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.Terminated());
  // A failed start: the program ends with a failure status, and the
  // message, in UTF-8, is shown once.
  EXPECT_EQ(app.ExitCode(), 1);
  const std::string message = "画面の色数を16bitか32bitにして起動してください";
  const size_t at = err.find(message);
  EXPECT_NE(at, std::string::npos) << err;
  // A second search, starting past the first hit, proves the message appears only once.
  EXPECT_EQ(err.find(message, at + 1), std::string::npos) << err;
  // The rest of start-up still ran.
  EXPECT_NE(form->World, nullptr);
  app.ResetTerminationForTesting();
}

TEST_F(Startup, TheSoundComponentIsPublishedAndGetsTheOutputFormatLast) {
  OfferMode(640, 480, 60, gfx::FMT_X8R8G8B8);
  vocrin = CreateSoundComponent(audio::Backend::Null);
  ASSERT_TRUE(vocrin->Initialized);
  EXPECT_EQ(vocrin->ChannelCount, 16);
  EXPECT_EQ(vocrin->DebugOption(), TVocrinDebugOptions{});
  ASSERT_NE(vocrin->GetChannel(15), nullptr);
  // Some other format before start-up: start-up sets 44100 Hz, 16-bit stereo.
  vocrin->SetPrimaryFormat(22050, 8, false);
  Start(vocrin.get());
  EXPECT_EQ(SoundDevice, vocrin.get());
  audio::WaveFormat f;
  ASSERT_NE(vocrin->PrimaryBuffer(), nullptr);
  ASSERT_EQ(vocrin->PrimaryBuffer()->GetFormat(f), audio::DS_OK);
  EXPECT_EQ(f.SamplesPerSec, 44100u);
  EXPECT_EQ(f.BitsPerSample, 16);
  EXPECT_EQ(f.Channels, 2);
  EXPECT_EQ(f.BlockAlign, 4);
}

TEST_F(Startup, AMachineWithoutASoundDeviceStartsSilent) {
  OfferMode(640, 480, 60, gfx::FMT_X8R8G8B8);
  // The child process keeps setenv and the failed audio driver away from the other tests; _Exit
  // reports all the checks as a single exit code, 0 only when every one holds.
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        vocrin = CreateSoundComponent(audio::Backend::Sdl);
        bool ok = vocrin->Initialized == 0 && vocrin->PrimaryBuffer() == nullptr;
        Start(vocrin.get());
        ok = ok && SoundDevice == vocrin.get() && form->World != nullptr && !brennox->Windowed;
        std::_Exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
