// The creation table: game object classes by name.
//
// The world, the stage scripts, the episode-1 event table and other objects
// create objects of classes that live in other parts of the game (ships,
// enemies, spawners, screens, HUD items, effects) by their class name, so
// that a class plugs in by registering itself and nobody else changes:
//
//   // in the class's own .cpp
//   static const bool kRegistered = RegisterObjectClass(
//       "TZ01Gene", [](TOBJList& World, const TObjectArgs& A) -> TOBJ* {
//         return new TZ01Gene(&World, A.Int(0), A.Int(1), A.Int(2), A.Bool(3));
//       });
//
// The arguments are those of the class's constructor after the owner, in
// order; numbers, flags and scales all travel as numbers (flags 0 or 1), an
// object argument (a gauge's target) in Target, a text in Text.
//
// Asking for a name nobody registered creates nothing: the caller gets null
// and one log line names the class (once per name).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TOBJ;
class TOBJList;

struct TObjectArgs {
  TObjectArgs() = default;
  TObjectArgs(std::initializer_list<double> Numbers) : Values(Numbers) {}

  // Argument i as an integer (rounded towards zero; 0 when absent).
  int32_t Int(size_t i) const;
  float Float(size_t i) const;
  bool Bool(size_t i) const { return Int(i) != 0; }
  size_t Count() const { return Values.size(); }

  std::vector<double> Values;
  TOBJ* Target = nullptr;  // an object argument (e.g. the target of a gauge)
  std::string Text;        // a text argument
};

using TObjectConstructor = std::function<TOBJ*(TOBJList& World, const TObjectArgs& Args)>;

// Registers (or replaces) a class. Returns true, for use in a static
// initializer.
bool RegisterObjectClass(std::string_view Name, TObjectConstructor Constructor);
// Removes a registration (tests).
void UnregisterObjectClass(std::string_view Name);
bool IsObjectClassRegistered(std::string_view Name);
// The constructor registered for a name (empty when none).
TObjectConstructor FindObjectClass(std::string_view Name);
// Every registered name, sorted.
std::vector<std::string> RegisteredObjectClasses();

// A new object of the class, not yet in the world; null (and a log line the
// first time for that name) when the class is not registered.
TOBJ* CreateObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args = {});
// CreateObject, then the object is added to the world. Returns it (or null).
TOBJ* SpawnObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args = {});

// Where the factory's log lines go (stderr by default; tests capture them).
void SetObjectFactoryLog(std::function<void(const std::string&)> Sink);
// Forgets which missing names were already reported.
void ResetObjectFactoryLog();
