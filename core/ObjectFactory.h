// The creation table: game object classes by name, with typed arguments.
//
// The world, the stage scripts, the episode-1 event table and other objects
// create objects of classes that live in other parts of the game (ships,
// enemies, spawners, screens, HUD items, effects) by their class name, so
// that a class plugs in by registering itself and nobody else changes.
//
// A class registers the parameter list of its constructor (after the owner):
//
//   // in the class's own .cpp, for TZ01Gene(TOBJList* Owner, int32_t X,
//   //                                        int32_t Y, int32_t Pattern, bool Commander)
//   static const bool kRegistered =
//       RegisterObjectClass<TZ01Gene, int32_t, int32_t, int32_t, bool>("TZ01Gene");
//
// Parameter types may be integral (the number truncated towards zero,
// saturating), float or double, bool (non-zero), `TOBJ*` (an object) or
// `TJoint*` (a joint). A constructor with trailing defaults or conversions
// of its own registers a signature and a constructor function:
//
//   RegisterObjectClass("TX", TObjectSignature{{TArgKind::Number, TArgKind::Object}, 1},
//                       [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
//                         return new TX(&W, A.Int(0), A.Count() > 1 ? A.Object(1) : nullptr);
//                       });
//
// Callers pass numbers, objects and joints in order:
//
//   SpawnObject(World, <class name>, {X, Y, Target});
//
// The table checks the count and kind of every argument before the class's
// constructor runs. A call that does not fit creates nothing and logs one
// line naming the class, the call site and the argument; asking for a name
// nobody registered creates nothing and logs the name (each message once).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TOBJ;
class TOBJList;
class TJoint;

enum class TArgKind : uint8_t { Number, Object, Joint };

// Name of a kind for messages ("number", "object", "joint").
const char* ArgKindName(TArgKind Kind);

// One argument of a creation call.
struct TObjectArg {
  template <class N>
    requires std::is_arithmetic_v<N>
  TObjectArg(N Value) : Kind(TArgKind::Number), Number(double(Value)) {}
  TObjectArg(TOBJ* Value) : Kind(TArgKind::Object), Object(Value) {}
  TObjectArg(TJoint* Value) : Kind(TArgKind::Joint), Joint(Value) {}

  TArgKind Kind = TArgKind::Number;
  double Number = 0;
  TOBJ* Object = nullptr;
  TJoint* Joint = nullptr;
};

struct TObjectArgs {
  TObjectArgs() = default;
  TObjectArgs(std::initializer_list<TObjectArg> List) : Values(List) {}
  explicit TObjectArgs(std::vector<TObjectArg> List) : Values(std::move(List)) {}
  // Numbers only (the script commands and the event table pass these).
  static TObjectArgs FromNumbers(const std::vector<double>& Numbers);

  size_t Count() const { return Values.size(); }
  // Kind of argument i (Number when absent).
  TArgKind Kind(size_t i) const { return i < Values.size() ? Values[i].Kind : TArgKind::Number; }
  // Argument i as a number: an integer rounded towards zero and saturated
  // (NaN gives 0), a float, a double, a flag; 0 when absent or not a number.
  int32_t Int(size_t i) const;
  float Float(size_t i) const { return float(Number(i)); }
  double Number(size_t i) const;
  bool Bool(size_t i) const { return Number(i) != 0; }
  // Argument i as an object or a joint; null when absent or of another kind.
  TOBJ* Object(size_t i) const;
  TJoint* Joint(size_t i) const;
  // Every argument as a number (objects and joints read as 0); for records.
  std::vector<double> Numbers() const;

  std::vector<TObjectArg> Values;
};

// The parameter list a class accepts: the kinds in order, of which the first
// Required must be present (the rest have defaults in the constructor).
// Variadic accepts any count and kind (test doubles that record calls).
struct TObjectSignature {
  TObjectSignature() = default;
  TObjectSignature(std::initializer_list<TArgKind> ParamKinds) : Kinds(ParamKinds), Required(Kinds.size()) {}
  TObjectSignature(std::initializer_list<TArgKind> ParamKinds, size_t RequiredCount)
      : Kinds(ParamKinds), Required(RequiredCount) {}
  TObjectSignature(std::vector<TArgKind> ParamKinds, size_t RequiredCount)
      : Kinds(std::move(ParamKinds)), Required(RequiredCount) {}
  static TObjectSignature Any() {
    TObjectSignature s;
    s.Variadic = true;
    return s;
  }
  // Empty when the arguments fit; else why not, in words.
  std::string Mismatch(const TObjectArgs& Args) const;
  // "(number, number, object)".
  std::string Describe() const;

  std::vector<TArgKind> Kinds;
  size_t Required = 0;
  bool Variadic = false;
};

using TObjectConstructor = std::function<TOBJ*(TOBJList& World, const TObjectArgs& Args)>;

struct TObjectClass {
  TObjectSignature Signature;
  TObjectConstructor Construct;
  explicit operator bool() const { return bool(Construct); }
};

// Where a creation call comes from: the caller's source line by default, or
// a description (a script command, an event of the stage table).
// The caller's file and line: as a default argument, Current() takes the
// place of the call. (Clang 14 with the GNU library, which the sanitizer and
// fuzz builds use, has no std::source_location.)
struct TSourceLine {
  const char* File = "";
  int Line = 0;
  static constexpr TSourceLine Current(const char* File = __builtin_FILE(), int Line = __builtin_LINE()) {
    return {File, Line};
  }
};
struct TCallSite {
  TCallSite(TSourceLine Where = TSourceLine::Current());
  TCallSite(const char* Description) : Text(Description) {}
  TCallSite(std::string Description) : Text(std::move(Description)) {}
  std::string Text;
};

// Registers (or replaces) a class. Returns true, for use in a static
// initializer.
bool RegisterObjectClass(std::string_view Name, TObjectSignature Signature, TObjectConstructor Constructor);
bool RegisterObjectClass(std::string_view Name, TObjectClass Class);

namespace object_factory_detail {
template <class P>
constexpr TArgKind KindOf() {
  if constexpr (std::is_same_v<P, TOBJ*>) return TArgKind::Object;
  else if constexpr (std::is_same_v<P, TJoint*>) return TArgKind::Joint;
  else {
    static_assert(std::is_arithmetic_v<P>, "creation parameters are numbers, TOBJ* or TJoint*");
    return TArgKind::Number;
  }
}
template <class P>
P Convert(const TObjectArgs& A, size_t i) {
  if constexpr (std::is_same_v<P, TOBJ*>) return A.Object(i);
  else if constexpr (std::is_same_v<P, TJoint*>) return A.Joint(i);
  else if constexpr (std::is_same_v<P, bool>) return A.Bool(i);
  else if constexpr (std::is_floating_point_v<P>) return P(A.Number(i));
  else return P(A.Int(i));
}
template <class T, class... P, size_t... I>
TOBJ* Construct(TOBJList& W, const TObjectArgs& A, std::index_sequence<I...>) {
  return new T(&W, Convert<P>(A, I)...);
}
}  // namespace object_factory_detail

// Registers T, made as new T(&World, P...) from arguments of those kinds.
template <class T, class... P>
bool RegisterObjectClass(std::string_view Name) {
  using namespace object_factory_detail;
  return RegisterObjectClass(Name, TObjectSignature{KindOf<P>()...},
                             [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
                               return Construct<T, P...>(W, A, std::index_sequence_for<P...>{});
                             });
}

// Removes a registration (tests).
void UnregisterObjectClass(std::string_view Name);
bool IsObjectClassRegistered(std::string_view Name);
// The class registered under a name (empty when none).
TObjectClass FindObjectClass(std::string_view Name);
// Every registered name, sorted.
std::vector<std::string> RegisteredObjectClasses();

// A new object of the class, not yet in the world; null (and a log line) when
// the class is not registered or the arguments do not fit its signature.
TOBJ* CreateObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args = {}, TCallSite Where = {});
// CreateObject, then the object is added to the world. Returns it (or null).
TOBJ* SpawnObject(TOBJList& World, std::string_view Name, const TObjectArgs& Args = {}, TCallSite Where = {});

// Writes one line to the factory's log (each line once): for constructor
// functions that decline to make their object because the data it needs fall
// short (they return null after it).
void ReportObjectFactoryProblem(const std::string& Line);

// Where the factory's log lines go (stderr by default; tests capture them).
void SetObjectFactoryLog(std::function<void(const std::string&)> Sink);
// Forgets which messages were already written.
void ResetObjectFactoryLog();
