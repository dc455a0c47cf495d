// The busiest moment of each episode as a player meets it, on the gl device
// (Mesa's software renderer held to one thread). The program starts on a
// synthetic program folder as the episode runs do (tests/support/
// EpisodeSetup.h) and plays the keys an episode run recorded (its key tape,
// checked in beside the run) from the title, without drawing, to 30 steps
// before the tape's "busiest" step (the most sprites drawn); then the next
// 60 steps are played with a frame after each, and three figures kept per
// step:
//   step    the world's step;
//   build   the draw list: every object's Draw, the sort, the vertex build,
//           the 3D tree's traversal and queueing;
//   submit  the 3D and sprite passes to a finished, presented frame.
// One frame is drawn, untimed, just before the window (the scene's textures
// and the shaders go to the device then, as with the game's first frame).
// Each figure is one benchmark row (the mean wall time of the 60 steps,
// with the median, the slowest step and the main thread's processor time
// beside it: on a busy machine the last is the one-core figure), with the sprites, the draw calls
// of the whole frame and those of the sprite pass. Goal: step and build together under 2 ms on one
// core.
//
// The tapes are looked for in tests/ep<N>flow (for episode 1 also in
// tests/boss1flow): every *.tape with a "busiest" mark is played, and the
// window with the most sprites stands for the episode (its tape named in
// the row's label). VL_EPISODE_TAPE_<N> names one file instead;
// VL_EPISODE_CLASSES set prints the objects by class at the busiest step. The ship's shields hold against
// hits as in the runs (VL_EPISODE_SHIELDS_OPEN set: they do not). An episode whose tape is missing,
// unreadable or not reached (the run ends, or is not in that episode's play,
// before the window) is skipped with the reason.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchWorld.h"
#include "core/Main.h"
#include "core/Trace.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEXM.h"
#include "tests/support/EpisodeSetup.h"
#include "tools/fixtures/InputTape.h"

#ifndef VL_SOURCE_DIR
#define VL_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBefore = 30;  // steps played before the busiest one
constexpr int kTimed = 60;   // steps timed from there

enum Part { PartStep, PartBuild, PartSubmit, PartCount };
const char* const kPartNames[PartCount] = {"step", "build", "submit"};

// This thread's processor time: the figure of one core, whatever else the
// machine runs meanwhile.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string SourceDir() {
  const char* env = std::getenv("VL_SOURCE_DIR");
  return env && *env ? env : VL_SOURCE_DIR;
}

// The episode's tapes with a busiest mark: the file given in the
// environment, else those in the episode's test folders, in name order.
// None with the reasons in why.
std::vector<std::string> FindTapes(int episode, std::string* why) {
  const std::string var = "VL_EPISODE_TAPE_" + std::to_string(episode);
  if (const char* given = std::getenv(var.c_str()); given && *given) return {given};
  std::vector<std::string> folders = {"tests/ep" + std::to_string(episode) + "flow"};
  if (episode == 1) folders.push_back("tests/boss1flow");
  std::vector<std::string> found;
  std::string looked;
  for (const std::string& folder : folders) {
    looked += (looked.empty() ? "" : ", ") + folder;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(SourceDir()) / folder, ec))
      if (e.path().extension() == ".tape") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      vlfix::InputTape tape;
      std::string bad;
      if (!tape.Load(f.string(), &bad))
        looked += " (" + f.filename().string() + ": " + bad + ")";
      else if (tape.MarkOf("busiest") < 0)
        looked += " (" + f.filename().string() + ": no busiest mark)";
      else
        found.push_back(f.string());
    }
  }
  if (found.empty()) *why = "no key tape with a busiest mark in " + looked;
  return found;
}

// One episode's 60 timed steps.
struct Window {
  std::string Skip;  // why there are no figures
  std::string Tape;
  long Busiest = -1;
  long First = 0;  // the first timed step
  std::array<std::vector<double>, PartCount> Seconds;     // wall clock
  std::array<std::vector<double>, PartCount> CpuSeconds;  // this thread's processor time
  std::vector<double> Sprites, SpriteDrawCalls, DrawCalls, Objects;
};

// The live objects by class (the crowded ones first), to see what makes a
// moment busy.
void PrintClasses(int episode, long step, const TOBJList& w) {
  std::map<std::string, int> count;
  for (const TOBJ* o : w.Items)
    if (!o->Dead) count[o->Name] += 1;
  std::vector<std::pair<int, std::string>> byCount;
  for (const auto& [name, n] : count) byCount.emplace_back(-n, name);
  std::sort(byCount.begin(), byCount.end());
  std::fprintf(stderr, "episode %d, step %ld:", episode, step);
  for (size_t i = 0; i < byCount.size() && i < 16; ++i)
    std::fprintf(stderr, " %s %d", byCount[i].second.c_str(), -byCount[i].first);
  std::fprintf(stderr, "\n");
}

void MeasureTape(int episode, const std::string& path, Window& out) {
  out.Tape = path;
  vlfix::InputTape tape;
  if (std::string why; !tape.Load(path, &why)) {
    out.Skip = why.find(path) == std::string::npos ? path + ": " + why : why;
    return;
  }
  out.Busiest = tape.MarkOf("busiest");
  if (out.Busiest < 0) {
    out.Skip = path + " has no busiest mark";
    return;
  }
  const long first = out.First = std::max(0L, out.Busiest - kBefore);
  if (size_t(out.Busiest) >= tape.Size()) {
    out.Skip = out.Tape + ": the busiest mark (step " + std::to_string(out.Busiest) + ") lies past its " +
               std::to_string(tape.Size()) + " steps";
    return;
  }
  vlbench::GlProgram program("vl-bench-episode");
  if (!program.Open(vlepisode::FolderOptions())) {
    out.Skip = program.Error;
    return;
  }
  TOBJList& w = *program.World;
  const std::string tracePath = program.Dir.File("trace.txt");
  if (!OpenTrace(tracePath)) {
    out.Skip = "cannot write the trace";
    return;
  }
  vlepisode::TraceFollower trace(tracePath);
  // The episode runs fly with the ship's shields held against hits (the
  // only test seam); their keys replay the same run only so.
  struct HeldShields {
    HeldShields() { SetShieldsHoldForTesting(std::getenv("VL_EPISODE_SHIELDS_OPEN") == nullptr); }
    ~HeldShields() { SetShieldsHoldForTesting(false); }
  } heldShields;
  const auto play = [&](long step) {
    vlepisode::StepWithKeys(w, tape.At(size_t(step)));
    vlepisode::AfterWorldStep(trace.Next());
  };
  for (long step = 0; step + 1 < first; ++step) play(step);
  // The run must be in the episode's play here: a tape that no longer
  // matches the program loses its way long before.
  const bool inPlay = w.Phase == PhasePlaying || w.Phase == PhaseReady || w.Phase == PhasePaused;
  if (w.Stage != episode - 1 || !inPlay) {
    out.Skip = out.Tape + " does not reach its mark: at step " + std::to_string(first) + " the world is in scene " +
               std::to_string(w.Stage) + ", phase " + std::to_string(w.Phase) + " (episode " +
               std::to_string(episode) + "'s play expected)";
    CloseTrace();
    return;
  }
  // One frame before the timing: the textures the scene loaded go to the
  // device and the shaders are made, as in the game's first frame.
  if (first > 0) {
    play(first - 1);
    w.Draw();
    plat::gfx::FinishFrame(w.Device ? w.Device->Device : nullptr);
  }
  TQMScene* scene = w.SceneManager ? w.SceneManager->Scene : nullptr;
  for (long step = first; step < first + kTimed; ++step) {
    const double c0 = ThreadSeconds();
    const auto t0 = Clock::now();
    play(step);
    const auto t1 = Clock::now();
    const double c1 = ThreadSeconds();
    if (scene) scene->TraversalSeconds = 0;
    plat::gfx::Device* device = w.Device ? w.Device->Device : nullptr;
    const uint64_t drawsBefore = plat::gfx::DrawCallCount(device);
    w.BuildFrame();
    const auto t2 = Clock::now();
    const double c2 = ThreadSeconds();
    w.SubmitFrame();
    plat::gfx::FinishFrame(device);
    const auto t3 = Clock::now();
    const double c3 = ThreadSeconds();
    // The 3D tree is walked while its passes are drawn: the walk counts as
    // building.
    const double walk = scene ? scene->TraversalSeconds : 0.0;
    out.Seconds[PartStep].push_back(std::chrono::duration<double>(t1 - t0).count());
    out.Seconds[PartBuild].push_back(std::chrono::duration<double>(t2 - t1).count() + walk);
    out.Seconds[PartSubmit].push_back(std::chrono::duration<double>(t3 - t2).count() - walk);
    out.CpuSeconds[PartStep].push_back(c1 - c0);
    out.CpuSeconds[PartBuild].push_back(c2 - c1 + walk);
    out.CpuSeconds[PartSubmit].push_back(c3 - c2 - walk);
    out.Sprites.push_back(double(w.Sprites ? w.Sprites->Sprites.size() : 0));
    out.SpriteDrawCalls.push_back(double(w.Sprites ? w.Sprites->DrawCalls : 0));
    out.DrawCalls.push_back(double(plat::gfx::DrawCallCount(device) - drawsBefore));
    out.Objects.push_back(double(w.Count()));
    if (step == out.Busiest && std::getenv("VL_EPISODE_CLASSES")) PrintClasses(episode, step, w);
  }
  CloseTrace();
}

size_t MostSprites(const Window& w) {
  return w.Sprites.empty() ? 0 : size_t(*std::max_element(w.Sprites.begin(), w.Sprites.end()));
}

// The episode's busiest moment: of its tapes' windows, the one with the most
// sprites. A tape that cannot be played to its mark is told on stderr; the
// episode is skipped when none can.
const Window& Measured(int episode) {
  static std::map<int, std::unique_ptr<Window>> done;
  auto& slot = done[episode];
  if (slot) return *slot;
  slot = std::make_unique<Window>();
  const std::vector<std::string> tapes = FindTapes(episode, &slot->Skip);
  std::string skipped;
  for (const std::string& path : tapes) {
    auto w = std::make_unique<Window>();
    MeasureTape(episode, path, *w);
    if (!w->Skip.empty()) {
      std::fprintf(stderr, "episode %d: %s\n", episode, w->Skip.c_str());
      skipped += (skipped.empty() ? "" : "; ") + w->Skip;
      continue;
    }
    std::fprintf(stderr, "episode %d: %s, busiest step %ld: up to %zu sprites\n", episode,
                 fs::path(path).filename().string().c_str(), w->Busiest, MostSprites(*w));
    if (slot->Tape.empty() || MostSprites(*w) > MostSprites(*slot)) {
      slot = std::move(w);
    }
  }
  if (slot->Tape.empty() && slot->Skip.empty()) slot->Skip = skipped;
  if (!slot->Skip.empty() && tapes.empty()) std::fprintf(stderr, "episode %d: %s\n", episode, slot->Skip.c_str());
  return *slot;
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// One row: the part's time of each of the 60 steps as one iteration.
void BM_EpisodeFrames(benchmark::State& state) {
  const int episode = int(state.range(0));
  const Part part = Part(state.range(1));
  const Window& m = Measured(episode);
  if (!m.Skip.empty()) {
    state.SkipWithError(m.Skip.c_str());
    return;
  }
  const std::vector<double>& t = m.Seconds[part];
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(t[i++ % t.size()]);
  state.SetLabel(std::string(kPartNames[part]) + " " + fs::path(m.Tape).filename().string());
  state.counters["busiest"] = double(m.Busiest);
  state.counters["median_ms"] = Median(t) * 1e3;
  state.counters["cpu_ms"] = Mean(m.CpuSeconds[part]) * 1e3;
  state.counters["slowest_ms"] = Max(t) * 1e3;
  if (part == PartBuild) {
    std::vector<double> both(t.size());
    for (size_t k = 0; k < t.size(); ++k) both[k] = t[k] + m.Seconds[PartStep][k];
    state.counters["step+build_ms"] = Mean(both) * 1e3;
    state.counters["step+build_max_ms"] = Max(both) * 1e3;
    for (size_t k = 0; k < t.size(); ++k) both[k] = m.CpuSeconds[PartBuild][k] + m.CpuSeconds[PartStep][k];
    state.counters["step+build_cpu_ms"] = Mean(both) * 1e3;
  }
  state.counters["sprites"] = Mean(m.Sprites);
  state.counters["sprites_max"] = Max(m.Sprites);
  // Where the window's most sprites were, from the busiest step: 0 when the
  // replay met the moment the run noted.
  const long most = long(std::max_element(m.Sprites.begin(), m.Sprites.end()) - m.Sprites.begin());
  state.counters["most_at"] = double(m.First + most - m.Busiest);
  state.counters["drawcalls"] = Mean(m.DrawCalls);
  state.counters["sprite_drawcalls"] = Mean(m.SpriteDrawCalls);
  state.counters["objects"] = Mean(m.Objects);
}

void Episodes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"episode", "part"});
  for (int episode = 1; episode <= 5; ++episode)
    for (int part = 0; part < PartCount; ++part) b->Args({episode, part});
}
BENCHMARK(BM_EpisodeFrames)->Apply(Episodes)->UseManualTime()->Iterations(kTimed)->Unit(benchmark::kMillisecond);

}  // namespace
