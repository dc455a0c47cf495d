/*
 * Keeps two independent diagnostic outputs in function-local statics: a trace file that gets
 * appended, flushed lines and remembers which classes it has already reported since the last
 * scene, and a progress file whose single line is rewritten in place after each pass. Every writer
 * returns at once when its file is not open, and opening either file first closes the previous
 * one.
 */
#include "core/Trace.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace {

struct TTrace {
  std::FILE* File = nullptr;
  // std::less<> lets count take a string_view without building a string.
  std::set<std::string, std::less<>> Made;
};

TTrace& State() {
  static TTrace t;
  return t;
}

}  // namespace

bool OpenTrace(const std::string& Path) {
  CloseTrace();
  State().File = std::fopen(Path.c_str(), "w");
  return State().File != nullptr;
}

void CloseTrace() {
  TTrace& t = State();
  if (t.File) std::fclose(t.File);
  t.File = nullptr;
  t.Made.clear();
}

bool TraceOn() { return State().File != nullptr; }

void TraceLine(std::string_view Line) {
  TTrace& t = State();
  if (!t.File) return;
  std::fwrite(Line.data(), 1, Line.size(), t.File);
  std::fputc('\n', t.File);
  std::fflush(t.File);
}

void TraceMade(std::string_view ClassName) {
  TTrace& t = State();
  // Only the first report of a class is written; TraceScene and CloseTrace empty the set, so the
  // class counts as new again.
  if (!t.File || t.Made.count(ClassName)) return;
  t.Made.emplace(ClassName);
  TraceLine("made " + std::string(ClassName));
}

void TraceScene(int Scene) {
  TTrace& t = State();
  if (!t.File) return;
  t.Made.clear();
  TraceLine("scene " + std::to_string(Scene));
}

namespace {

std::FILE*& ProgressFile() {
  static std::FILE* f = nullptr;
  return f;
}

// The pad of the last record and the first step that read it so.
struct TPadSince {
  int AxisX = 0, AxisY = 0;
  uint32_t Buttons = 0;
  uint64_t Since = 0;
  bool Any = false;
};
TPadSince& PadSince() {
  static TPadSince s;
  return s;
}

}  // namespace

bool OpenProgress(const std::string& Path) {
  CloseProgress();
  ProgressFile() = std::fopen(Path.c_str(), "w");
  PadSince() = TPadSince{};
  return ProgressFile() != nullptr;
}

void CloseProgress() {
  if (ProgressFile()) std::fclose(ProgressFile());
  ProgressFile() = nullptr;
}

bool ProgressOn() { return ProgressFile() != nullptr; }

void WriteProgress(const TProgress& p) {
  std::FILE* f = ProgressFile();
  if (!f) return;
  // Axes are reduced to their sign, so any magnitude prints as -1, 0 or +1.
  const int x = p.AxisX < 0 ? -1 : p.AxisX > 0 ? 1 : 0, y = p.AxisY < 0 ? -1 : p.AxisY > 0 ? 1 : 0;
  const uint32_t buttons = p.Buttons & 0xFFFF;
  TPadSince& pad = PadSince();
  // Since keeps its value while the pad reads the same: passes starting at steps 40 and 43 with an
  // unchanged pad both report 40.
  if (!pad.Any || pad.AxisX != x || pad.AxisY != y || pad.Buttons != buttons) pad = {x, y, buttons, p.FirstStep, true};
  // Fixed widths: every line is as long as the one before, so writing it
  // over the old one leaves nothing of that behind.
  char half[160];
  const int n = std::snprintf(half, sizeof half,
                              "passes %020llu steps %020llu draws %020llu pad %+d %+d %04x since %020llu",
                              (unsigned long long)p.Passes, (unsigned long long)p.Steps,
                              (unsigned long long)p.Draws, x, y, unsigned(buttons), (unsigned long long)pad.Since);
  // A record that did not fit is dropped rather than written cut short.
  if (n <= 0 || size_t(n) >= sizeof half) return;
  char line[2 * sizeof half + 8];
  const int len = std::snprintf(line, sizeof line, "%s | %s\n", half, half);
  if (len <= 0) return;
  // Rewinding makes each write overwrite the single line.
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(line, 1, size_t(len), f);
  std::fflush(f);
}
