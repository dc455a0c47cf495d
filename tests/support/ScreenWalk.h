// A walk through the real program's screens (GameRun): where it is, read
// from the trace in order; presses that wait for the screen they open; and a
// screenshot per screen that must show something and differ from the one
// before.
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
  // naming the trace) when the program ended or hung first.
  bool Expect(const std::string& line) {
    const int at = run_.WaitTrace(line, at_ + 1);
    if (at < 0) {
      ADD_FAILURE() << "\"" << line << "\" never came; trace: " << run_.TraceText();
      return false;
    }
    at_ = at;
    return true;
  }
  bool ExpectMade(const std::string& cls) { return Expect("made " + cls); }
  // Presses the key until the line comes: a screen still sliding in may let
  // a press go by, so the press is made again when the program has run two
  // seconds of steps (120) after it without the line; a few tries.
  bool PressUntil(const std::string& key, const std::string& line, int tries = 6) {
    for (int i = 0; i < tries; ++i) {
      if (!run_.Press(key)) {
        ADD_FAILURE() << run_.LastError() << "; trace: " << run_.TraceText();
        return false;
      }
      const int at = run_.WaitTraceWithin(line, at_ + 1, AnswerSteps);
      if (at >= 0) {
        at_ = at;
        return true;
      }
    }
    ADD_FAILURE() << "\"" << line << "\" never came after " << key << "; trace: " << run_.TraceText();
    return false;
  }
  bool PressUntilMade(const std::string& key, const std::string& cls) { return PressUntil(key, "made " + cls); }
  static constexpr uint64_t AnswerSteps = 120;
  // Presses seen by the program's steps, each followed by six steps (a
  // tenth of a second) with the key up. A direction held past 30 steps
  // (the test kept from letting go) moves a cursor list twice: said here,
  // for the failure that follows.
  void Press(const std::string& key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      if (!run_.Press(key)) {
        ADD_FAILURE() << run_.LastError() << "; trace: " << run_.TraceText();
        return;
      }
      if (run_.LastHeldSteps() > 30)
        std::printf("%s was held for %llu steps: a cursor list moved more than once\n", key.c_str(),
                    (unsigned long long)run_.LastHeldSteps());
      Settle(6);
    }
  }
  // Steps for a screen's panels to glide in (60 a second).
  void Settle(int steps) {
    if (!run_.WaitSteps(uint64_t(steps)) && run_.Process().Running())
      ADD_FAILURE() << "the program stopped stepping; trace: " << run_.TraceText();
  }
  // The index of the last trace line found (-1 before the first).
  int At() const { return at_; }

  // A screenshot of the screen shown (P): it must show something and
  // differ from the walk's screenshot before. Returns the picture.
  vlfix::Image Shot(const std::string& what) {
    const std::filesystem::path file = run_.Screenshot();
    if (file.empty()) {
      ADD_FAILURE() << "no screenshot of " << what << "; trace: " << run_.TraceText();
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
  GameRun& run_;
  int at_ = -1;
  vlfix::Image last_;
  std::string lastWhat_;
};

}  // namespace vltest
