// The waits of one run of the real program. Each wait ends as soon as its
// condition holds or the program has ended; the wall clock only guards
// against a program that hangs. A wait that lasts the whole guard while the
// program still runs marks the run hung: one failure names what the wait was
// for and where the program was, and every later wait of that run returns
// at once, unmet. A test that chains many waits so fails within one guard,
// its run's folder kept, instead of spending a guard on each wait.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "support/Process.h"

namespace vltest {

// How long a wait on the program's progress may last before the program is
// taken to hang: generous, for a machine whose every core is busy. A wait
// ends as soon as its condition holds, so this costs nothing otherwise.
inline constexpr std::chrono::milliseconds HangGuard = std::chrono::minutes(3);

class HangWatch {
 public:
  // program: the run's process (null before it starts). where: the
  // program's position for the failure (its step, its last trace line).
  // atHang: called once when the run is found hung, before the failure
  // (to keep a picture of the window, say); may be empty.
  HangWatch(std::function<ChildProcess*()> program, std::function<std::string()> where,
            std::function<void()> atHang = {})
      : program_(std::move(program)), where_(std::move(where)), atHang_(std::move(atHang)) {}

  // How long one wait may last while the program runs: HangGuard unless a
  // test that means to hang the program wants its verdict sooner.
  std::chrono::milliseconds Guard = HangGuard;

  bool Hung() const { return !hang_.empty(); }
  // The hang's failure text (empty while the run has not hung).
  const std::string& Hang() const { return hang_; }

  // Waits until `done` holds; `what` says what for, in the hang's failure
  // ("\"made TTitle2\" in the trace"). False when the program ended first
  // and what it left does not meet the condition either, when the run hangs
  // now, or at once when it had hung before.
  bool Until(const std::string& what, const std::function<bool()>& done,
             std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    if (Hung()) return false;
    ChildProcess* p = program_();
    if (!p) return false;
    bool met = false;
    WaitFor(
        [&] {
          met = done();
          return met || !p->Running();
        },
        Guard, every);
    if (met) return true;
    // It may have written what was waited for just before it ended.
    if (!p->Running()) return done();
    MarkHung(what);
    return false;
  }

  // Waits for the program's end; its status in `code` (-signal when killed).
  // False when it still runs after the guard (the run hangs), or at once
  // when the run had hung before.
  bool Exit(const std::string& what, int* code) {
    if (Hung()) return false;
    ChildProcess* p = program_();
    if (!p) return false;
    if (p->Wait(Guard, code)) return true;
    MarkHung(what);
    return false;
  }

 private:
  void MarkHung(const std::string& what) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", std::chrono::duration<double>(Guard).count());
    hang_ = "the program hangs: waited " + std::string(seconds) + " s for " + what +
            " while it still ran; it was at " + where_();
    if (atHang_) atHang_();
    ADD_FAILURE() << hang_;
  }

  std::function<ChildProcess*()> program_;
  std::function<std::string()> where_;
  std::function<void()> atHang_;
  std::string hang_;
};

}  // namespace vltest
