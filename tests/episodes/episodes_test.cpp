// Every shipped episode tape, played from the title with its checked-in
// keys (the keys a pilot held, step by step; they replay the run exactly), in
// the program's own world on the synthetic program folder, checked against
// what the episode's rules say it goes through (the table in
// expectations.cpp): its moments in order (a boss beaten or leaving, as the
// tape has it), the classes it brings, no enemy parked off screen, and a
// bound on the live objects; and against what a player sees: the world draws
// a frame after every step as the program does, and every sprite part and
// every billboard of the 3D pass in play shows art from its own cell
// (CellCheck.h): a texture it draws from that did not load or cannot be
// read fails, and so does a part the rules keep hidden that shows. The 3D
// pass's meshes and ribbons are not read. The data a user plays is the
// program folder's, so a timeline that breaks the episode, or a sheet with a
// cell left empty or painted for another class, fails here.
//
// VL_EPISODES_LOG set prints each episode's notable moments (classes made,
// with the step, distance and limit time left); VL_EPISODES_CELLS=<prefix>
// writes every cell drawn to <prefix>.<tape file> (class, sheet, rectangle,
// blend mode (16 + the render mode for a billboard), first step, whether
// anything of the class's own in it draws: 1, 0, or -1 when its pixels
// could not be read).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Main.h"
#include "core/Trace.h"
#include "support/EpisodeSetup.h"
#include "support/Process.h"
#include "support/ProgramWorld.h"
#include "tests/episodes/CellCheck.h"
#include "tests/episodes/EpisodeCheck.h"
#include "tools/fixtures/InputTape.h"

namespace {

using vlcheck::Checkpoint;
using vlcheck::ClassOf;
using vlcheck::EnemyByClass;
using vlcheck::EpisodeExpectation;
using vlcheck::OnScreen;

struct Parked {
  std::string Class;
  int Made = 0;  // the step it was first seen
  int From = 0;  // the step its stretch off screen began
  int X = 0, Y = 0;
};

class ShippedEpisode : public vltest::ProgramWorldTest, public ::testing::WithParamInterface<EpisodeExpectation> {
 protected:
  ShippedEpisode() { FolderOptions = vlepisode::FolderOptions(); }

  void SetUp() override {
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    plat::gfx::Null().recordCalls = false;
    plat::gfx::Null().pixelWork = false;
    ASSERT_TRUE(OpenTrace(dir.File("trace.txt")));
    trace.SetPath(dir.File("trace.txt"));
    StartForm();
    ASSERT_FALSE(HasFatalFailure());
    // The episode runs fly with the ship's shields held against hits; their
    // keys replay the same run only so.
    SetShieldsHoldForTesting(true);
  }
  void TearDown() override {
    cells.Detach();
    SetShieldsHoldForTesting(false);
    ProgramWorldTest::TearDown();
    CloseTrace();
  }

  // Plays the tape, watching the episode's scene from its load to the
  // scene after it.
  void Play(const vlfix::InputTape& tape, std::vector<Checkpoint> checkpoints) {
    const int scene = GetParam().Episode - 1;
    reached.assign(checkpoints.size(), -1);
    cells.Attach(*world);
    const bool log = std::getenv("VL_EPISODES_LOG") != nullptr;
    std::map<std::string, int> alive, aliveBefore;
    for (size_t i = 0; i < tape.Size(); ++i) {
      vlepisode::StepWithKeys(*world, tape.At(i));
      const std::vector<std::string> lines = trace.Next();
      vlepisode::AfterWorldStep(lines);
      const int step = int(i) + 1;
      for (const std::string& l : lines)
        if (l.rfind("scene ", 0) == 0) cells.ForgetTextures();
      // The frame, as the program draws it after the step.
      cells.SetStep(step);
      world->Draw();
      for (const std::string& l : lines) {
        if (l.rfind("scene ", 0) != 0) continue;
        if (l == "scene " + std::to_string(scene)) {
          watching = true;
          loadStep = step;
        } else if (watching) {
          watching = false;
          leftStep = step;
        }
      }
      if (!watching) continue;
      if (world->Phase == PhasePlaying) playing = true;
      aliveBefore.swap(alive);
      alive.clear();
      int live = 0;
      for (const TOBJ* o : world->Items) {
        if (o->Dead) continue;
        live += 1;
        const std::string& cls = ClassOf(*o);
        alive[cls] += 1;
        if (o->Name != cls) alive[o->Name] += 1;
      }
      for (const auto& [name, n] : alive) classes.insert(name);
      // (A spawner that releases all at once ends in the step that made it.)
      for (const std::string& l : lines)
        if (l.rfind("made ", 0) == 0) classes.insert(l.substr(5));
      if (live > mostObjects) {
        mostObjects = live;
        mostObjectsStep = step;
        mostObjectsClasses = Crowded(alive);
      }
      if (world->Phase == PhasePlaying && !world->Paused) WatchEnemies(step);
      const vlcheck::StepView view(*world, step, lines, alive, aliveBefore);
      for (size_t k = 0; k < checkpoints.size(); ++k)
        if (reached[k] < 0 && checkpoints[k].Reached(view)) reached[k] = step;
      if (log)
        for (const std::string& l : lines)
          if (l.rfind("made ", 0) == 0 || l.rfind("phase ", 0) == 0)
            std::printf("episode %d step %d distance %d time %d: %s\n", GetParam().Episode, step,
                        int(world->ScrollDistance), int(world->TimeLeft), l.c_str());
    }
    cells.Detach();
    names.clear();
    for (const Checkpoint& c : checkpoints) names.push_back(c.Name);
  }

  // Tracks every enemy from the step it is first seen; a stretch of more
  // than kOffScreenSteps playing steps off screen is noted once per enemy.
  void WatchEnemies(int step) {
    std::unordered_map<const TOBJ*, Track> now;
    for (const TOBJ* o : world->Items) {
      if (o->Dead || !EnemyByClass(*o)) continue;
      const std::string& cls = ClassOf(*o);
      Track t{cls, o->Age, step, -1, false};
      // The same object as in the step before (an address freed and taken
      // again belongs to a younger object or another class).
      if (const auto was = tracks.find(o); was != tracks.end() && was->second.Class == cls &&
                                           was->second.Age <= o->Age)
        t = was->second;
      t.Age = o->Age;
      if (OnScreen(*o)) t.OffSince = -1;
      else if (t.OffSince < 0) t.OffSince = step;
      if (t.OffSince >= 0 && step - t.OffSince >= vlcheck::kOffScreenSteps && !t.Noted) {
        t.Noted = true;
        parked.push_back({cls, t.Seen, t.OffSince, o->X, o->Y});
      }
      now.emplace(o, t);
    }
    tracks.swap(now);
  }

  static std::string Crowded(const std::map<std::string, int>& alive) {
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [name, n] : alive) byCount.emplace_back(-n, name);
    std::sort(byCount.begin(), byCount.end());
    std::string out;
    for (size_t i = 0; i < byCount.size() && i < 8; ++i)
      out += (i ? ", " : "") + byCount[i].second + " " + std::to_string(-byCount[i].first);
    return out;
  }

  struct Track {
    std::string Class;
    int Age = 0;
    int Seen = 0;
    int OffSince = -1;
    bool Noted = false;
  };
  vlepisode::TraceFollower trace;
  vlcheck::CellWatch cells;
  bool watching = false, playing = false;
  int loadStep = -1, leftStep = -1;
  std::vector<int> reached;
  std::vector<std::string> names;
  std::set<std::string> classes;
  std::vector<Parked> parked;
  std::unordered_map<const TOBJ*, Track> tracks;
  int mostObjects = 0, mostObjectsStep = -1;
  std::string mostObjectsClasses;
};

TEST_P(ShippedEpisode, GoesThroughItsMomentsShowingItsClassesFromTheirOwnCellsNothingParkedAndABoundedCrowd) {
  const EpisodeExpectation& e = GetParam();
  vlfix::InputTape tape;
  std::string why;
  const std::string path = vltest::SourceDir() + "/tests/" + e.Tape;
  ASSERT_TRUE(tape.Load(path, &why)) << why;
  Play(tape, e.Sequence());
  ASSERT_GE(loadStep, 0) << "the tape never loads episode " << e.Episode;
  ASSERT_TRUE(playing) << "the tape never reaches episode " << e.Episode << "'s play";

  // The moments, each after the one before.
  int previous = -1;
  std::string previousName = "the episode's load";
  for (size_t k = 0; k < names.size(); ++k) {
    if (reached[k] < 0) {
      ADD_FAILURE() << "episode " << e.Episode << ": \"" << names[k] << "\" never came (after \"" << previousName
                    << "\", checkpoint " << k + 1 << " of " << names.size() << ")";
      continue;
    }
    EXPECT_GE(reached[k], previous) << "episode " << e.Episode << ": \"" << names[k] << "\" came at step "
                                    << reached[k] << ", before \"" << previousName << "\" at step " << previous;
    previous = std::max(previous, reached[k]);
    previousName = names[k];
  }

  // The classes its rules bring.
  std::vector<std::string> missing;
  for (const std::string& c : e.Classes)
    if (!classes.count(c)) missing.push_back(c);
  EXPECT_EQ(missing, std::vector<std::string>{}) << "episode " << e.Episode << ": classes never seen in play";

  // No enemy parked off screen.
  for (const Parked& p : parked)
    ADD_FAILURE() << "episode " << e.Episode << " (" << e.Tape << "): a " << p.Class << " (seen from step " << p.Made
                  << ") stayed off screen for " << vlcheck::kOffScreenSteps << " steps from step " << p.From
                  << " at (" << p.X << ", " << p.Y << ")";

  EXPECT_LE(mostObjects, vlcheck::kMostLiveObjects)
      << "episode " << e.Episode << ": the most live objects at once, at step " << mostObjectsStep << " ("
      << mostObjectsClasses << ")";
  if (const char* prefix = std::getenv("VL_EPISODES_CELLS")) {
    const std::string path = prefix + ("." + e.Tape.substr(e.Tape.rfind('/') + 1));
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      for (const vlcheck::CellWatch::Use& u : cells.Uses())
        std::fprintf(f, "%s\t%s\t%s\t%d\t%d\t%d\n", u.Class.c_str(), u.Sheet.c_str(), vlcheck::ToString(u.Rect).c_str(),
                     u.Blend, u.FirstStep, u.Read ? (u.Draws ? 1 : 0) : -1);
      std::fclose(f);
    }
  }
  // What is drawn: every part in play shows its cell, and no class shows
  // another's (one line per class, sheet and rectangle).
  auto listed = [](const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
  };
  const std::vector<std::string> unread = cells.UnreadCells();
  EXPECT_TRUE(unread.empty()) << "episode " << e.Episode << " (" << e.Tape << "): " << unread.size()
                              << " textures drawn in play cannot be judged:" << listed(unread);
  const std::vector<std::string> empty = cells.EmptyCells(vlcheck::BlankByRule());
  EXPECT_TRUE(empty.empty()) << "episode " << e.Episode << " (" << e.Tape << "): " << empty.size()
                             << " cells drawn in play show nothing:" << listed(empty);
  const std::vector<std::string> foreign = cells.ForeignCells(vlcheck::AllowedSharings());
  EXPECT_TRUE(foreign.empty()) << "episode " << e.Episode << " (" << e.Tape << "): " << foreign.size()
                               << " cells drawn in play lie on another class's texels:" << listed(foreign);
  const std::vector<std::string> shown = cells.ShownHidden(vlcheck::HiddenByRule());
  EXPECT_TRUE(shown.empty()) << "episode " << e.Episode << " (" << e.Tape << "): " << shown.size()
                             << " parts the rules keep hidden are drawn:" << listed(shown);
  std::printf("[episode %d] %zu steps; the most live objects %d at step %d (%s)\n", e.Episode, tape.Size(),
              mostObjects, mostObjectsStep, mostObjectsClasses.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedEpisode, ::testing::ValuesIn(vlcheck::ShippedEpisodes()),
                         [](const ::testing::TestParamInfo<EpisodeExpectation>& info) {
                           // "Episode2_gun_beats_the_bosses" for "ep2flow/gun_beats_the_bosses.tape".
                           std::string tape = info.param.Tape.substr(info.param.Tape.rfind('/') + 1);
                           tape = tape.substr(0, tape.rfind('.'));
                           return "Episode" + std::to_string(info.param.Episode) + "_" + tape;
                         });

}  // namespace
