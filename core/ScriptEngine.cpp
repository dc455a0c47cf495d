/*
 * Parses the stage scripts, line-based comma-separated texts, into timed command entries and runs
 * them each frame. A TScriptEngine registers the command table when built; LoadFromText splits the
 * text into lines, ParseLine turns each into an entry with anchor, start, duration, name, time
 * base and typed arguments, and ResolveRelativeStarts then makes each anchored start absolute. Run
 * fires each entry whose clock has reached its start until its duration has passed. TScriptManager
 * loads one engine per script name from an archive and runs them by index, and the text
 * conversions and once-only log are shared with the command handlers.
 */
#include "core/ScriptEngine.h"
#include "core/PersonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ScriptCommands.h"
#include "core/WorldLinks.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/base/Stream.h"
#include "engine/base/ZRArc.h"

const char* const ScriptMembers[ScriptCount] = {"keyboard.txt", "stage2.txt",     "nightvision.txt", "stage3.txt",
                                                "stage4.txt",   "stage5.txt",     "stage2demo.txt",  "stage5demo.txt"};

// Cleared by the manager's destructor when it points at that manager; the run-script hook does
// nothing while it is null.
TScriptManager* GameScriptManager = nullptr;

namespace {

// Function-local statics are built on first use, whatever the order of static initialisation
// across files.
std::function<void(const std::string&)>& LogSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

std::set<std::string, std::less<>>& LoggedOnce() {
  static std::set<std::string, std::less<>> keys;
  return keys;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a character that is not a hex digit, which ScriptTextToInt refuses.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "[+-]digits[.digits][(e|E)[+-]digits]" with at least one digit before the
// exponent; the text after the sign goes to body.
bool SplitReal(std::string_view t, bool& negative, std::string_view& body) {
  // Digits before and after the point count together, so ".5" and "5." pass but "." and "e5" do
  // not; an exponent needs its own digit, so "1e" and "1e+" fail, and any text left over fails the
  // whole field.
  negative = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  size_t start = i, digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  body = t.substr(start);
  return true;
}

// Strips the tabs a script editor may leave around a field (blanks are
// already gone).
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == '\t' || t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}

// An unknown or empty word gives None, for which ParseArguments stores nothing.
TScriptArgType ArgTypeOf(const std::string& word) {
  if (word == "int") return TScriptArgType::Int;
  if (word == "str") return TScriptArgType::Str;
  if (word == "single") return TScriptArgType::Single;
  if (word == "bool") return TScriptArgType::Bool;
  return TScriptArgType::None;
}

// An empty line counts as blank too.
bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Script text in a message: the script's bytes are Shift-JIS, the message UTF-8.
std::string Quote(std::string_view s) {
  std::string q = "'";
  q += GameTextToUtf8(s);
  q += "'";
  return q;
}

}  // namespace

// Clearing the keys lets every once-only message show again on the new sink.
void SetScriptLog(std::function<void(const std::string&)> Sink) {
  LogSink() = std::move(Sink);
  LoggedOnce().clear();
}

// Only the first call with a given key logs; later calls with that key do nothing, whatever their
// line.
void ScriptLogOnce(std::string_view Key, const std::string& Line) {
  if (LoggedOnce().insert(std::string(Key)).second) ScriptLog(Line);
}

// Without a sink the line goes to standard error.
void ScriptLog(const std::string& line) {
  if (LogSink()) LogSink()(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

// Accepts an optional sign, then either one to eight hex digits after "$" or "0x", or decimal
// digits: "0x7F" gives 127, while "+" alone, "$" alone or "12a" is refused.
bool ScriptTextToInt(std::string_view text, int32_t& value) {
  std::string_view t = Trim(text);
  bool negative = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string_view body = t.substr(i);
  if (body.empty()) return false;
  int64_t v = 0;
  if (body[0] == '$' || (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))) {
    std::string_view hex = body.substr(body[0] == '$' ? 1 : 2);
    if (hex.empty() || hex.size() > 8) return false;
    for (char c : hex) {
      int h = HexValue(c);
      if (h < 0) return false;
      v = v * 16 + h;
    }
    // Eight hex digits name the 32-bit pattern ("$FFFFFFFF" is -1).
    int32_t bits = int32_t(uint32_t(v));
    value = negative ? WrapNeg(bits) : bits;
    return true;
  }
  for (char c : body) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    // The cap keeps v from overflowing on long digit runs and still admits "-2147483648";
    // "2147483648" without the minus passes here and is refused below.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

// SplitReal checks the grammar first and from_chars gets only the unsigned body; the sign is
// applied at the end.
bool ScriptTextToSingle(std::string_view text, float& value) {
  std::string_view t = Trim(text);
  bool negative = false;
  std::string_view body;
  if (!SplitReal(t, negative, body)) return false;
  float v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a Single: too large is refused, too small is 0.
    double d = 0;
    auto rd = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
    // "1e-50" overflows the float parse but reads as a double below 1 and becomes 0, while "1e40"
    // reads as a double and is refused; when the double also fails, as for "1e-400", the sign
    // after the exponent letter decides, and SplitReal guarantees a character follows that letter.
    bool tiny = rd.ec == std::errc() ? std::fabs(d) < 1.0 : body.find_first_of("eE") != std::string_view::npos &&
                                                                body[body.find_first_of("eE") + 1] == '-';
    if (!tiny) return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

// Any number is accepted and judged by its mantissa: "0.0e5" is false, "0.01" and "-2" are true;
// other text must be "true" or "false" in any ASCII case.
bool ScriptTextToBool(std::string_view text, bool& value) {
  std::string_view t = Trim(text);
  bool negative = false;
  std::string_view body;
  if (SplitReal(t, negative, body)) {
    // A number is true unless it is zero, whatever its exponent.
    std::string_view mantissa = body.substr(0, body.find_first_of("eE"));
    value = mantissa.find_first_of("123456789") != std::string_view::npos;
    return true;
  }
  std::string lower;
  for (char c : t) lower.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
  if (lower == "true" || lower == "false") {
    value = lower == "true";
    return true;
  }
  return false;
}

EScriptError::EScriptError(const std::string& member, int line, const std::string& what)
    : std::runtime_error((member.empty() ? std::string() : member + (line > 0 ? " line " + std::to_string(line) : "") +
                                                               ": ") +
                         what),
      member_(member),
      line_(line) {}

// ---------------------------------------------------------------------------
// TScriptEngine

TScriptEngine::TScriptEngine(TOBJList* World) : Owner(World) { RegisterScriptCommands(*this); }

// A negative count becomes 0; argument k's type comes from field k of the signature, so Types
// always holds ArgCount entries.
void TScriptEngine::AddCommand(std::string Name, int32_t ArgCount, std::string Signature, TScriptHandler Handler) {
  TScriptCommand c;
  c.Handler = std::move(Handler);
  c.Name = std::move(Name);
  c.ArgCount = ArgCount < 0 ? 0 : ArgCount;
  c.Signature = std::move(Signature);
  for (int32_t k = 0; k < c.ArgCount; ++k) c.Types.push_back(ArgTypeOf(GetCSVField(c.Signature, k)));
  Commands.push_back(std::move(c));
}

// A linear search returning the first command of that name, or -1.
int TScriptEngine::FindCommand(std::string_view Name) const {
  for (size_t i = 0; i < Commands.size(); ++i)
    if (Commands[i].Name == Name) return int(i);
  return -1;
}

// Each call replaces the earlier entries, warnings and line count, so nothing of a previous text
// survives.
void TScriptEngine::LoadFromText(std::string_view Text, const std::string& MemberName) {
  Entries.clear();
  Warnings.clear();
  Member = MemberName;
  LineNumber = 0;
  // Lines end with CR LF, LF or CR; an end at the very end opens no new line.
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n) {
    size_t end = Text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = n;
    ParseLine(Text.substr(i, end - i));
    if (end == n) break;
    i = end + 1;
    // "a\r\nb" gives two lines and "a\n\nb" three, the empty middle one still counting for line
    // numbers.
    if (Text[end] == '\r' && i < n && Text[i] == '\n') ++i;
  }
  // Runs only once every line is parsed, because an anchor can point at a later entry.
  ResolveRelativeStarts();
}

void TScriptEngine::ParseLine(std::string_view Line) {
  LineNumber += 1;
  // Only "//" at the very start makes a comment; comment and blank lines are still counted, so
  // messages give the editor's line numbers.
  if (Line.size() >= 2 && Line[0] == '/' && Line[1] == '/') return;
  if (IsBlankLine(Line)) return;

  TScriptEntry e;
  e.Line = LineNumber;
  e.Name = GetCSVField(Line, 3);
  // Fields 0, 1, 2 and 4 must be whole numbers; field 3 is the command name and fields from 5 on
  // are the arguments.
  struct {
    int field;
    const char* what;
    int32_t* out;
  } header[] = {{0, "anchor", &e.Anchor}, {1, "start", &e.Start}, {2, "duration", &e.Duration}, {4, "time base", &e.TimeBase}};
  for (auto& h : header) {
    std::string text = GetCSVField(Line, h.field);
    if (!ScriptTextToInt(text, *h.out))
      throw EScriptError(Member, LineNumber,
                         std::string("field ") + std::to_string(h.field) + " (" + h.what + ") " + Quote(text) +
                             " is not a whole number");
  }
  int index = FindCommand(e.Name);
  if (index >= 0) {
    e.Handler = Commands[size_t(index)].Handler;
    ParseArguments(index, Line, e);
  } else {
    std::string w = Member + " line " + std::to_string(LineNumber) + ": unknown command " + Quote(e.Name);
    Warnings.push_back(w);
    ScriptLog(w);
  }
  Entries.push_back(std::move(e));
}

// Arguments land in per-type lists in field order, so a handler's a.Int(1) is the second int
// wherever it stands among the fields.
void TScriptEngine::ParseArguments(int CommandIndex, std::string_view Line, TScriptEntry& Entry) {
  if (CommandIndex < 0 || size_t(CommandIndex) >= Commands.size()) return;
  const TScriptCommand& c = Commands[size_t(CommandIndex)];
  for (int32_t k = 0; k < c.ArgCount; ++k) {
    std::string text = GetCSVField(Line, 5 + k);
    auto bad = [&](const char* kind) {
      return EScriptError(Member, LineNumber,
                          c.Name + " argument " + std::to_string(k + 1) + " (field " + std::to_string(5 + k) + ") " +
                              Quote(text) + (text.empty() ? " is missing, " : " is not ") + kind);
    };
    switch (c.Types[size_t(k)]) {
      case TScriptArgType::Int: {
        int32_t v = 0;
        if (!ScriptTextToInt(text, v)) throw bad(text.empty() ? "a whole number is needed" : "a whole number");
        Entry.Args.Ints.push_back(v);
        break;
      }
      // A string is taken as the field gives it, and an empty one is accepted.
      case TScriptArgType::Str:
        Entry.Args.Strs.push_back(std::move(text));
        break;
      case TScriptArgType::Single: {
        float v = 0;
        if (!ScriptTextToSingle(text, v)) throw bad(text.empty() ? "a number is needed" : "a number");
        Entry.Args.Singles.push_back(v);
        break;
      }
      case TScriptArgType::Bool: {
        bool v = false;
        if (!ScriptTextToBool(text, v))
          throw bad(text.empty() ? "true or false is needed" : "true, false or a number");
        Entry.Args.Bools.push_back(v);
        break;
      }
      // The field is passed over without storing anything.
      case TScriptArgType::None:
        break;
    }
  }
}

// A positive anchor adds the start of the entry that many places up; the pass runs top down, so
// that entry is already absolute if it had an upward anchor itself. An entry with start 100
// followed by one with anchor 1 and start 20 gives 120.
void TScriptEngine::ResolveRelativeStarts() {
  const int64_t n = int64_t(Entries.size());
  for (int64_t i = 0; i < n; ++i) {
    TScriptEntry& e = Entries[size_t(i)];
    if (e.Anchor > 0) {
      int64_t j = i - e.Anchor;
      if (j < 0)
        throw EScriptError(Member, e.Line,
                           "anchor " + std::to_string(e.Anchor) + " points " + std::to_string(e.Anchor) +
                               " entries up, but only " + std::to_string(i) + " come before this one");
      e.Start = WrapAdd(e.Start, Entries[size_t(j)].Start);
    }
  }
  // A negative anchor puts the start that far before the start of the entry that many places down:
  // anchor -2 and start 30 against a later start of 500 gives 470. Upward anchors are all resolved
  // before this pass.
  for (int64_t i = 0; i < n; ++i) {
    TScriptEntry& e = Entries[size_t(i)];
    if (e.Anchor < 0) {
      int64_t j = i - int64_t(e.Anchor);
      if (j >= n)
        throw EScriptError(Member, e.Line,
                           "anchor " + std::to_string(e.Anchor) + " points " + std::to_string(-int64_t(e.Anchor)) +
                               " entries down, but only " + std::to_string(n - 1 - i) + " come after this one");
      e.Start = WrapSub(Entries[size_t(j)].Start, e.Start);
    }
  }
}

// Time base 0 reads the object's age and skips the entry without an object, base 1 reads the
// world's scroll distance, and any other base keeps the previous entry's clock, 0 for the first.
void TScriptEngine::Run(TOBJ* Obj) {
  int32_t clock = 0;
  for (size_t i = 0; i < Entries.size(); ++i) {
    TScriptEntry& e = Entries[i];
    if (e.TimeBase == 0) {
      if (!Obj) continue;
      clock = Obj->GetAge();
    } else if (e.TimeBase == 1) {
      clock = Owner ? Owner->ScrollDistance : 0;
    }
    // An entry fires on every call once its clock reaches Start and is marked done, after firing,
    // when the clock reaches Start + Duration: start 100 and duration 30 on a clock stepping by 1
    // fire from 100 through 130, and duration 0 fires once.
    if (e.Done || !e.Handler || clock < e.Start) continue;
    e.Handler(Owner, Obj, e.Args);
    if (clock >= WrapAdd(e.Start, e.Duration)) e.Done = true;
  }
}

// Starts stay resolved; only the fired state is reset, so every entry can fire again.
void TScriptEngine::Rewind() {
  for (TScriptEntry& e : Entries) e.Done = false;
}

// ---------------------------------------------------------------------------
// TScriptManager

TScriptManager::TScriptManager(TOBJList* World) : Owner(World) {}

// Keeps the global from pointing at a destroyed manager.
TScriptManager::~TScriptManager() {
  if (GameScriptManager == this) GameScriptManager = nullptr;
}

// After LoadAll, a script's index in Run, Rewind and Engine is its position in this list.
void TScriptManager::AddScript(const std::string& MemberName) { FileNames.push_back(MemberName); }

// Engines is emptied first and filled only after every script has loaded, so any failure leaves no
// engine at all rather than part of the list.
void TScriptManager::LoadAll(const std::string& ArchiveName) {
  Engines.clear();
  std::vector<std::unique_ptr<TScriptEngine>> engines;
  std::unique_ptr<TZRArchive> archive;
  try {
    archive = std::make_unique<TZRArchive>(ArchiveName);
  } catch (const EZRAError& e) {
    throw EScriptError(ArchiveName, 0,
                       e.Kind() == EZRAError::TKind::NotArchive ? "not a packed archive"
                                                                 : "damaged archive (" + e.Detail() + ")");
  } catch (const std::exception& e) {
    throw EScriptError(ArchiveName, 0, e.what());
  }
  for (const std::string& name : FileNames) {
    std::vector<uint8_t> bytes;
    try {
      bytes = archive->ExtractBytes(name);
    } catch (const EZRAError& e) {
      if (e.Kind() == EZRAError::TKind::NotFound)
        throw EScriptError(ArchiveName, 0, "the script " + Quote(name) + " is missing");
      throw EScriptError(ArchiveName, 0, "the script " + Quote(name) + " is damaged (" + e.Detail() + ")");
    } catch (const std::exception& e) {
      throw EScriptError(ArchiveName, 0, "the script " + Quote(name) + " cannot be read: " + e.what());
    }
    auto engine = std::make_unique<TScriptEngine>(Owner);
    try {
      engine->LoadFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
    } catch (const EScriptError& e) {
      // The script's own message, which already names the member and line, becomes the text after
      // the archive name.
      throw EScriptError(ArchiveName, 0, e.what());
    }
    engines.push_back(std::move(engine));
  }
  Engines = std::move(engines);
}

// An index outside the loaded engines gives null, and Run and Rewind then do nothing.
TScriptEngine* TScriptManager::Engine(int Index) const {
  if (Index < 0 || size_t(Index) >= Engines.size()) return nullptr;
  return Engines[size_t(Index)].get();
}

void TScriptManager::Run(int Index, TOBJ* Obj) {
  if (TScriptEngine* e = Engine(Index)) e->Run(Obj);
}

void TScriptManager::Rewind(int Index) {
  if (TScriptEngine* e = Engine(Index)) e->Rewind();
}

// The hook passes no object, so entries with time base 0 never fire through it, and commands that
// need the script's object log once and skip.
void InstallScriptHooks() {
  WorldHooks().RunScript = [](TOBJList&, int Index) {
    if (GameScriptManager) GameScriptManager->Run(Index, nullptr);
  };
}
