/*
 * Keeps one table of creatable object classes by name, built on first use, and makes objects from
 * it. CreateObject looks the name up, rejects missing or empty entries and argument lists that do
 * not fit the registered signature, then runs the class's constructor; SpawnObject also adds the
 * result to the world. Registering a name again replaces its entry. Every problem goes through
 * WriteLogOnce, so each distinct line is logged only once until ResetObjectFactoryLog.
 */
#include "core/ObjectFactory.h"

#include "core/Trace.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/GameObject.h"
#include "core/Main.h"

namespace {

// Classes is keyed with a transparent comparator so string_view names are looked up without
// building a string; Reported holds every line already logged.
struct TFactoryState {
  std::map<std::string, TObjectClass, std::less<>> Classes;
  std::set<std::string, std::less<>> Reported;
  std::function<void(const std::string&)> Log;
};

// A function-local static is built on first call, so registrations made from static initializers
// in other files still find the table constructed.
TFactoryState& State() {
  static TFactoryState s;
  return s;
}

void WriteLogOnce(const std::string& line) {
  auto& s = State();
  // insert returns false in second for a line already present, so a repeated message stops here;
  // without a sink the line goes to stderr.
  if (!s.Reported.insert(line).second) return;
  if (s.Log) s.Log(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

// Plural(1, "argument") gives "1 argument", Plural(3, "argument") gives "3 arguments".
std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

const char* ArgKindName(TArgKind Kind) {
  switch (Kind) {
    case TArgKind::Number: return "number";
    case TArgKind::Object: return "object";
    case TArgKind::Joint: return "joint";
  }
  return "?";
}

TObjectArgs TObjectArgs::FromNumbers(const std::vector<double>& Numbers) {
  TObjectArgs a;
  a.Values.reserve(Numbers.size());
  for (double v : Numbers) a.Values.emplace_back(v);
  return a;
}

double TObjectArgs::Number(size_t i) const {
  if (i >= Values.size() || Values[i].Kind != TArgKind::Number) return 0;
  return Values[i].Number;
}

int32_t TObjectArgs::Int(size_t i) const {
  const double v = Number(i);
  // Only NaN compares unequal to itself. Past that, 3e9 saturates to 2147483647 and -2.7 truncates
  // towards zero to -2.
  if (!(v == v)) return 0;  // NaN
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int32_t(v);
}

TOBJ* TObjectArgs::Object(size_t i) const {
  return i < Values.size() && Values[i].Kind == TArgKind::Object ? Values[i].Object : nullptr;
}

TJoint* TObjectArgs::Joint(size_t i) const {
  return i < Values.size() && Values[i].Kind == TArgKind::Joint ? Values[i].Joint : nullptr;
}

std::vector<double> TObjectArgs::Numbers() const {
  std::vector<double> v;
  v.reserve(Values.size());
  for (size_t i = 0; i < Values.size(); ++i) v.push_back(Number(i));
  return v;
}

std::string TObjectSignature::Describe() const {
  if (Variadic) return "(any)";
  std::string d = "(";
  for (size_t i = 0; i < Kinds.size(); ++i) {
    if (i) d += ", ";
    // The bracket opens before the first optional kind: Kinds {number, number, object} with
    // Required 1 gives "(number, [number, object])".
    if (i == Required) d += "[";
    d += ArgKindName(Kinds[i]);
  }
  if (Required < Kinds.size()) d += "]";
  return d + ")";
}

std::string TObjectSignature::Mismatch(const TObjectArgs& Args) const {
  if (Variadic) return {};
  const size_t n = Args.Count();
  // The count is checked before the kinds: with Required 1 of 3 kinds, 4 arguments give "needs 1
  // to 3 arguments (number, [number, object]), got 4".
  if (n < Required || n > Kinds.size()) {
    std::string want = Required == Kinds.size() ? Plural(Kinds.size(), "argument")
                                                : std::to_string(Required) + " to " + Plural(Kinds.size(), "argument");
    return "needs " + want + " " + Describe() + ", got " + std::to_string(n);
  }
  // Only the first wrong kind is reported, numbered from 1.
  for (size_t i = 0; i < n; ++i)
    if (Args.Values[i].Kind != Kinds[i])
      return "argument " + std::to_string(i + 1) + " should be " + (Kinds[i] == TArgKind::Object ? "an " : "a ") +
             ArgKindName(Kinds[i]) + ", got " + (Args.Values[i].Kind == TArgKind::Object ? "an " : "a ") +
             ArgKindName(Args.Values[i].Kind);
  return {};
}

TCallSite::TCallSite(TSourceLine Where) {
  std::string_view file = Where.File ? Where.File : "";
  // Shorten to the project-relative path for the log.
  for (const char* top : {"/core/", "/effects/", "/actors/", "/bosses/", "/engine/", "/tests/", "/bench/", "/tools/"}) {
    // The first entry of the list that occurs wins, and rfind takes its last occurrence:
    // "/src/game/core/Main.cpp" becomes "core/Main.cpp" before ":line" is added.
    size_t p = file.rfind(top);
    if (p != std::string_view::npos) {
      file = file.substr(p + 1);
      break;
    }
  }
  Text = std::string(file) + ":" + std::to_string(Where.Line);
}

bool RegisterObjectClass(std::string_view Name, TObjectClass Class) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  // An existing name keeps its key and only its class is overwritten.
  if (it != s.Classes.end()) it->second = std::move(Class);
  else s.Classes.emplace(std::string(Name), std::move(Class));
  return true;
}

bool RegisterObjectClass(std::string_view Name, TObjectSignature Signature, TObjectConstructor Constructor) {
  return RegisterObjectClass(Name, TObjectClass{std::move(Signature), std::move(Constructor)});
}

void UnregisterObjectClass(std::string_view Name) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  if (it != s.Classes.end()) s.Classes.erase(it);
}

bool IsObjectClassRegistered(std::string_view Name) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  // An entry with an empty constructor counts as unregistered here, in RegisteredObjectClasses and
  // in CreateObject.
  return it != s.Classes.end() && bool(it->second);
}

TObjectClass FindObjectClass(std::string_view Name) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  return it == s.Classes.end() ? TObjectClass{} : it->second;
}

std::vector<std::string> RegisteredObjectClasses() {
  std::vector<std::string> names;
  // The map is ordered by name, so the list comes out sorted.
  for (auto& [n, c] : State().Classes)
    if (c) names.push_back(n);
  return names;
}

TOBJ* CreateObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args, TCallSite Where) {
  auto& s = State();
  auto it = s.Classes.find(Name);
  if (it == s.Classes.end() || !it->second) {
    WriteLogOnce("object class " + std::string(Name) + " is not available; not created");
    return nullptr;
  }
  std::string why = it->second.Signature.Mismatch(Args);
  if (!why.empty()) {
    WriteLogOnce("object class " + std::string(Name) + " called from " + Where.Text + ": " + why + "; not created");
    return nullptr;
  }
  // The new object is not in the world yet; the caller adds it.
  return it->second.Construct(World, Args);
}

TOBJ* SpawnObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args, TCallSite Where) {
  TOBJ* obj = CreateObject(World, Name, Args, std::move(Where));
  if (obj) {
    // Only a created object is added, so a rejected call leaves the world as it was.
    World.Add(obj);
    if (TraceOn()) TraceMade(Name);
  }
  return obj;
}

void ReportObjectFactoryProblem(const std::string& Line) { WriteLogOnce(Line); }

void SetObjectFactoryLog(std::function<void(const std::string&)> Sink) { State().Log = std::move(Sink); }

void ResetObjectFactoryLog() { State().Reported.clear(); }
