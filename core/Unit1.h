// The main form: start-up, the idle-time main loop that paces the game at 60
// steps per second, focus handling, the device-loss cycle, the window's keys,
// display-mode switches and shut-down.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "core/DisplayLink.h"
#include "core/MovieLink.h"
#include "platform/gfx/Gfx.h"

namespace plat::app {
class Window;
}
namespace plat::audio {
enum class Backend;
}
namespace plat::media {
class MoviePlayer;
class MovieView;
}
class TBrennox;
class TOBJList;
class TScriptManager;
class TVocrin;

// Frames drawn in the last whole second (read by the frame-rate indicator).
extern int FramesPerSecond;
// The window was deactivated; cleared when full screen is entered again.
extern uint8_t FocusLost;
// The form's device and sound components.
extern TBrennox* Brennox;
extern TVocrin* SoundDevice;

// Frame interval table (ms), cycled.
constexpr uint32_t kFrameIntervals[3] = {17, 17, 16};
// Resolutions by ResolutionIndex.
struct TResolution {
  int Width, Height;
};
constexpr TResolution kResolutions[4] = {{320, 240}, {640, 480}, {1024, 768}, {1280, 960}};
// Back-buffer format of a colour mode: 0 = R5G6B5, anything else X8R8G8B8.
inline plat::gfx::Format FormatOfColorMode(int colorMode) {
  return colorMode == 0 ? plat::gfx::FMT_R5G6B5 : plat::gfx::FMT_X8R8G8B8;
}
// A slow machine that falls behind runs at most this many steps per pass of
// the main loop (before the fast-forward doubling), then draws: the game
// degrades to slow motion instead of stepping without ever drawing.
constexpr int kMaxCatchUpSteps = 4;

// The form's sound component as designed: 16 channels, no debug options,
// started at once on the given backend (by default the platform's). On a
// machine without a sound device the component stays silent (Initialized
// is 0) and the game runs on without sound.
std::unique_ptr<TVocrin> CreateSoundComponent();
std::unique_ptr<TVocrin> CreateSoundComponent(plat::audio::Backend backend);

// One stepping pass of the main loop as the loop saw it: the clock, the
// time since the previous stepping pass, the interval of this pass, whether
// the catch-up rule decided the step count (else it was 1) and the steps run.
struct TPacingRecord {
  uint32_t Tick = 0;
  uint32_t Elapsed = 0;
  double Interval = 0;
  bool CatchUp = false;
  int Steps = 0;
  int Scene = 0;       // the world's scene after the steps
  bool Drawn = false;  // the pass drew a frame
};
// The most records a pacing log keeps (about 4.6 hours at 60 passes per second).
constexpr size_t kMaxPacingRecords = size_t(1) << 20;

// The opening movie.
inline constexpr const char* OpeningMovieFile = "./Data/Opening.wmv";

class TForm1 : public TMovieHost, public TDisplayHost {
 public:
  // window: the main window; brennox: the device component (already Loaded).
  TForm1(plat::app::Window* window, TBrennox* brennox, TVocrin* vocrin);
  ~TForm1();

  // Start-up in its fixed order. makeWorld builds the world (tests pass
  // their own); by default the real world is created.
  void FormCreate();
  void FormDestroy();
  // One pass of the main loop; always leaves done false.
  void AppIdle(bool& done);
  void FormKeyDown(int key);
  void FormResize();
  void SwitchDisplayMode(int resolutionIndex, uint8_t fullScreen, int colorMode) override;
  void UpdateFps(uint32_t now);

  // The opening movie (the movie screen calls the first two). Playing sets
  // MoviePlaying; false when the file cannot be played. The end of the
  // movie (its last picture, a decode error or StopMovie) reaches
  // MediaPlayer1Notify once, between two passes of the main loop.
  bool PlayOpeningMovie() override;
  void StopMovie() override;
  void MediaPlayer1Notify();
  bool IsMoviePlaying() const override { return MoviePlaying; }
  void SetMoviePlaying(bool On) override { MoviePlaying = On; }
  // The media player (for tests).
  plat::media::MoviePlayer* MediaPlayer1() const { return Movie_.get(); }
  // Times the movie's end was delivered.
  int MovieNotifications = 0;
  // Passes that showed the movie (or its black) in place of the world's drawing.
  uint64_t MoviePasses = 0;

  // State of the pacing (read by tests).
  int IntervalIndex = 0;
  int FramesThisSecond = 0;
  uint32_t LastFpsTick = 0;
  uint32_t TickCount = 0;
  bool WasActive = true;
  uint32_t NowTick = 0;
  uint32_t LastTick = 0;
  int LastSteps = 1;
  int LastElapsed = 0;
  bool MoviePlaying = false;
  // When set, every stepping pass is appended here (diagnostics; at most
  // kMaxPacingRecords).
  std::vector<TPacingRecord>* PacingLog = nullptr;

  // The world the loop drives; FormCreate makes it unless a test set one.
  TOBJList* World = nullptr;
  bool OwnsWorld = true;
  // The stage scripts of "./Data/script.BIN" (also published as
  // GameScriptManager).
  std::unique_ptr<TScriptManager> ScriptManager;

 private:
  // Checks the desktop's colour format; shows the message box and asks the
  // application to terminate when it is neither 16 nor 32 bits.
  bool DesktopFormatUsable();
  void EnterFullScreen(int resolutionIndex, plat::gfx::Format format);
  void EnterWindow(int resolutionIndex);
  // Runs the media player for this pass; delivers its end.
  void PumpMovie();
  // The picture due in place of the world's drawing (black before the first).
  void ShowMovie();
  // The movie's surface goes before the device is reset or changed.
  void ReleaseMovieSurface();

  std::unique_ptr<plat::media::MoviePlayer> Movie_;
  std::unique_ptr<plat::media::MovieView> MovieView_;
  // The clock when the movie was started (its own clock's zero).
  uint32_t MovieStartMs_ = 0;

  plat::app::Window* Window_;
  // The world's release pass ran for a Reset that has not succeeded yet.
  bool WorldReleasedForReset_ = false;
  TBrennox* Brennox1;
  TVocrin* Vocrin1;
};
