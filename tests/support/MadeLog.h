// A creation call as the recording stand-ins write it, "Name(a,b,...)",
// read back into its class name and numbers, with the step that made it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace vltest {

struct TMade {
  std::string Name;
  std::vector<double> Args;
  int Step = 0;
};

inline TMade ParseMade(const std::string& Event, int Step) {
  TMade m;
  m.Step = Step;
  const size_t open = Event.find('(');
  m.Name = Event.substr(0, open);
  if (open == std::string::npos) return m;
  const std::string rest = Event.substr(open + 1, Event.size() - open - 2);
  size_t at = 0;
  while (at < rest.size()) {
    const size_t comma = rest.find(',', at);
    m.Args.push_back(std::strtod(rest.substr(at, comma - at).c_str(), nullptr));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return m;
}

}  // namespace vltest
