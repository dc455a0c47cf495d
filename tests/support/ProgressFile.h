// The progress file the program rewrites after every stepping pass of its
// main loop (VARNOLITH_PROGRESS): reading it, and telling a half-written
// record from a whole one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vltest {

// One record of the program's progress file.
struct Progress {
  uint64_t Passes = 0, Steps = 0, Draws = 0;
  int AxisX = 0, AxisY = 0;  // the pad's direction as the last step read it
  uint32_t Buttons = 0;      // bit i: pad button i
  uint64_t Since = 0;        // the first step that read the pad so
};

// Parses the progress line ("passes P steps S draws D pad X Y B since N", twice,
// " | " between): false when it is missing or half-written (the two halves
// differ).
inline bool ParseProgress(const std::string& line, Progress* out) {
  const size_t bar = line.find(" | ");
  if (bar == std::string::npos) return false;
  std::string second = line.substr(bar + 3);
  while (!second.empty() && (second.back() == '\n' || second.back() == '\r')) second.pop_back();
  const std::string first = line.substr(0, bar);
  if (first != second) return false;
  Progress p;
  unsigned long long passes = 0, steps = 0, draws = 0, since = 0;
  int x = 0, y = 0;
  unsigned buttons = 0;
  if (std::sscanf(first.c_str(), "passes %llu steps %llu draws %llu pad %d %d %x since %llu", &passes, &steps, &draws,
                  &x, &y, &buttons, &since) != 7)
    return false;
  p.Since = since;
  p.Passes = passes;
  p.Steps = steps;
  p.Draws = draws;
  p.AxisX = x;
  p.AxisY = y;
  p.Buttons = buttons;
  *out = p;
  return true;
}

// Reads the progress file; a record with no pass yet when there is none.
inline Progress ReadProgress(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    Progress p;
    if (ParseProgress(line, &p)) return p;
  }
  return {};
}

}  // namespace vltest
