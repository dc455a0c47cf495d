#include "core/ObjectFactory.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/GameObject.h"
#include "core/Main.h"

namespace {

struct TFactoryState {
  std::map<std::string, TObjectConstructor, std::less<>> Classes;
  std::set<std::string, std::less<>> Reported;
  std::function<void(const std::string&)> Log;
};

TFactoryState& State() {
  static TFactoryState s;
  return s;
}

void WriteLog(const std::string& line) {
  auto& s = State();
  if (s.Log) s.Log(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int32_t TObjectArgs::Int(size_t i) const {
  if (i >= Values.size()) return 0;
  const double v = Values[i];
  if (!(v == v)) return 0;  // NaN
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int32_t(v);
}

float TObjectArgs::Float(size_t i) const { return i < Values.size() ? float(Values[i]) : 0.0f; }

bool RegisterObjectClass(std::string_view Name, TObjectConstructor Constructor) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  if (it != s.Classes.end()) it->second = std::move(Constructor);
  else s.Classes.emplace(std::string(Name), std::move(Constructor));
  return true;
}

void UnregisterObjectClass(std::string_view Name) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  if (it != s.Classes.end()) s.Classes.erase(it);
}

bool IsObjectClassRegistered(std::string_view Name) {
  auto& s = State();
  return s.Classes.find(Name) != s.Classes.end();
}

TObjectConstructor FindObjectClass(std::string_view Name) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  return it == s.Classes.end() ? TObjectConstructor{} : it->second;
}

std::vector<std::string> RegisteredObjectClasses() {
  std::vector<std::string> names;
  for (auto& [n, c] : State().Classes) names.push_back(n);
  return names;
}

TOBJ* CreateObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  if (it == s.Classes.end() || !it->second) {
    if (s.Reported.find(Name) == s.Reported.end()) {
      s.Reported.emplace(std::string(Name));
      WriteLog("object class " + std::string(Name) + " is not available; not created");
    }
    return nullptr;
  }
  return it->second(World, Args);
}

TOBJ* SpawnObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args) {
  TOBJ* obj = CreateObject(World, Name, Args);
  if (obj) World.Add(obj);
  return obj;
}

void SetObjectFactoryLog(std::function<void(const std::string&)> Sink) { State().Log = std::move(Sink); }

void ResetObjectFactoryLog() { State().Reported.clear(); }
