// The guards of the end-to-end runs, on the real program: a run whose
// program hangs fails once, naming the wait and where the program was, and
// every wait after it returns at once (a walk of many waits so fails within
// one guard, not at ctest's time-out); a key pressed after the program has
// ended, or one during which it ends, fails naming the key and the walk's
// place, unless it is the key meant to end the program.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/GameRun.h"
#include "support/Process.h"
#include "support/ScreenWalk.h"
#include "tools/fixtures/ProgramFolder.h"

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// The failures a stretch of the test adds, caught rather than failing it.
class CaughtFailures {
 public:
  CaughtFailures()
      : reporter_(std::make_unique<::testing::ScopedFakeTestPartResultReporter>(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results_)) {}
  // Stops catching; the messages caught.
  std::vector<std::string> Stop() {
    reporter_.reset();
    std::vector<std::string> out;
    for (int i = 0; i < results_.size(); ++i) out.push_back(results_.GetTestPartResult(i).message());
    return out;
  }

 private:
  ::testing::TestPartResultArray results_;
  std::unique_ptr<::testing::ScopedFakeTestPartResultReporter> reporter_;
};

std::string Joined(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += m + "\n---\n";
  return out;
}

// The program straight at the title (no movie), in a 640 x 480 window.
vlfix::ProgramOptions AtTheTitle() {
  vlfix::ProgramOptions o;
  o.config = vlfix::ProgramConfig::WindowedTest;
  o.movie = vlfix::ProgramMovie::None;
  return o;
}

// A guard short enough for the test, long enough for any wait of a program
// that runs.
constexpr std::chrono::milliseconds kShortGuard = 5s;

struct HangCase {
  const char* name;
  bool stopProgram;  // stopped (SIGSTOP) before the wait, as a hung program stands
  std::function<bool(vltest::GameRun&)> wait;
  std::string named;  // what the hang's failure names the wait for
};

TEST(RunGuards, AfterOneWaitFindsTheProgramHungEveryLaterWaitReturnsAtOnce) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const std::vector<HangCase> cases{
      {"a stopped program's steps", true, [](vltest::GameRun& r) { return r.WaitSteps(10); },
       "10 steps after step "},
      {"a key a stopped program never reads", true, [](vltest::GameRun& r) { return r.Press("z"); },
       "the program's steps to read z held"},
      {"a line that never comes from a running program", false,
       [](vltest::GameRun& r) { return r.WaitTrace("made TNeverMade", 0) >= 0; },
       "\"made TNeverMade\" in the trace"},
  };
  for (const HangCase& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::GameRun run(x, AtTheTitle());
    ASSERT_FALSE(run.Window().empty()) << "no window";
    ASSERT_GE(run.WaitTrace("made TTitle2", 0), 0) << run.TraceText();
    run.SetHangGuard(kShortGuard);
    if (c.stopProgram) run.Process().Pause();
    const std::string where = run.Where();

    CaughtFailures caught;
    const auto start = std::chrono::steady_clock::now();
    const bool met = c.wait(run);
    const auto hangFound = std::chrono::steady_clock::now();
    // Every wait there is, after it; each would take the whole guard if it
    // waited on the program.
    vltest::ScreenWalk walk(run);
    int code = 0;
    const std::vector<std::pair<std::string, bool>> later{
        {"WaitSteps", run.WaitSteps(1)},
        {"WaitTrace of a line already there", run.WaitTrace("made TTitle2", 0) >= 0},
        {"WaitTraceWithin", run.WaitTraceWithin("made TNeverMade", 0, 100000) >= 0},
        {"WaitTraceByStep", run.WaitTraceByStep("made TNeverMade", 0, 1u << 30) >= 0},
        {"WaitUntil", run.WaitUntil("nothing", [] { return false; })},
        {"Press", run.Press("Down")},
        {"Hold", run.Hold("x", 30)},
        {"PressToQuit", run.PressToQuit("z")},
        {"Screenshot", !run.Screenshot().empty()},
        {"WaitExit", run.WaitExit("the end", &code)},
        {"Quit", run.Quit() == 0},
        {"the walk's Expect", walk.Expect("made TNeverMade")},
        {"the walk's PressUntil", walk.PressUntil("z", "made TNeverMade")},
        {"the walk's Press", walk.Press("z")},
        {"the walk's Settle", walk.Settle(6)},
        {"the walk's Shot", walk.Shot("the title").width > 0},
    };
    const auto laterDone = std::chrono::steady_clock::now();
    const std::vector<std::string> failures = caught.Stop();

    EXPECT_FALSE(met);
    EXPECT_TRUE(run.Hung());
    EXPECT_GE(hangFound - start, kShortGuard);
    for (const auto& [wait, unmet] : later) EXPECT_FALSE(unmet) << wait << " after the hang";
    EXPECT_LT(laterDone - hangFound, kShortGuard) << "a wait after the hang waited on the program";
    // One failure: the hang, what was waited for, and where the program was.
    ASSERT_EQ(failures.size(), 1u) << Joined(failures);
    EXPECT_THAT(failures[0], AllOf(HasSubstr("the program hangs"), HasSubstr("waited 5 s for "), HasSubstr(c.named),
                                   HasSubstr("its last trace line \"")));
    if (c.stopProgram) {
      EXPECT_THAT(failures[0], HasSubstr("it was at " + where));
    }
  }
}

TEST(RunGuards, AKeyAfterTheProgramHasEndedFailsNamingTheKeyAndTheWalksPlace) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  vltest::GameRun run(x, AtTheTitle());
  ASSERT_FALSE(run.Window().empty()) << "no window";
  ASSERT_GE(run.WaitTrace("made TTitle2", 0), 0) << run.TraceText();
  // Esc ends the program at once, with status 0, as a key a walk presses
  // too early could.
  run.Key("Escape");
  int code = -1;
  ASSERT_TRUE(run.WaitExit("the program's end after Esc", &code));
  ASSERT_EQ(code, 0);

  // The run's presses, the one meant to end the program too: it ended
  // before them.
  const std::vector<std::pair<std::string, std::function<bool()>>> presses{
      {"z", [&] { return run.Press("z"); }},
      {"Down", [&] { return run.Hold("Down", 30); }},
      {"x", [&] { return run.PressToQuit("x"); }},
      {"p", [&] { return run.Press("p"); }},
  };
  for (const auto& [key, press] : presses) {
    EXPECT_FALSE(press()) << key;
    EXPECT_THAT(run.LastError(),
                AllOf(HasSubstr("the program had ended (status 0)"), HasSubstr("before " + key + " was pressed")));
  }
  {
    CaughtFailures caught;
    EXPECT_EQ(run.Quit(), vltest::GameRun::EndedBefore);
    const std::vector<std::string> failures = caught.Stop();
    ASSERT_EQ(failures.size(), 1u) << Joined(failures);
    EXPECT_THAT(failures[0], HasSubstr("before Esc was pressed"));
  }

  // A walk's steps: one failure each, naming the key, the line it was
  // pressed for and the last line the walk found; the walk's steps after it
  // add nothing.
  const std::vector<std::pair<std::function<bool(vltest::ScreenWalk&)>, std::string>> steps{
      {[](vltest::ScreenWalk& w) { return w.Press("z"); }, "pressing z, after \"made TTitle2\""},
      {[](vltest::ScreenWalk& w) { return w.PressUntil("z", "made TConfig2"); },
       "pressing z for \"made TConfig2\", after \"made TTitle2\""},
      {[](vltest::ScreenWalk& w) { return w.PressToQuit("z"); }, "pressing z to quit, after \"made TTitle2\""},
      {[](vltest::ScreenWalk& w) { return w.Settle(6); }, "did not run 6 steps, after \"made TTitle2\""},
  };
  for (const auto& [step, named] : steps) {
    SCOPED_TRACE(named);
    vltest::ScreenWalk walk(run);
    ASSERT_TRUE(walk.ExpectMade("TTitle2"));
    CaughtFailures caught;
    const bool done = step(walk);
    const bool next = walk.Press("x");
    const std::vector<std::string> failures = caught.Stop();
    EXPECT_FALSE(done);
    EXPECT_FALSE(next);
    ASSERT_EQ(failures.size(), 1u) << Joined(failures);
    EXPECT_THAT(failures[0], AllOf(HasSubstr(named), HasSubstr("the program had ended (status 0)")));
  }
}

TEST(RunGuards, AnEndWhileAKeyIsHeldFailsUnlessTheKeyIsMeantToEndTheProgram) {
  vltest::XServer x;
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  vltest::GameRun run(x, AtTheTitle());
  ASSERT_FALSE(run.Window().empty()) << "no window";
  ASSERT_GE(run.WaitTrace("made TTitle2", 0), 0) << run.TraceText();
  // Once the program's steps read Down held, Esc (from elsewhere) ends it.
  const std::string window = run.Window();
  std::thread esc([&] {
    vltest::WaitFor([&] { return vltest::PadKeyOf("Down").HeldIn(run.Now()); }, vltest::HangGuard, 1ms);
    run.Sh("xdotool key --window " + window + " Escape");
  });
  const bool held = run.Hold("Down", 1 << 20);
  esc.join();
  EXPECT_FALSE(held);
  EXPECT_THAT(run.LastError(),
              AllOf(HasSubstr("the program had ended (status 0)"), HasSubstr("while Down was held")));
  EXPECT_FALSE(run.Hung());
}

}  // namespace
