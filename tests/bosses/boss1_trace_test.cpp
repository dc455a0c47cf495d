// The episode-1 boss's whole life against a ship that stands still: the
// phase machine and the action words, step by step, recorded once and kept
// here as a table. The boss comes in at 700, 240 with 100083 ms of limit
// time (where the program folder's episode brings it), takes 1500 on its
// weak part at step 2300, and is left alone until its eraser.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/bosses/boss_fixture.h"

namespace {

using bosstest::BossTest;

struct TraceRow {
  int Step;
  int Phase;
  // State[0..8] and State[12], one digit each: fins, charge, turret, pod,
  // funnel launch, guard, form change, homing volley, time-out, death.
  const char* Actions;
  bool operator==(const TraceRow& o) const { return Step == o.Step && Phase == o.Phase && std::string(Actions) == o.Actions; }
};

struct Traced {
  int Step, Phase;
  std::string Actions;
};

constexpr int kWeakHitStep = 2300;
constexpr int kSteps = 5900;

std::vector<Traced> RunTrace(TOBJList& w, TBoss& b, const std::function<TOBJ*()>& shot) {
  std::vector<Traced> rows;
  w.TimeLeft = 100083;
  for (int step = 1; step <= kSteps && !b.Dead; ++step) {
    if (step == kWeakHitStep) {
      b.PartHit[2] = true;
      for (int i = 0; i < 300; ++i) b.Hit(shot());
      b.PartHit[2] = false;
    }
    b.Move();
    w.TimeLeft = std::max(0, w.TimeLeft - 17);
    std::string a;
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12}) a += char('0' + std::min(9, std::max(0, b.State[size_t(i)])));
    if (rows.empty() || rows.back().Phase != b.State[9] || rows.back().Actions != a) rows.push_back({step, b.State[9], a});
  }
  return rows;
}

// Step (the boss's Age), phase, then the action words. Only the steps where
// something changes are listed.
// clang-format off
const TraceRow kGolden[] = {
    {1, 0, "0000000000"},  // phase 0: the move to (350, 200) is measured (352 px)
    {21, 0, "0001000000"},  // t = 20 of phase 0: the missile pod opens
    {62, 1, "0001000000"},  // 352 px at 0.4: 31 accelerating steps (the last one passes half way), 30 braking, at rest in step 62
    {101, 1, "0000000000"},  // the pod's t = 80 (started at 0 in step 21): it has closed
    {114, 2, "0010000000"},  // at rest near (450, 180): phase 2 and the turret extends
    {174, 2, "0020000000"},  // the turret's t = 60: it fires
    {495, 2, "0030100000"},  // phase 2 began with t = -1, so t = 380 in step 495: the turret retracts, the first funnel group
    {499, 3, "0030100000"},
    {555, 3, "0000100000"},
    {565, 3, "0000000000"},  // the launch's t = 70 (its timer was 0): done
    {626, 3, "0000010000"},  // at rest near (600, 200) with t > 60: the guard pose
    {981, 4, "0000000000"},  // t = 481 of phase 3 (t = 0 in step 500): phase 4
    {1012, 4, "0000000300"},  // t = 30: the fan volley, four missiles, ends at its t = 31
    {1043, 4, "0000000000"},
    {1049, 5, "1000000000"},  // at rest with 82 s left: phase 5 with both charges, the fins spread
    {1059, 5, "2000000000"},
    {1086, 5, "3000000000"},
    {1100, 5, "3100000000"},  // t = 50: the first charge; its dash at t = 60 goes 35 steps
    {1160, 5, "3200000000"},
    {1195, 5, "3300000000"},
    {1196, 5, "3000000000"},
    {1220, 5, "3400000000"},  // t = 170: the second charge; at its t = 10 the boss stands left of 256 after the first dash, so the ship is behind it: a fan volley
    {1230, 5, "3400000300"},
    {1261, 5, "3400000000"},
    {1300, 5, "3500000000"},
    {1335, 5, "3600000000"},
    {1336, 5, "3000000000"},
    {1340, 5, "3000200000"},  // t = 290: the second funnel group; the launch starts at t = 1 (its timer kept the 1 of the last launch) and ends in step 1409
    {1409, 5, "3000000000"},
    {1420, 6, "3000000000"},
    {1421, 6, "3000010000"},  // phase 6: the guard pose every step; the fins fold at t = 30
    {1451, 6, "4000010000"},
    {1484, 6, "0000010000"},
    {2062, 0, "0000000000"},  // t = 641: phase 0 again
    {2083, 0, "0001000000"},  // the pod starts at t = 1 this time (as the launch does) and closes 79 steps later
    {2110, 1, "0001000000"},
    {2158, 2, "0011000000"},
    {2162, 2, "0010000000"},
    {2218, 2, "0020000000"},
    {2300, 2, "0020001000"},  // 1500 on the weak part: the form change is started
    {2301, 2, "4031001000"},  // its t = 0: the charge, turret, pod and fins are told to stop
    {2302, 2, "0030001000"},
    {2311, 2, "0030002000"},  // t = 10: part 2 vanishes, the recoil
    {2357, 2, "0000002000"},
    {2361, 7, "0000003000"},  // t = 50: phase 7 with t = -1 (set after this step's phase count), so its t = 30 falls in step 2393
    {2393, 7, "0000003300"},
    {2424, 7, "0000003000"},
    {2466, 8, "0000303000"},  // at rest: phase 8 and the third funnel group
    {2536, 8, "0000003000"},
    {5653, 8, "1030003010"},  // the first step that sees less than 4000 ms: the time-out moves and charges
    {5663, 8, "1000003010"},
    {5664, 8, "2000003010"},
    {5691, 8, "3000003010"},
    {5889, 8, "3000003020"},  // the first step that sees 0 ms: the eraser
};
// clang-format on

TEST_F(BossTest, AGoldenTraceOfPhasesAndActionsAgainstAStillShip) {
  // Everything the boss makes stays where it was made: only the boss moves.
  auto* b = MakeBoss(700, 240);
  const auto rows = RunTrace(*world, *b, [&] { return Shot(5); });
  std::string actual;
  for (const Traced& r : rows) actual += "    {" + std::to_string(r.Step) + ", " + std::to_string(r.Phase) + ", \"" + r.Actions + "\"},\n";
  std::vector<TraceRow> got;
  for (const Traced& r : rows) got.push_back({r.Step, r.Phase, r.Actions.c_str()});
  const std::vector<TraceRow> want(std::begin(kGolden), std::end(kGolden));
  EXPECT_TRUE(got == want) << "the trace now reads:\n" << actual;
}

}  // namespace
