// Timed command scripts: the text members of "./Data/script.BIN" that drive
// episodes 2 to 5, the tutorial, the night-vision overlay and the scripted
// cut scenes.
//
// One command per line, comma-separated fields read with GetCSVField (blanks
// dropped, "\" takes the next character literally, every field followed by
// a comma). A line starting with "//" is a comment; a line of nothing but
// blanks is skipped as well. Every other line is an entry:
//
//   field 0  anchor: 0 absolute; n > 0 relative to the start of the entry n
//            entries above; n < 0 before the start of the entry |n| below
//   field 1  start time
//   field 2  duration
//   field 3  command name, matched exactly (case included)
//   field 4  time base: 0 the object's age in steps, 1 the world's scroll
//            distance, anything else the clock of the entry before it
//   field 5… arguments, converted by the command's signature
//
// Entries are counted without comments. A number that does not convert, an
// anchor that leaves the script, or a missing script member stops the load
// with EScriptError naming the member and the line. A command that is not in
// the table keeps its entry (it counts for anchors) but never runs; it is
// reported at load with its line.
//
// An entry runs in every call from the first clock value >= Start until the
// clock reaches Start + Duration (that call included).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TOBJ;
class TOBJList;

// The archive of the scripts and the members the main form adds, in order;
// a script's index in this list is how the game names it.
inline constexpr const char* ScriptArchiveName = "./Data/script.BIN";
inline constexpr int ScriptCount = 8;
extern const char* const ScriptMembers[ScriptCount];
inline constexpr int ScriptKeyboard = 0;     // the tutorial, run with itself as object
inline constexpr int ScriptStage2 = 1;       // episode 2, no object
inline constexpr int ScriptNightVision = 2;  // the night-vision overlay, with itself
inline constexpr int ScriptStage3 = 3;
inline constexpr int ScriptStage4 = 4;
inline constexpr int ScriptStage5 = 5;
inline constexpr int ScriptStage2Demo = 6;   // the episode-2 cut scene, with its manager
inline constexpr int ScriptStage5Demo = 7;   // the ending cut scene, with its manager

enum class TScriptArgType : uint8_t { None, Int, Str, Single, Bool };

// The converted arguments of an entry, in signature order per type.
struct TScriptArgs {
  std::vector<int32_t> Ints;
  std::vector<std::string> Strs;
  std::vector<float> Singles;
  std::vector<bool> Bools;

  // Argument i of its kind; 0, empty or false when the entry has fewer.
  int32_t Int(size_t i) const { return i < Ints.size() ? Ints[i] : 0; }
  float Single(size_t i) const { return i < Singles.size() ? Singles[i] : 0.0f; }
  bool Bool(size_t i) const { return i < Bools.size() && Bools[i]; }
  std::string Str(size_t i) const { return i < Strs.size() ? Strs[i] : std::string(); }
};

// A handler acts on the world, on the script's object (null for the stage
// scripts) or on the object's parts.
using TScriptHandler = std::function<void(TOBJList* World, TOBJ* Obj, const TScriptArgs& Args)>;

struct TScriptCommand {
  TScriptHandler Handler;
  std::string Name;
  int32_t ArgCount = 0;
  std::string Signature;  // as registered, blanks included
  std::vector<TScriptArgType> Types;  // field k of the signature, for k < ArgCount
};

struct TScriptEntry {
  TScriptHandler Handler;  // empty: the command is not in the table
  int32_t Start = 0;
  int32_t Anchor = 0;
  int32_t Duration = 0;
  int32_t TimeBase = 0;
  bool Done = false;
  TScriptArgs Args;
  // Where it came from (for messages).
  std::string Name;
  int32_t Line = 0;  // 1-based line of the member
};

class EScriptError : public std::runtime_error {
 public:
  // Member and Line may be empty / 0 when they do not apply.
  EScriptError(const std::string& Member, int Line, const std::string& What);
  const std::string& Member() const { return member_; }
  int Line() const { return line_; }

 private:
  std::string member_;
  int line_;
};

class TScriptEngine {
 public:
  // Registers the command table (ScriptCommands.cpp) in its order.
  explicit TScriptEngine(TOBJList* World);
  TScriptEngine(const TScriptEngine&) = delete;
  TScriptEngine& operator=(const TScriptEngine&) = delete;

  // Appends a command; the signature is a comma-separated list of "int",
  // "str", "single", "bool" (blanks allowed; other words take nothing).
  void AddCommand(std::string Name, int32_t ArgCount, std::string Signature, TScriptHandler Handler);
  // Index of the first command of that exact name, -1 for none.
  int FindCommand(std::string_view Name) const;

  // Parses a whole member: every line, then the anchors. Replaces the
  // entries. Throws EScriptError.
  void LoadFromText(std::string_view Text, const std::string& Member);
  // One line (comments and blank lines add nothing). Throws EScriptError.
  void ParseLine(std::string_view Line);
  // Converts the arguments of command CommandIndex from Line into Entry.
  void ParseArguments(int CommandIndex, std::string_view Line, TScriptEntry& Entry);
  // Resolves the relative starts after the last line. Throws EScriptError
  // for an anchor outside the script.
  void ResolveRelativeStarts();

  // One pass over the entries with the object (null: entries counting the
  // object's age are skipped).
  void Run(TOBJ* Obj);
  // Every entry runs again from its start.
  void Rewind();

  TOBJList* Owner;
  std::vector<TScriptEntry> Entries;
  std::vector<TScriptCommand> Commands;
  // The member being parsed and its line counter (ParseLine counts lines).
  std::string Member;
  int32_t LineNumber = 0;
  // Lines that name no command: "<member> line <n>: unknown command '<name>'".
  std::vector<std::string> Warnings;
};

class TScriptManager {
 public:
  explicit TScriptManager(TOBJList* World);
  ~TScriptManager();
  TScriptManager(const TScriptManager&) = delete;
  TScriptManager& operator=(const TScriptManager&) = delete;

  void AddScript(const std::string& Member);
  // Frees the engines, then parses every added member of the archive, in
  // order. On any failure no engine is left and the error is thrown as
  // EScriptError with a plain description (missing or damaged archive,
  // missing member, bad line).
  void LoadAll(const std::string& ArchiveName = ScriptArchiveName);
  // Runs script Index with the object (null for the stage scripts). An index
  // without a loaded script does nothing.
  void Run(int Index, TOBJ* Obj);
  void Rewind(int Index);
  // The engine of a script, null when there is none.
  TScriptEngine* Engine(int Index) const;

  TOBJList* Owner;
  std::vector<std::unique_ptr<TScriptEngine>> Engines;
  std::vector<std::string> FileNames;
};

// The main form's script manager (null before start-up made it); objects
// that run their own script (tutorial, night vision, cut scenes) reach it
// here.
extern TScriptManager* GameScriptManager;

// Fills the world's RunScript hook: the stage step runs script Index of
// GameScriptManager without an object.
void InstallScriptHooks();

// Where the engine's log lines go (unknown commands, commands that found no
// object of their kind); stderr by default.
// Setting a sink also forgets which once-only lines were written.
void SetScriptLog(std::function<void(const std::string&)> Sink);
void ScriptLog(const std::string& Line);
// Writes the line only the first time for this key.
void ScriptLogOnce(std::string_view Key, const std::string& Line);

// Conversions of argument texts, as the engine does them; false when the
// text is not a valid value.
// Integers: optional sign and decimal digits, or "$" / "0x" and up to 8 hex
// digits, within the 32-bit range.
bool ScriptTextToInt(std::string_view Text, int32_t& Value);
// Reals: optional sign, digits with "." as the decimal separator, optional
// exponent; finite and within the range of a Single.
bool ScriptTextToSingle(std::string_view Text, float& Value);
// Booleans: a real number (non-zero is true) or "true" / "false" in any case.
bool ScriptTextToBool(std::string_view Text, bool& Value);
