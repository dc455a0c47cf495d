// Every class name the game asks the creation table for, read from the
// sources (creation calls, the event table's spawns, and the name tables
// they index), must be registered by some class of the game. The list below
// holds the names whose classes have not been written yet: it only shrinks,
// and the test fails both on a missing name not in the list and on a listed
// name that is registered now (take it out of the list).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/ObjectFactory.h"

namespace {

const std::set<std::string> kNotYetBuilt = {};

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Class names a source file asks the creation table for.
void CollectRequestedNames(const std::string& text, std::set<std::string>& names) {
  // SpawnObject(world, "TName" ...), CreateObject(...), and the script
  // commands' Spawn(w, "TName" ...).
  static const std::regex call(R"re(\b(?:SpawnObject|CreateObject|Spawn)\s*\(\s*[^,;()]+(?:\([^()]*\))?\s*,\s*"(T\w+)")re");
  // The same with a choice of two names: Spawn(w, c ? "TA" : "TB", ...).
  static const std::regex choice(
      R"re(\b(?:SpawnObject|CreateObject|Spawn)\s*\(\s*[^,;()]+,\s*[^,;"]*\?\s*"(T\w+)"\s*:\s*"(T\w+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), choice); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
    names.insert((*it)[2]);
  }
  // The event table's spawns: spawn = {"TName", {...}}.
  static const std::regex spawn(R"re(spawn\s*=\s*\{\s*"(T\w+)")re");
  // Name tables that creation calls index: static const char* const kX[] = {"TA", ...};
  static const std::regex table(R"re(const\s+char\s*\*\s*const\s+k\w+\s*\[\s*\w*\s*\]\s*=\s*\{([^}]*)\})re");
  static const std::regex literal(R"re("(T\w+)")re");
  for (const std::regex* r : {&call, &spawn})
    for (auto it = std::sregex_iterator(text.begin(), text.end(), *r); it != std::sregex_iterator(); ++it)
      names.insert((*it)[1]);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), table); it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[1];
    for (auto l = std::sregex_iterator(body.begin(), body.end(), literal); l != std::sregex_iterator(); ++l)
      names.insert((*l)[1]);
  }
}

TEST(ObjectRegistry, EveryClassTheGameAsksForIsRegistered) {
  const char* src = std::getenv("VL_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  namespace fs = std::filesystem;
  std::set<std::string> requested;
  for (const char* dir : {"core", "core/screens", "effects", "actors", "actors/enemies", "bosses"}) {
    fs::path d = fs::path(src) / dir;
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().extension() == ".cpp" || e.path().extension() == ".h")
        CollectRequestedNames(ReadFile(e.path()), requested);
  }
  // The scan must see the world, the scripts and the event table.
  for (const char* known : {"TJiki", "TZ01Gene", "TStage2Boss1", "TZako05", "TDemoManager", "TGlassCubeMaker", "TStage3StartingDemo"})
    EXPECT_TRUE(requested.count(known)) << known << " not found by the source scan";

  std::string missing, stale;
  for (const std::string& n : requested)
    if (!IsObjectClassRegistered(n) && !kNotYetBuilt.count(n)) missing += " " + n;
  for (const std::string& n : kNotYetBuilt)
    if (IsObjectClassRegistered(n)) stale += " " + n;
  EXPECT_EQ(missing, "") << "asked for by the game but registered by no class";
  EXPECT_EQ(stale, "") << "registered now: remove from kNotYetBuilt";
  std::string waiting;
  for (const std::string& n : kNotYetBuilt)
    if (requested.count(n)) waiting += " " + n;
  std::printf("classes not written yet:%s\n", waiting.empty() ? " none" : waiting.c_str());
}

TEST(ObjectRegistry, SourceScanFindsEveryFormOfRequest) {
  std::set<std::string> names;
  CollectRequestedNames(R"(
    SpawnObject(*this, "TOne", {1});
    Player = SpawnObject(*World, WeaponType != 0 ? "TTwoA" : "TTwoB", {320, 240});
    CreateObject(World, "TThree");
    Spawn(w, "TFour", {x});
    case 1: spawn = {"TFive", {a, b}}; return true;
    static const char* const kList[3] = {"TSix", "TSeven", nullptr};
  )",
                        names);
  EXPECT_EQ(names, (std::set<std::string>{"TOne", "TTwoA", "TTwoB", "TThree", "TFour", "TFive", "TSix", "TSeven"}));
}

}  // namespace
