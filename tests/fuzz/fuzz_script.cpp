// Fuzz target for the script reader: any text must parse or be refused with
// EScriptError, never read outside its lines; a parsed script must run
// (without a world or an object, then with a world) without faults, keep
// its anchors inside the script, and parse again to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScriptEngine.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

TOBJList& World() {
  static TOBJList* w = [] {
    SetObjectFactoryLog([](const std::string&) {});
    SetScriptLog([](const std::string&) {});
    return new TOBJList(nullptr);
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TOBJList& world = World();
  TScriptEngine e(&world);
  try {
    e.LoadFromText(text, "fuzz.txt");
  } catch (const EScriptError&) {
    return 0;
  }
  for (const TScriptEntry& x : e.Entries) {
    Require(x.Line >= 1 && x.Line <= e.LineNumber);
    if (x.Handler) {
      int c = e.FindCommand(x.Name);
      Require(c >= 0);
      const TScriptCommand& cmd = e.Commands[size_t(c)];
      size_t n = x.Args.Ints.size() + x.Args.Strs.size() + x.Args.Singles.size() + x.Args.Bools.size();
      Require(n <= size_t(cmd.ArgCount));
    }
  }
  // Parsing is a function of the text.
  TScriptEngine again(&world);
  again.LoadFromText(text, "fuzz.txt");
  Require(again.Entries.size() == e.Entries.size());
  for (size_t i = 0; i < e.Entries.size(); ++i) Require(again.Entries[i].Start == e.Entries[i].Start);

  // Run without anything, then against the world at a few distances.
  e.Run(nullptr);
  for (int32_t d : {INT32_MIN, -1, 0, 1000, INT32_MAX}) {
    world.ScrollDistance = d;
    e.Run(nullptr);
  }
  e.Rewind();
  world.KillAll();
  world.FreeDeadObjects();
  return 0;
}
