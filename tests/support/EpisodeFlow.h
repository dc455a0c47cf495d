// Whole episodes played from the title in the program's own world, as a
// player goes through them: the main form's start-up on a synthetic program
// folder, a player with a name, a frame drawn after every step, the trace
// (scenes, requests, phases, classes made) kept step by step, every file and
// archive member opened watched, the keys of every step kept on a tape, and
// from the countdown on the world's gameplay state after every step written
// to a file. A run's replay, saved through "save replay ?", is played back
// through the replay viewer in a fresh process of the same test binary,
// which compares the score and the world's state at every step.
//
// A test binary that plays back in a fresh process defines the playback
// test once for its fixture (at namespace scope, after the fixture):
//   VL_EPISODE_PLAYBACK_TEST(MyEpisodeFlow)
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/EpisodeSetup.h"
#include "support/ProgramWorld.h"
#include "tests/core/determinism_game.h"
#include "tools/fixtures/InputTape.h"

class TLocalReplayViewer;

namespace vltest {

// The world's state after each step of a run, from its countdown on: the
// score, the hash and the fields of vlgame::Capture, one record a step, in a
// binary file. A playback compares its own steps against it and names the
// first step and field that differ.
class FlowHashFile {
 public:
  // Writing: the file is made anew.
  bool Create(const std::string& path);
  void Write(const vlgame::Snapshot& s, int32_t score);
  void Close();
  size_t Written() const { return written_; }

  // Reading: every record at once; false with a reason for a file that is
  // not one (bad header, a record cut short or too large).
  bool Load(const std::string& path, std::string* why);
  size_t Steps() const { return records_.size(); }
  int32_t ScoreAt(size_t step) const { return records_[step].score; }
  // Empty while the step matches, else "step k: <field>: live A, playback B".
  std::string Compare(size_t step, const vlgame::Snapshot& now, int32_t score) const;

 private:
  struct Record {
    int32_t score = 0;
    uint64_t hash = 0;
    std::vector<int64_t> values;
  };
  std::FILE* file_ = nullptr;
  size_t written_ = 0;
  std::vector<Record> records_;
};

class EpisodeFlowTest : public ProgramWorldTest {
 protected:
  EpisodeFlowTest();
  ~EpisodeFlowTest() override;

  void SetUp() override;
  void TearDown() override;
  // Runs in SetUp before the main form starts (the folder is made): for a
  // fixture that changes the folder's files.
  virtual void BeforeStart() {}
  // Runs after every step's bookkeeping (before the frame is drawn).
  virtual void OnStep() {}

  // --- the trace --------------------------------------------------------
  int stepNo = 0;
  // Every trace line with the step that wrote it; the last step's lines.
  std::vector<std::pair<int, std::string>> history;
  std::vector<std::string> lastLines;
  // The last step wrote the line.
  bool Saw(const std::string& line) const;
  // A step after `since` wrote the line.
  bool SawSince(const std::string& line, int since) const;
  // The step that first wrote the line after `since`, or -1.
  int StepOf(const std::string& line, int since = 0) const;
  // Idles until the class is made; the steps taken, or -1 after max.
  int StepsUntilMade(const std::string& cls, int max);
  // Every line in this order in the history (each after the one before);
  // a failure names the first missing line and where the search began.
  void ExpectInOrder(const std::vector<std::string>& traceLines);
  // Nothing opened was missing, no class asked for by name was unknown.
  void ExpectNothingMissing();
  std::vector<std::string> missing;
  std::set<std::string> opened, members;

  // --- keys ---------------------------------------------------------------
  // One step with exactly these keys held (an InputTape mask); every step
  // lands on `tape`, whichever helper made it.
  void Fly(uint32_t mask);
  void Idle(int n);
  // A press and a release of one key.
  void Press(int vk);
  static uint32_t Key(int vk) { return vlfix::InputTape::Bit(vk); }
  // The keys that fly the ship toward (tx, ty), the shot (and the missile)
  // held.
  uint32_t SteerMask(int tx, int ty, bool shoot, bool salvo = false) const;
  // The wave pilot (made for the gun ship): it waits at the left, lines up
  // with the enemy that would leave the screen soonest among those its
  // shots can still bring down in time (where each goes is read from its
  // last two steps: pace and change of pace), keeps that target while it
  // can, steps aside from bodies about to ram it (a touch stops the gun for
  // a while), shoots all the time and launches one of its missile salvoes
  // when eight or more enemies are on screen (a fresh press each time). It
  // reads the world only.
  uint32_t ChaseMask();
  // The keys of `mask`, except while a solid obstacle (group 14: the
  // ground blocks, the shutter, the elevator) is coming at the ship's
  // height: then the arrows fly the ship to the nearest height clear of
  // every obstacle within reach, above or below them (the other keys stay).
  // It reads the world only.
  uint32_t AroundObstacles(uint32_t mask) const;
  // An enemy (group 2) is inside the field.
  bool EnemyOnScreen() const;
  // The keys of `mask` with the boost key pressed where a player would use
  // the boost to buy limit time: it starts a boost while `allowed` holds and
  // no enemy is on screen, and ends it as soon as either stops (the boost
  // key toggles; presses at least 40 steps apart). The presses are counted.
  uint32_t BoostWhileClear(uint32_t mask, bool allowed);
  int boostPresses = 0;
  // The keys of `mask` with the boost kept on, as a player holding it
  // through everything does with the boost type "alternate": a fresh press
  // whenever the ship is not boosting (a ram ends a boost), none while it is.
  uint32_t BoostKeptOn(uint32_t mask);

  // The rules a player chooses on the settings page, written into the
  // folder's "Config.BIN" for the program to read at its start (call from
  // BeforeStart).
  void WriteRules(bool infiniteMotherShip, bool collisionsOn);
  vlfix::InputTape tape;
  // Writes the tape as tests/<binary's folder>/<name>.tape in the source
  // tree when VARNOLITH_UPDATE_TAPES=1, else compares it with the checked-in
  // one and prints where they differ (a stale tape is no failure). The tape
  // carries the mark "busiest": the step with most sprites drawn from the
  // countdown on.
  void KeepTape(const std::string& name);
  // The tape's path for a name.
  static std::string TapePath(const std::string& name);
  long busiestStep = -1;
  int32_t busiestSprites = -1;

  // --- from the title ---------------------------------------------------
  // From the start-up through the movie screen to the title; the title's
  // menu, "Game Start", the tutorial, the weapon select (episode 0..4 by
  // up and down, ship 0 the gun ship, 1 the blade ship), the load, the
  // opening and the countdown to play. False (with failures naming the
  // screen it waited for) when it does not get there.
  bool FromTitleIntoEpisode(int episode, int ship);
  // The step the countdown began (the ready request), -1 before.
  int readyStep = -1;
  // A frame is drawn after every step (or every n-th, counted from the
  // episode's load, for a fixture that needs no more).
  int drawEvery = 1;
  // The library generator's seed set when an episode loads (a fresh
  // process that plays back sets another one).
  uint32_t visualSeed = vlepisode::kVisualSeed;

  // --- the world's state, from the countdown on ---------------------------
  // Each step's state goes to hashFile while hashing; hashing begins at the
  // countdown and ends the step a result or game-over screen is made (or
  // when StopHashing is called).
  std::string hashPath;
  FlowHashFile hashes;
  bool hashing = false, hashingDone = false;
  void StopHashing();

  // --- after the run --------------------------------------------------------
  // From the result or the game over: the ranking, on to "save replay ?",
  // "yes"; the saved file's name (in the folder "Replay"), empty on failure.
  std::string SaveReplayAfterResult();
  // From the title: the menu's second line, the replay viewer (null when it
  // does not come).
  TLocalReplayViewer* OpenReplayViewer();
  // Runs this binary again with the playback test of this fixture selected:
  // it starts a fresh world, opens the viewer from the title, plays the
  // saved file and compares every step from the countdown with the hash
  // file. Fails when the child fails (its output shows the first mismatch).
  void PlayBackInFreshProcess(const std::string& replayFile, const std::string& hashFile = {});
  // The child's side (the body of VL_EPISODE_PLAYBACK_TEST).
  static bool PlaybackRequested();
  void RunPlaybackChild();

  // The last n trace lines with their steps, for failure messages.
  std::string RecentLines(size_t n) const;
  // The world's objects of a class, alive.
  std::vector<TOBJ*> FindAll(const std::string& cls) const;

 private:
  void AfterEachStep();
  bool started_ = false;
  int drawClock_ = 0;
  vlepisode::TraceFollower trace_;
  // The playback child: the live run's states, the steps compared, the
  // first difference.
  const FlowHashFile* playback_ = nullptr;
  size_t playbackCompared_ = 0;
  std::string playbackMismatch_;
  bool salvoKey_ = false;
  int lastBoostPress_ = -1000;
  bool boostKeyDown_ = false;
  int32_t target_ = -1;
  // Where each enemy was, its pace and the change of pace.
  struct Track {
    double x, y, vx, vy, ax, ay;
  };
  std::map<int32_t, Track> lastSeen_;
};

}  // namespace vltest

// The playback half of PlayBackInFreshProcess, for one fixture (as the
// suite <Fixture>Playback); skipped, before any set-up, unless a parent run
// asked for it.
#define VL_EPISODE_PLAYBACK_TEST(Fixture)                                                       \
  class Fixture##Playback : public Fixture {                                                    \
   protected:                                                                                   \
    void SetUp() override {                                                                     \
      if (!vltest::EpisodeFlowTest::PlaybackRequested()) GTEST_SKIP() << "run by a parent test"; \
      Fixture::SetUp();                                                                         \
    }                                                                                           \
  };                                                                                            \
  TEST_F(Fixture##Playback, PlaysASavedReplayBackInAFreshProcess) { RunPlaybackChild(); }
