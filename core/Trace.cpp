#include "core/Trace.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace {

struct TTrace {
  std::FILE* File = nullptr;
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
