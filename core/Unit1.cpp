#include "core/Unit1.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/Main.h"
#include "core/PersonText.h"
#include "core/Ranking.h"
#include "core/ScriptEngine.h"
#include "core/Stage1File.h"
#include "core/Trace.h"
#include "core/Settings.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/audio/Sound.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "engine/input/JoyScan.h"
#include "platform/app/App.h"
#include "platform/app/WindowSaver.h"
#include "platform/app/Window.h"
#include "platform/audio/Audio.h"
#include "platform/base/Memory.h"
#include "platform/base/Fs.h"
#include "platform/base/Time.h"
#include "platform/media/MoviePlayer.h"

using namespace plat;

int FramesPerSecond = 0;
uint8_t FocusLost = 0;
TBrennox* Brennox = nullptr;
TVocrin* SoundDevice = nullptr;

namespace {
// "画面の色数を16bitか32bitにして起動してください" in the game's text encoding.
const char kColorDepthMessage[] =
    "\x89\xe6\x96\xca\x82\xcc\x90\x46\x90\x94\x82\xf0\x31\x36\x62\x69\x74\x82\xa9\x33\x32\x62\x69\x74\x82\xc9"
    "\x82\xb5\x82\xc4\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}  // namespace

std::unique_ptr<TVocrin> CreateSoundComponent() { return CreateSoundComponent(audio::DefaultBackend()); }

std::unique_ptr<TVocrin> CreateSoundComponent(audio::Backend backend) {
  auto vocrin = std::make_unique<TVocrin>();
  vocrin->ChannelCount = 16;
  vocrin->DeviceBackend = backend;
  vocrin->SetDebugOption(TVocrinDebugOptions{});
  vocrin->Loaded();
  return vocrin;
}

TForm1::TForm1(app::Window* window, TBrennox* brennox, TVocrin* vocrin)
    : Movie_(std::make_unique<media::MoviePlayer>()),
      MovieView_(std::make_unique<media::MovieView>()),
      Window_(window),
      Brennox1(brennox),
      Vocrin1(vocrin) {}

TForm1::~TForm1() {
  if (World && OwnsWorld) FormDestroy();
  Movie_->Close();
  MovieView_->Release();
  if (MovieHost() == this) SetMovieHost(nullptr);
  if (DisplayHost() == this) SetDisplayHost(nullptr);
}

bool TForm1::DesktopFormatUsable() {
  gfx::DisplayMode desktop = Brennox1->GetDisplayMode(0);
  switch (desktop.Format) {
    case gfx::FMT_X1R5G5B5:
    case gfx::FMT_R5G6B5:
    case gfx::FMT_X8R8G8B8:
    case gfx::FMT_A8R8G8B8:
      return true;
    default:
      app::Application::Instance().MessageBox(GameTextToUtf8(kColorDepthMessage), "");
      app::Application::Instance().TerminateWithError();
      return false;
  }
}

void TForm1::EnterFullScreen(int resolutionIndex, gfx::Format format) {
  ReleaseMovieSurface();
  const TResolution& r = kResolutions[resolutionIndex];
  Brennox1->ToFullScreen(r.Width, r.Height, format, FormatsDepth, 60, gfx::PRESENT_INTERVAL_ONE,
                         gfx::SWAPEFFECT_DISCARD, 0, 0);
  app::Application::Instance().ShowCursor(false);
  FocusLost = 0;
}

void TForm1::EnterWindow(int resolutionIndex) {
  ReleaseMovieSurface();
  const TResolution& r = kResolutions[resolutionIndex];
  if (Window_) Window_->SetClientSize(r.Width, r.Height);
  Brennox1->ToWindowMode(r.Width, r.Height, FormatsDepth, gfx::PRESENT_INTERVAL_DEFAULT, gfx::SWAPEFFECT_DISCARD,
                         0, 0);
}

void TForm1::FormCreate() {
  // 1. The program's folder is the working folder; numbers use ".".
  fs::EnterProgramFolder();
  std::setlocale(LC_NUMERIC, "C");
  // 2. Game-wide sine and cosine tables.
  InitSinCosTables();
  // 3. The library generator serves visual jitter only.
  Randomize();
  // 4.
  LastFpsTick = 0;
  TickCount = 0;
  time::BeginPeriod(1);
  // 5. Defaults.
  MusicOn = 1;
  SoundOn = 1;
  FocusLost = 0;
  Brennox = Brennox1;
  SoundDevice = Vocrin1;
  FullScreen = 1;
  ColorMode = 1;
  ResolutionIndex = 1;
  ExEffects = 1;
  ExEffectsActive = 1;
  WasActive = true;
  LastTick = 0;
  LastSteps = 1;
  LastElapsed = 0;
  MoviePlaying = false;
  IntervalIndex = 0;
  // 6. Display settings from the settings file, when it is ours.
  PreReadConfig("Config.BIN");
  // 7./8. Full screen only when the exact mode exists at 60 Hz.
  gfx::Format format = FormatOfColorMode(ColorMode);
  const TResolution& res = kResolutions[ResolutionIndex];
  if (FullScreen && Brennox1->IsDisplayModeAvailable(0, res.Width, res.Height, 60, format)) {
    app::SaveWindowPositions();
    EnterFullScreen(ResolutionIndex, format);
  } else {
    FullScreen = 0;
    if (DesktopFormatUsable()) EnterWindow(ResolutionIndex);
  }
  // The world's step reaches the stage scripts and the episode-1 events
  // through its hooks, and its loading (step 9) already clears the event
  // table through them: they are in place before the world is made.
  InstallScriptHooks();
  InstallStage1Hooks();
  // The movie screen, which the world's first scene makes, plays through us.
  SetMovieHost(this);
  // The configuration screen switches the display through us.
  SetDisplayHost(this);
  // 9. The world.
  if (!World) {
    World = new TOBJList(Brennox1, TOBJList::LoadAll);
    OwnsWorld = true;
  }
  GameWorld = World;
  // 10. The stage scripts, indexes 0..7 in this order. A missing or bad
  // script archive is reported like the other data files.
  ScriptManager = std::make_unique<TScriptManager>(World);
  for (const char* member : ScriptMembers) ScriptManager->AddScript(member);
  GameScriptManager = ScriptManager.get();
  try {
    ScriptManager->LoadAll();
  } catch (const EScriptError& e) {
    if (World->StartupError.empty()) {
      World->StartupError = e.what();
      app::Application::Instance().MessageBox(std::string("varnolith cannot start: ") + e.what(), "varnolith");
      app::Application::Instance().TerminateWithError();
    }
  }
  // 11. The idle handler is installed by the program's main block right
  // after this returns.
  // 12. The sound output format (does nothing on a silent machine).
  if (Vocrin1) Vocrin1->SetPrimaryFormat(44100, 16, true);
}

void TForm1::FormDestroy() {
  // Requests still running would deliver to screens that are about to go:
  // stop them now (this returns at once even with a silent server).
  CancelRankingRequests();
  // The movie's worker is joined before anything it could touch goes.
  Movie_->Close();
  ReleaseMovieSurface();
  time::EndPeriod(1);
  FocusLost = 0;
  if (World && OwnsWorld) delete World;
  if (GameWorld == World) GameWorld = nullptr;
  World = nullptr;
}

void TForm1::UpdateFps(uint32_t now) {
  if (now - LastFpsTick >= 1000u) {
    LastFpsTick = now;
    FramesPerSecond = FramesThisSecond;
    FramesThisSecond = 0;
  }
}

void TForm1::AppIdle(bool& done) {
  done = false;
  // The movie's pictures and sound; its end is told here, between passes.
  PumpMovie();
  // 1./2. The interval of this pass; the index advances on every call.
  double interval = kFrameIntervals[IntervalIndex];
  IntervalIndex = (IntervalIndex + 1) % 3;
  if (World->SpeedMode == 0) interval *= 2.0;

  // 3. Focus.
  bool active = app::Application::Instance().Active();
  if (!active && WasActive) {
    FocusLost = 1;
    if (World->Phase == PhasePlaying && !World->CutScene) World->SceneRequest = RequestPause;
    World->SetMusicMute(true);
    if (FullScreen) app::RestoreWindowPositions();
    WasActive = false;
  } else if (active && !WasActive) {
    World->SetMusicMute(false);
    WasActive = true;
  }

  // 4. The device: lost devices wait; a device that can be reset is reset
  // and nothing else happens in this call. A device that could not be made
  // at all is tried again now and then.
  if (!Brennox1->HasDevice()) {
    // The component retries the creation now and then; once a device is
    // back, the world's own device objects follow.
    if (Brennox1->TryRecover()) World->RestoreDevice();
    else time::SleepMs(1);
    return;
  }
  gfx::HRESULT coop = Brennox1->Device->TestCooperativeLevel();
  if (coop == gfx::D3DERR_DEVICENOTRESET) {
    // The world's render targets are default-pool surfaces: they go before
    // the Reset and come back only once it succeeded (a failed Reset is
    // tried again on a later call, with the world still released).
    if (!WorldReleasedForReset_) {
      ReleaseMovieSurface();
      World->ReleaseDevice();
      WorldReleasedForReset_ = true;
    }
    if (Brennox1->ResetDevice()) {
      World->RestoreDevice();
      WorldReleasedForReset_ = false;
    }
    return;
  }
  if (coop != gfx::D3D_OK) {
    time::SleepMs(1);
    return;
  }
  if (!Brennox1->Ready()) {
    // A Reset that failed earlier is still outstanding: retry it before
    // anything draws.
    if (Brennox1->TryRecover()) {
      World->RestoreDevice();
      WorldReleasedForReset_ = false;
    }
    return;
  }

  // 5.-7. Pacing.
  NowTick = time::NowMs();
  uint32_t elapsed = NowTick - LastTick;
  if (interval > double(elapsed)) {
    time::SleepMs(1);
  } else {
    int d = 1;
    const bool catchUp = LastTick != 0 && TickCount > 10 && World->Frame > 10;
    if (catchUp) {
      d = RoundToInt((double(elapsed) + double(LastElapsed)) / interval) - LastSteps;
      if (d <= 0) d = 1;
      if (d > kMaxCatchUpSteps) d = kMaxCatchUpSteps;
    }
    if (World->SpeedMode == 2) d *= 2;
    World->StepsThisTick = d;
    TPacingRecord* record = nullptr;
    if (PacingLog && PacingLog->size() < kMaxPacingRecords) {
      PacingLog->push_back(TPacingRecord{NowTick, elapsed, interval, catchUp, d});
      record = &PacingLog->back();
    }
    LastElapsed = int(elapsed);
    LastTick = NowTick;
    const uint64_t firstStep = World->StepsRun + 1;
    for (int i = 0; i < d; ++i) {
      World->Step();
      if (i + 1 < d) World->MarkFrameSkipped();
    }
    if (record) record->Scene = World->Stage;
    if (!World->SkipDraw) {
      if (!MoviePlaying) World->Draw();
      else ShowMovie();
      FramesThisSecond += 1;
      if (record) record->Drawn = true;
    }
    TickCount += 1;
    LastSteps = d;
    if (ProgressOn()) {
      TProgress p;
      p.Passes = TickCount;
      p.Steps = World->StepsRun;
      p.Draws = World->FramesDrawn;
      p.FirstStep = firstStep;
      if (World->JoyPad) {
        p.AxisX = World->JoyPad->AxisX;
        p.AxisY = World->JoyPad->AxisY;
        for (int b = 0; b < JoyPadButtonCount; ++b)
          if (World->JoyPad->Buttons[b]) p.Buttons |= 1u << b;
      }
      WriteProgress(p);
    }
  }
  // 8.
  UpdateFps(NowTick);
  // Replies of the ranking requests reach their screens here, between two
  // passes, never inside a world step.
  DeliverRankingReplies();
}

void TForm1::FormKeyDown(int key) {
  if (key == app::VK_ESCAPE) app::Application::Instance().Terminate();
  // Switch on and off. A flag read from the settings file may hold any
  // non-zero byte; flipping only the low bit would leave 2 on for ever.
  if (key == 'B') CloudsOn = CloudsOn ? 0 : 1;
  if (key == 'F') Smoothing = Smoothing ? 0 : 1;
  if (key == 'P' && World) World->ScreenshotRequest = true;
}

void TForm1::FormResize() {
  if (Brennox1->HasDevice() && !Brennox1->Windowed && FocusLost) {
    World->ReleaseDevice();
    app::SaveWindowPositions();
    if (ColorMode == 0 || ColorMode == 1) EnterFullScreen(ResolutionIndex, FormatOfColorMode(ColorMode));
    app::Application::Instance().ShowCursor(false);
    FocusLost = 0;
    World->RestoreDevice();
  }
}

void TForm1::SwitchDisplayMode(int r, uint8_t f, int c) {
  if (r < 0 || r > 3) return;
  gfx::Format format = FormatOfColorMode(c);
  const TResolution& res = kResolutions[r];
  // The full-screen setting is a flag: any byte but 0 (a settings file may
  // hold 2) is full screen.
  const bool sameFullScreen = (FullScreen != 0) == (f != 0);
  if (f && Brennox1->IsDisplayModeAvailable(0, res.Width, res.Height, 60, format)) {
    if (sameFullScreen && ColorMode == c && ResolutionIndex == r) return;
    World->ReleaseDevice();
    if (!FullScreen || Brennox1->Windowed) app::SaveWindowPositions();
    EnterFullScreen(r, format);
    World->RestoreDevice();
  } else {
    if (sameFullScreen && ResolutionIndex == r) return;
    if (!DesktopFormatUsable()) return;
    World->ReleaseDevice();
    EnterWindow(r);
    app::RestoreWindowPositions();
    World->RestoreDevice();
    app::Application::Instance().ShowCursor(true);
  }
}

// ---------------------------------------------------------------------------
// The opening movie

bool TForm1::PlayOpeningMovie() {
  MoviePlaying = true;
  if (!Movie_->IsOpen()) {
    std::string err;
    const std::string path = fs::FindPath(OpeningMovieFile).value_or(OpeningMovieFile);
    if (!Movie_->Open(path, &err)) {
      std::fprintf(stderr, "varnolith: the opening movie cannot be played: %s\n", err.c_str());
      return false;
    }
  }
  MovieStartMs_ = time::NowMs();
  Movie_->Play(MovieStartMs_, Vocrin1 ? Vocrin1->DirectSound() : nullptr);
  return true;
}

void TForm1::StopMovie() {
  if (Movie_->IsOpen()) Movie_->Stop();
}

void TForm1::MediaPlayer1Notify() {
  MovieNotifications += 1;
  MoviePlaying = false;
  Movie_->Close();
  ReleaseMovieSurface();
  // The decoder and its pictures are gone: their pages go back.
  plat::memory::ReturnFreeMemory();
}

void TForm1::PumpMovie() {
  if (!Movie_->Playing()) return;
  media::EndReason why = media::EndReason::None;
  const uint32_t now = time::NowMs();
  if (Movie_->Update(now, &why)) {
    if (why == media::EndReason::DecodeError)
      std::fprintf(stderr, "varnolith: the opening movie ends early: %s\n", Movie_->LastError().c_str());
    // How far the movie got by its own clock, for a test that cut it short
    // or let it run.
    if (TraceOn()) {
      const media::Frame* last = Movie_->CurrentFrame();
      char line[160];
      std::snprintf(line, sizeof line, "movie %s at %u ms, %llu pictures, the last from %u ms",
                    media::EndReasonName(why), unsigned(now - MovieStartMs_),
                    (unsigned long long)Movie_->FramesShown(), last ? unsigned(last->Time * 1000.0 + 0.5) : 0u);
      TraceLine(line);
    }
    MediaPlayer1Notify();
  }
}

void TForm1::ShowMovie() {
  MoviePasses += 1;
  if (!Brennox1 || !Brennox1->Device) return;
  // A screenshot asked for (P) while the movie plays shows the movie.
  MovieView_->Show(Brennox1->Device, Movie_->CurrentFrame(), Movie_->FramesShown(), [this] {
    if (World && World->Sprites) World->Sprites->TakeScreenshot();
  });
}

void TForm1::ReleaseMovieSurface() { MovieView_->Release(); }
