// The busiest moment of each episode as a player meets it, on the gl device
// (Mesa's software renderer, llvmpipe). The program starts on a synthetic
// program folder as the episode runs do (tests/support/EpisodeSetup.h) and
// plays the keys an episode run recorded (its key tape, checked in beside
// the run) from the title, without drawing, to 30 steps before the tape's
// "busiest" step (the most sprites drawn); then the next 60 steps are played
// with a frame after each, and three figures kept per step:
//   step    the world's step;
//   build   the draw list: every object's Draw, the sort, the vertex build,
//           the 3D tree's traversal and queueing;
//   submit  the 3D and sprite passes to a finished, presented frame.
// One frame is drawn, untimed, just before the window (the scene's textures
// and the shaders go to the device then, as with the game's first frame).
//
// Threads. Every episode is measured three times, each in a process of its
// own (the renderer takes its thread count once per process): with the
// renderer's own count, as the game runs it (one rasterizer thread per
// processor the process may run on: pin the benchmark with taskset to
// choose them; the row's lp_threads counter says how many it took), and held
// to 1 and to 2 threads (a two-core machine). The "threads" argument is 0 for
// the renderer's own count.
//
// Breakdown. A second run of the same window (a process of its own again,
// so the timed run is not disturbed) waits for the device at every change of
// pass and reads the clock there (RenderProbe.h): the wait costs the overlap
// the renderer would otherwise find between passes, so the passes add up to
// a little more than the undisturbed submit. Its row ("part" 3) gives per
// pass the median milliseconds (<pass>_ms) and the mean thousands of pixels
// the pass covers (<pass>_kpx: sprite quads clipped to their target, pass
// quads, copies and clears): 3d (the 3D scene with the back buffer's clear),
// scenetex (the 3D layer drawn into the scene texture), alphalayer and
// addlayer (the sprites drawn into the two effect layers, their clears
// included), back (the sprites drawn on the back buffer), composite (the
// effect layers drawn over it), bloom, captures (the copies the screen
// effects read), backdrop (the pause capture) and present. GL timer queries
// were not used: the renderer runs a pass's pixels on its threads after the
// calls return, so only a wait shows where the time goes.
//
// Episode 0 is the title: the program left alone for 400 steps (past the
// title's load), and 60 steps timed from there.
//
// Each figure is one benchmark row (the mean wall time of the 60 steps, with
// the median, the slowest step and the main thread's processor time beside
// it; the submit row also gives the median processor time of all the
// process's threads, the renderer's work, which a busy machine disturbs
// less than the wall time), with the sprites, the draw calls of the whole frame and those of the
// sprite pass. Goal: step and build together under 2 ms on one core; the
// busiest frame submitted within the 16.7 ms of a step.
//
// The tapes are looked for in tests/ep<N>flow (for episode 1 also in
// tests/boss1flow): every *.tape with a "busiest" mark is played, and the
// window with the most sprites stands for the episode (its tape named in the
// row's label), so the rows follow whatever tapes are checked in.
// VL_EPISODE_TAPE_<N> names one file instead; VL_BENCH_KEEP_IDLE_WORK set
// draws also what writes nothing; VL_EPISODE_CLASSES set prints
// the objects by class at the busiest step. The ship's shields hold against
// hits as in the runs (VL_EPISODE_SHIELDS_OPEN set: they do not). An episode
// whose tape is missing, unreadable or not reached (the run ends, or is not
// in that episode's play, before the window) is skipped with the reason.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchWorld.h"
#include "core/Main.h"
#include "core/Trace.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/RenderProbe.h"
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
constexpr int kTitleStep = 400;  // the title's window starts 30 steps before
constexpr int kThreadCounts[] = {0, 1, 2};  // 0: the renderer's own count

enum Part { PartStep, PartBuild, PartSubmit, PartPasses, PartCount };
const char* const kPartNames[PartCount] = {"step", "build", "submit", "passes"};

// This thread's processor time: the figure of one core, whatever else the
// machine runs meanwhile.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The processor time of every thread of the process (the renderer's
// included): the work a frame costs, which a busy machine stretches less
// than the wall time.
double ProcessSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::string SourceDir() {
  const char* env = std::getenv("VL_SOURCE_DIR");
  return env && *env ? env : VL_SOURCE_DIR;
}

// The renderer's rasterizer threads in this process.
int RasterizerThreads() {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
    std::FILE* f = std::fopen((e.path() / "comm").c_str(), "r");
    if (!f) continue;
    char name[64] = {};
    if (std::fgets(name, sizeof name, f) && std::string(name).rfind("llvmpipe", 0) == 0) ++n;
    std::fclose(f);
  }
  return n;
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

// One episode's 60 steps: named series of one value per step (seconds,
// counts), the tape and the first step. Passed from the measuring process
// to the benchmark's as text.
struct Window {
  std::string Skip;  // why there are no figures
  std::string Tape;
  long Busiest = -1;
  long First = 0;  // the first timed step
  std::map<std::string, std::vector<double>> Series;

  const std::vector<double>& operator[](const std::string& name) const {
    static const std::vector<double> none;
    auto it = Series.find(name);
    return it == Series.end() ? none : it->second;
  }
  std::string Encode() const {
    std::ostringstream o;
    o.precision(17);
    o << "skip " << Skip << "\ntape " << Tape << "\nbusiest " << Busiest << "\nfirst " << First << "\n";
    for (const auto& [name, v] : Series) {
      o << "series " << name;
      for (double x : v) o << ' ' << x;
      o << '\n';
    }
    return o.str();
  }
  void Decode(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      const size_t sp = line.find(' ');
      const std::string key = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (key == "skip") Skip = rest;
      else if (key == "tape") Tape = rest;
      else if (key == "busiest") Busiest = std::atol(rest.c_str());
      else if (key == "first") First = std::atol(rest.c_str());
      else if (key == "series") {
        std::istringstream values(rest);
        std::string name;
        values >> name;
        std::vector<double>& v = Series[name];
        for (double x; values >> x;) v.push_back(x);
      }
    }
  }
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

// The breakdown's probe: at every change of pass it waits for the device
// and gives the time since the last change to the pass that ended.
struct PassClock {
  plat::gfx::Device* Device = nullptr;
  TRenderPass Current = TRenderPass::Done;
  Clock::time_point Since;
  std::array<double, kRenderPassCount> Seconds{};

  static void Enter(void* context, TRenderPass pass) {
    auto& c = *static_cast<PassClock*>(context);
    plat::gfx::FinishFrame(c.Device);
    const auto now = Clock::now();
    if (c.Current != TRenderPass::Done)
      c.Seconds[size_t(c.Current)] += std::chrono::duration<double>(now - c.Since).count();
    c.Current = pass;
    c.Since = now;
  }
};

void MeasureTape(int episode, const std::string& path, bool breakdown, Window& out) {
  out.Tape = path;
  vlfix::InputTape tape;
  const bool title = episode == 0;
  if (title) {
    // No keys: the title as it stands after its load.
    for (int i = 0; i < kTitleStep + kTimed; ++i) tape.Record(0);
    tape.Mark("busiest", kTitleStep);
  } else if (std::string why; !tape.Load(path, &why)) {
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
  if (title ? w.Stage != SceneMenu : (w.Stage != episode - 1 || !inPlay)) {
    out.Skip = out.Tape + " does not reach its mark: at step " + std::to_string(first) + " the world is in scene " +
               std::to_string(w.Stage) + ", phase " + std::to_string(w.Phase) + " (episode " +
               std::to_string(episode) + "'s play expected)";
    CloseTrace();
    return;
  }
  plat::gfx::Device* device = w.Device ? w.Device->Device : nullptr;
  // One frame before the timing: the textures the scene loaded go to the
  // device and the shaders are made, as in the game's first frame.
  if (first > 0) {
    play(first - 1);
    w.Draw();
    plat::gfx::FinishFrame(device);
  }
  out.Series["lp_threads"].push_back(RasterizerThreads());
  // VL_BENCH_KEEP_IDLE_WORK set: the passes draw also what writes nothing
  // (the renderer as it was before those cuts), for a comparison in one
  // build.
  if (std::getenv("VL_BENCH_KEEP_IDLE_WORK")) {
    if (w.Sprites) w.Sprites->SkipIdleWork = false;
    if (w.SceneManager) w.SceneManager->SkipIdleWork = false;
  }
  PassClock passes;
  passes.Device = device;
  if (breakdown) SetRenderProbe(&PassClock::Enter, &passes);
  TQMScene* scene = w.SceneManager ? w.SceneManager->Scene : nullptr;
  for (long step = first; step < first + kTimed; ++step) {
    const double c0 = ThreadSeconds();
    const auto t0 = Clock::now();
    play(step);
    const auto t1 = Clock::now();
    const double c1 = ThreadSeconds();
    if (scene) scene->TraversalSeconds = 0;
    const uint64_t drawsBefore = plat::gfx::DrawCallCount(device);
    w.BuildFrame();
    const auto t2 = Clock::now();
    const double c2 = ThreadSeconds();
    passes.Seconds.fill(0);
    passes.Current = TRenderPass::Done;
    const double p2 = ProcessSeconds();
    w.SubmitFrame();
    plat::gfx::FinishFrame(device);
    const auto t3 = Clock::now();
    const double c3 = ThreadSeconds();
    const double p3 = ProcessSeconds();
    // The 3D tree is walked while its passes are drawn: the walk counts as
    // building.
    const double walk = scene ? scene->TraversalSeconds : 0.0;
    out.Series["step"].push_back(std::chrono::duration<double>(t1 - t0).count());
    out.Series["build"].push_back(std::chrono::duration<double>(t2 - t1).count() + walk);
    out.Series["submit"].push_back(std::chrono::duration<double>(t3 - t2).count() - walk);
    out.Series["step_cpu"].push_back(c1 - c0);
    out.Series["build_cpu"].push_back(c2 - c1 + walk);
    out.Series["submit_cpu"].push_back(c3 - c2 - walk);
    out.Series["submit_all_cpu"].push_back(p3 - p2);
    out.Series["sprites"].push_back(double(w.Sprites ? w.Sprites->Sprites.size() : 0));
    out.Series["sprite_drawcalls"].push_back(double(w.Sprites ? w.Sprites->DrawCalls : 0));
    out.Series["drawcalls"].push_back(double(plat::gfx::DrawCallCount(device) - drawsBefore));
    out.Series["objects"].push_back(double(w.Count()));
    if (breakdown) {
      double total = 0;
      for (size_t p = 0; p < kRenderPassCount; ++p) {
        out.Series[std::string(kRenderPassNames[p]) + "_s"].push_back(passes.Seconds[p]);
        out.Series[std::string(kRenderPassNames[p]) + "_px"].push_back(w.Sprites ? w.Sprites->PassPixels[p] : 0.0);
        total += passes.Seconds[p];
      }
      out.Series["passes"].push_back(total);
    }
    if (step == out.Busiest && std::getenv("VL_EPISODE_CLASSES")) PrintClasses(episode, step, w);
  }
  SetRenderProbe(nullptr, nullptr);
  CloseTrace();
}

size_t MostSprites(const Window& w) {
  const std::vector<double>& s = w["sprites"];
  return s.empty() ? 0 : size_t(*std::max_element(s.begin(), s.end()));
}

// The episode's busiest moment in this process: of its tapes' windows, the
// one with the most sprites. A tape that cannot be played to its mark is
// told on stderr; the episode is skipped when none can.
Window MeasureEpisode(int episode, bool breakdown) {
  Window best;
  const std::vector<std::string> tapes = episode == 0 ? std::vector<std::string>{"title"} : FindTapes(episode, &best.Skip);
  std::string skipped;
  for (const std::string& path : tapes) {
    Window w;
    MeasureTape(episode, path, breakdown, w);
    if (!w.Skip.empty()) {
      std::fprintf(stderr, "episode %d: %s\n", episode, w.Skip.c_str());
      skipped += (skipped.empty() ? "" : "; ") + w.Skip;
      continue;
    }
    if (!breakdown)
      std::fprintf(stderr, "episode %d: %s, busiest step %ld: up to %zu sprites\n", episode,
                   fs::path(path).filename().string().c_str(), w.Busiest, MostSprites(w));
    if (best.Tape.empty() || MostSprites(w) > MostSprites(best)) best = std::move(w);
  }
  if (best.Tape.empty() && best.Skip.empty()) best.Skip = skipped;
  if (!best.Skip.empty() && tapes.empty()) std::fprintf(stderr, "episode %d: %s\n", episode, best.Skip.c_str());
  return best;
}

// Measures in a child process, whose renderer starts with the thread count
// asked for (0: its own), and reads its result back.
Window MeasureInChild(int episode, int threads, bool breakdown) {
  Window w;
  int fds[2];
  if (pipe(fds) != 0) {
    w.Skip = "no pipe";
    return w;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    w.Skip = "no child process";
    return w;
  }
  if (pid == 0) {
    close(fds[0]);
    if (threads > 0) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    else unsetenv("LP_NUM_THREADS");
    const std::string text = MeasureEpisode(episode, breakdown).Encode();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fds[1]);
    std::fflush(nullptr);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    w.Skip = "the measuring process failed";
    return w;
  }
  w.Decode(text);
  return w;
}

const Window& Measured(int episode, int threads, bool breakdown) {
  static std::map<std::array<int, 3>, std::unique_ptr<Window>> done;
  auto& slot = done[{episode, threads, breakdown ? 1 : 0}];
  if (!slot) slot = std::make_unique<Window>(MeasureInChild(episode, threads, breakdown));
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
  const int threads = int(state.range(1));
  const Part part = Part(state.range(2));
  const Window& m = Measured(episode, threads, part == PartPasses);
  if (!m.Skip.empty()) {
    state.SkipWithError(m.Skip.c_str());
    return;
  }
  const std::vector<double>& t = m[kPartNames[part]];
  if (t.empty()) {
    state.SkipWithError("no figures");
    return;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(t[i++ % t.size()]);
  state.SetLabel(std::string(kPartNames[part]) + " " + fs::path(m.Tape).filename().string());
  state.counters["lp_threads"] = Mean(m["lp_threads"]);
  state.counters["busiest"] = double(m.Busiest);
  state.counters["median_ms"] = Median(t) * 1e3;
  state.counters["slowest_ms"] = Max(t) * 1e3;
  if (part != PartPasses) state.counters["cpu_ms"] = Mean(m[std::string(kPartNames[part]) + "_cpu"]) * 1e3;
  if (part == PartSubmit) state.counters["all_threads_cpu_ms"] = Median(m["submit_all_cpu"]) * 1e3;
  if (part == PartBuild) {
    std::vector<double> both(t.size());
    const std::vector<double>& step = m["step"];
    for (size_t k = 0; k < t.size() && k < step.size(); ++k) both[k] = t[k] + step[k];
    state.counters["step+build_ms"] = Mean(both) * 1e3;
    state.counters["step+build_max_ms"] = Max(both) * 1e3;
  }
  if (part == PartPasses) {
    for (size_t p = 0; p < kRenderPassCount; ++p) {
      const std::string name = kRenderPassNames[p];
      state.counters[name + "_ms"] = Median(m[name + "_s"]) * 1e3;
      state.counters[name + "_kpx"] = Mean(m[name + "_px"]) * 1e-3;
    }
  }
  const std::vector<double>& sprites = m["sprites"];
  state.counters["sprites"] = Mean(sprites);
  state.counters["sprites_max"] = Max(sprites);
  // Where the window's most sprites were, from the busiest step: 0 when the
  // replay met the moment the run noted.
  const long most = long(std::max_element(sprites.begin(), sprites.end()) - sprites.begin());
  state.counters["most_at"] = double(m.First + most - m.Busiest);
  state.counters["drawcalls"] = Mean(m["drawcalls"]);
  state.counters["sprite_drawcalls"] = Mean(m["sprite_drawcalls"]);
  state.counters["objects"] = Mean(m["objects"]);
}

void Episodes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"episode", "threads", "part"});
  for (int episode = 0; episode <= 5; ++episode)
    for (int threads : kThreadCounts)
      for (int part = 0; part < PartCount; ++part) b->Args({episode, threads, part});
}
BENCHMARK(BM_EpisodeFrames)->Apply(Episodes)->UseManualTime()->Iterations(kTimed)->Unit(benchmark::kMillisecond);

}  // namespace
