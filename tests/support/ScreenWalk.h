// A walk through the real program's screens (GameRun): where it is, read
// from the trace in order; presses that wait for the screen they open; and a
// screenshot per screen that must show something and differ from the one
// before. Each step that fails says what it was for and where the walk was
// (the last trace line it found); the first failure of a run that hung or
// ended before its "Quit" is the only one.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/GameRun.h"
#include "support/Screenshots.h"
#include "tools/fixtures/Bitmap.h"

namespace vltest {

class ScreenWalk {
 public:
  explicit ScreenWalk(GameRun& run) : run_(run) {}

  // Waits for a trace line after the last one found; false (and a failure
  // naming the line) when the program ended or hung first.
  bool Expect(const std::string& line) {
    const int at = run_.WaitTrace(line, at_ + 1);
    if (at < 0) {
      Fail("\"" + line + "\" never came" + AfterLast() + EndNote());
      return false;
    }
    Found(at, line);
    return true;
  }
  bool ExpectMade(const std::string& cls) { return Expect("made " + cls); }
  // Presses the key until the line comes: a screen still sliding in may let
  // a press go by, so the press is made again when the program has run two
  // seconds of steps (120) after it without the line; a few tries.
  bool PressUntil(const std::string& key, const std::string& line, int tries = 6) {
    for (int i = 0; i < tries; ++i) {
      if (!run_.Press(key)) {
        Fail(run_.LastError() + "; pressing " + key + " for \"" + line + "\"" + AfterLast());
        return false;
      }
      const int at = run_.WaitTraceWithin(line, at_ + 1, AnswerSteps);
      if (at >= 0) {
        Found(at, line);
        return true;
      }
      if (run_.Hung() || !run_.Process().Running()) break;
    }
    Fail("\"" + line + "\" never came after " + key + AfterLast() + EndNote());
    return false;
  }
  bool PressUntilMade(const std::string& key, const std::string& cls) { return PressUntil(key, "made " + cls); }
  static constexpr uint64_t AnswerSteps = 120;
  // Presses seen by the program's steps, each followed by six steps (a
  // tenth of a second) with the key up. A direction held past 30 steps
  // (the test kept from letting go) moves a cursor list twice: said here,
  // for the failure that follows. False (with a failure) when the program
  // had ended, ended or hung meanwhile.
  bool Press(const std::string& key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      if (!run_.Press(key)) {
        Fail(run_.LastError() + "; pressing " + key + AfterLast());
        return false;
      }
      if (run_.LastHeldSteps() > 30)
        std::printf("%s was held for %llu steps: a cursor list moved more than once\n", key.c_str(),
                    (unsigned long long)run_.LastHeldSteps());
      if (!Settle(6)) return false;
    }
    return true;
  }
  // The press meant to end the program (the menu's "Quit"): the program
  // must still run when it is made. The caller waits for the end.
  bool PressToQuit(const std::string& key) {
    if (run_.PressToQuit(key)) return true;
    Fail(run_.LastError() + "; pressing " + key + " to quit" + AfterLast());
    return false;
  }
  // Steps for a screen's panels to glide in (60 a second); the program must
  // run them all.
  bool Settle(int steps) {
    if (run_.WaitSteps(uint64_t(steps))) return true;
    Fail("the program did not run " + std::to_string(steps) + " steps" + AfterLast() + ": " +
         (run_.Process().Running() ? std::string("it stopped stepping") : run_.Ended()));
    return false;
  }
  // The index of the last trace line found (-1 before the first).
  int At() const { return at_; }

  // A screenshot of the screen shown (P): it must show something and
  // differ from the walk's screenshot before. Returns the picture.
  vlfix::Image Shot(const std::string& what) {
    const std::filesystem::path file = run_.Screenshot();
    if (file.empty()) {
      Fail("no screenshot of " + what + AfterLast() + EndNote());
      return {};
    }
    vlfix::Image img = LoadShot(file);
    EXPECT_GT(img.width, 0) << what << ": unreadable screenshot " << file;
    EXPECT_FALSE(IsBlank(img)) << what << " is blank (" << file.filename() << ", " << ShareOfCommonestColour(img)
                               << " one colour)";
    if (!last_.pixels.empty()) {
      EXPECT_GT(ShareChanged(last_, img), 0.005)
          << what << " looks like the screen before (" << lastWhat_ << ", " << file.filename() << ")";
    }
    last_ = img;
    lastWhat_ = what;
    return img;
  }

 private:
  void Found(int at, const std::string& line) {
    at_ = at;
    lastLine_ = line;
  }
  // ", after \"made TTitle2\"": where the walk was.
  std::string AfterLast() const {
    return lastLine_.empty() ? std::string(", before the walk's first line") : ", after \"" + lastLine_ + "\"";
  }
  // "; the program had ended ..." once it has, else nothing.
  std::string EndNote() { return run_.Process().Running() ? std::string() : "; " + run_.Ended(); }
  // One failure for what went wrong first: a run that hung has said so (its
  // watch), and once the walk has said that the program ended, the steps
  // after it say nothing more.
  void Fail(const std::string& message) {
    if (run_.Hung()) return;
    if (!run_.Process().Running()) {
      if (endSaid_) return;
      endSaid_ = true;
    }
    ADD_FAILURE() << message << "; trace: " << run_.TraceText();
  }

  GameRun& run_;
  int at_ = -1;
  std::string lastLine_;
  bool endSaid_ = false;
  vlfix::Image last_;
  std::string lastWhat_;
};

}  // namespace vltest
