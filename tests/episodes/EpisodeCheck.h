// The check over every shipped episode: each checked-in key tape of the
// episode runs is played from the title in the program's own world on the
// synthetic program folder, and the episode is watched step by step against
// a table of what its rules say it goes through:
//   - its moments, as checkpoints that must all come, in the table's order
//     (a boss beaten or leaving, as the tape has it);
//   - the classes it brings into play (each must be seen alive, or made by
//     name in the episode's scene);
//   - no enemy (by its class: EnemyByClass) off screen for more than
//     kOffScreenSteps without coming on;
//   - never more live objects than kMostLiveObjects;
//   - what is drawn (CellCheck.h): every sprite part and billboard in play
//     shows its own cell, from a texture that loaded.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class TOBJ;
class TOBJList;

namespace vlcheck {

// An enemy off screen for longer than this many playing steps (5 s at 60
// steps a second) is parked: a player never sees it, yet it keeps its hit
// points, draws missile locks and stays in every collision pass.
inline constexpr int kOffScreenSteps = 300;

// The live objects an episode may hold at once. The busiest moments of a
// timeline that follows the episode's rules (a boss fight's missile smoke
// and bullets, a formation blown up at once, the storm tunnel's tiles, rain
// and lens drops) stay under 2500; waves stacked on one moment pass 5000,
// mostly smoke that no player can tell apart, and cost the frame budget.
inline constexpr int kMostLiveObjects = 3000;

// The object's class: its type's name (a class that derives from a shared
// base may keep the base's name in TOBJ.Name).
const std::string& ClassOf(const TOBJ& o);

// An enemy by its class, whatever group it is in now: every small enemy
// (a light fighter waits outside the screen as an effect until it enters),
// every boss and guard, the boss's funnels and the rotating bars; and any
// object in the groups of enemies, funnels and obstacles.
bool EnemyByClass(const TOBJ& o);

// Something of the object is where a player sees it: its position inside
// the screen with a margin for the sprite around it, or a visible part whose
// quad reaches into the screen (a 470-px bar sweeps the screen from a hub
// outside it).
bool OnScreen(const TOBJ& o);

// What a checkpoint sees after each step of the episode.
class StepView {
 public:
  StepView(const TOBJList& world, int step, const std::vector<std::string>& lines,
           const std::map<std::string, int>& alive, const std::map<std::string, int>& aliveBefore)
      : world_(world), step_(step), lines_(lines), alive_(alive), aliveBefore_(aliveBefore) {}
  const TOBJList& World() const { return world_; }
  int Step() const { return step_; }
  // This step's trace made the class (the first of it in the scene).
  bool Made(const std::string& cls) const;
  // Live objects of the class after this step, and after the step before.
  int Alive(const std::string& cls) const;
  int AliveBefore(const std::string& cls) const;
  // A live object of the class (the first in the world's list), or null.
  const TOBJ* First(const std::string& cls) const;

 private:
  const TOBJList& world_;
  int step_;
  const std::vector<std::string>& lines_;
  const std::map<std::string, int>& alive_;
  const std::map<std::string, int>& aliveBefore_;
};

// A moment of the episode: reached in the first step for which the test
// holds. The test may keep state from step to step (a fresh one each run).
struct Checkpoint {
  std::string Name;
  std::function<bool(const StepView&)> Reached;
};

// The class is made.
Checkpoint Made(const std::string& cls);

// How a boss's fight ends in a run: beaten (its hit points spent), or left
// (gone with hit points to spare: its deadline passed, or the limit time ran
// out, and it flew off).
enum class Exit { Beaten, Left };
// The class's (single) object, having been in play, is gone, beaten or left
// as `how` says, told by the hit points it had when it went: those of the
// step it is seen dead in (it stays in the list, dead, until the next step
// frees it).
Checkpoint Gone(const std::string& cls, Exit how, const std::string& name);
inline Checkpoint Beaten(const std::string& cls, const std::string& name) { return Gone(cls, Exit::Beaten, name); }
inline Checkpoint Left(const std::string& cls, const std::string& name) { return Gone(cls, Exit::Left, name); }

// What one shipped episode must show.
struct EpisodeExpectation {
  int Episode = 0;   // 1..5
  std::string Tape;  // the key tape played, under tests/
  // Its moments, in order (made anew for each run).
  std::function<std::vector<Checkpoint>()> Sequence;
  // The classes its script, its spawners and its bosses bring into it.
  std::vector<std::string> Classes;
};

const std::vector<EpisodeExpectation>& ShippedEpisodes();

// For test names and messages: "episode N (tape)".
inline void PrintTo(const EpisodeExpectation& e, std::ostream* out) {
  *out << "episode " << e.Episode << " (" << e.Tape << ")";
}

}  // namespace vlcheck
