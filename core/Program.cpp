// The program's main block: the application object, the main window with its
// device and sound components, the main form's start-up, the message loop and
// shut-down.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/Trace.h"
#include "core/Unit1.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundEffect.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/app/Window.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  auto& app = plat::app::Application::Instance();
  app.SetTitle("varnolith");
  std::string err;
  if (!app.Initialize(&err)) {
    std::fprintf(stderr, "varnolith: cannot open a window: %s\n", err.c_str());
    return 1;
  }
  // The form as designed: client area 640 x 480, centred, fixed border.
  std::unique_ptr<plat::app::Window> window(plat::app::Window::Create("varnolith", 640, 480, &err));
  if (!window) {
    std::fprintf(stderr, "varnolith: cannot create the window: %s\n", err.c_str());
    return 1;
  }
  app.SetMainWindow(window.get());

  // The device component: no debug options, hardware vertex processing.
  auto brennox = std::make_unique<TBrennox>(window.get());
  brennox->SetDebugOption(TBXDebugOptions{});
  brennox->DebugOption = TBXDebugOptions{};
  brennox->Loaded();

  // The sound component: 16 channels, no debug options. Without a sound
  // device it stays silent and the game runs on without sound.
  std::unique_ptr<TVocrin> vocrin = CreateSoundComponent();

  auto form = std::make_unique<TForm1>(window.get(), brennox.get(), vocrin.get());
  // Diagnostics on request (VARNOLITH_STATS): the loop keeps its pacing.
  const char* stats = std::getenv("VARNOLITH_STATS");
  if (const char* trace = std::getenv("VARNOLITH_TRACE")) OpenTrace(trace);
  if (const char* progress = std::getenv("VARNOLITH_PROGRESS")) OpenProgress(progress);
  std::vector<TPacingRecord> pacing;
  if (stats) form->PacingLog = &pacing;
  form->FormCreate();
  app.SetIdleHandler([&](bool& done) { form->AppIdle(done); });
  app.SetKeyDownHandler([&](int key) { form->FormKeyDown(key); });
  app.SetResizeHandler([&] { form->FormResize(); });
  window->Show();
  app.Run();

  // Diagnostics on request: how many steps ran and frames were drawn, the
  // sound that loaded, and each stepping pass of the loop ("pass" clock,
  // elapsed, interval, catch-up rule used, steps).
  if (stats && GameWorld) {
    if (FILE* f = std::fopen(stats, "w")) {
      std::fprintf(f, "steps %llu\ndraws %llu\nwidth %d\nheight %d\nwindowed %d\n",
                   (unsigned long long)GameWorld->StepsRun, (unsigned long long)GameWorld->FramesDrawn,
                   int(brennox->BackBufferWidth), int(brennox->BackBufferHeight), int(brennox->Windowed));
      // The sound effects that hold sound, and the music streams with a file open.
      int effects = 0, streams = 0;
      if (GameWorld->SoundEffects)
        for (int id = 0; id < TSoundEffect::EffectCount; ++id)
          if (TVocrinWaveData* w = GameWorld->SoundEffects->Wave(id); w && w->Buffer()) ++effects;
      if (GameWorld->Music)
        for (int slot = 0; slot < TMusicPlayer::SlotCount; ++slot)
          if (GameWorld->Music->Stream(slot)->Opened()) ++streams;
      std::fprintf(f, "music %d\nmusicstreams %d\neffects %d\n", GameWorld->Music ? 1 : 0, streams, effects);
      std::fprintf(f, "moviepasses %llu\n", (unsigned long long)form->MoviePasses);
      for (const TPacingRecord& r : pacing)
        std::fprintf(f, "pass %u %u %g %d %d %d %d\n", unsigned(r.Tick), unsigned(r.Elapsed), r.Interval,
                     int(r.CatchUp), r.Steps, r.Scene, int(r.Drawn));
      // Per scene (the scene each pass ended in): its stepping passes, steps,
      // frames drawn and the time from each to the next pass (its steps, its
      // drawing and the wait), and from them the frames drawn and the steps
      // run per second. The last pass has no time of its own and is left out.
      struct PerScene {
        uint64_t passes = 0, steps = 0, draws = 0, ms = 0;
      };
      std::map<int, PerScene> scenes;
      for (size_t i = 0; i + 1 < pacing.size(); ++i) {
        PerScene& s = scenes[pacing[i].Scene];
        s.passes += 1;
        s.steps += uint64_t(pacing[i].Steps);
        s.draws += pacing[i].Drawn ? 1 : 0;
        s.ms += pacing[i + 1].Elapsed;
      }
      for (const auto& [scene, s] : scenes) {
        const double seconds = double(s.ms) / 1000.0;
        std::fprintf(f, "scenestats %d passes %llu steps %llu draws %llu ms %llu drawnfps %.1f stepsps %.1f\n", scene,
                     (unsigned long long)s.passes, (unsigned long long)s.steps, (unsigned long long)s.draws,
                     (unsigned long long)s.ms, seconds > 0 ? double(s.draws) / seconds : 0.0,
                     seconds > 0 ? double(s.steps) / seconds : 0.0);
      }
      std::fclose(f);
    }
  }
  form->FormDestroy();
  app.SetIdleHandler(nullptr);
  app.SetMainWindow(nullptr);
  form.reset();
  CloseTrace();
  CloseProgress();
  // The components release their resources after the world has freed its own.
  brennox.reset();
  SoundDevice = nullptr;
  vocrin.reset();
  window.reset();
  // A start-up that failed, or a failure that ended the program, is not a
  // success.
  return app.ExitCode();
}
