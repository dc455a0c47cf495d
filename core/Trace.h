// Diagnostics on request (VARNOLITH_TRACE names the file): one line per
// scene change ("scene N"), handled request ("request N"), phase change
// ("phase N") and class made for the first time since the last scene change
// ("made TName"), each flushed as it is written, so that a test driving the
// real program can follow where it is. Off, it costs one test per call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Starts writing to Path (replacing it); false when it cannot be opened.
bool OpenTrace(const std::string& Path);
void CloseTrace();
bool TraceOn();
void TraceLine(std::string_view Line);
// "made Name", once per class between two scene changes.
void TraceMade(std::string_view ClassName);
// "scene N"; classes count as new again afterwards.
void TraceScene(int Scene);

// Progress on request (VARNOLITH_PROGRESS names the file): after every
// stepping pass of the main loop the file's one line is rewritten in place,
// so that a test driving the real program can wait on the program's own
// steps (a key held for so many steps, a screen given so many steps to
// settle) rather than on the clock. The line holds the record twice,
// "passes P steps S draws D pad X Y B since N | passes P ...": a reader
// that caught it half-written sees two different halves and reads again.
// P, S and D are counts, X and Y the pad's direction (-1, 0, +1) and B its
// 16 buttons as four hex digits (bit i: button i), as the pass's steps read
// them, and N the first step that read the pad so. Off, it costs one test
// per pass.
struct TProgress {
  uint64_t Passes = 0, Steps = 0, Draws = 0;
  int AxisX = 0, AxisY = 0;
  uint32_t Buttons = 0;
  // The pass's first step (the pad cannot change between its steps).
  uint64_t FirstStep = 0;
};
bool OpenProgress(const std::string& Path);
void CloseProgress();
bool ProgressOn();
void WriteProgress(const TProgress& Progress);
