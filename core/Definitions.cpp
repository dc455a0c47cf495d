#include "core/Definitions.h"
#include "core/PersonText.h"

#include <cstdint>
#include <limits>

namespace {

std::string Describe(const std::string& Member, int Line, const std::string& Problem) {
  std::string s = Member;
  if (Line > 0) s += ", line " + std::to_string(Line);
  return s + ": " + Problem;
}

class TLineReader {
 public:
  TLineReader(std::string_view Text, const std::string& Member)
      : FLines(SplitDefinitionLines(Text)), FMember(Member) {}

  size_t LineCount() const { return FLines.size(); }
  size_t Remaining() const { return FCursor < FLines.size() ? FLines.size() - FCursor : 0; }
  void Seek(size_t Line) { FCursor = Line; }
  size_t Cursor() const { return FCursor; }

  // Index counts from zero; the message reports it counting from one.
  [[noreturn]] void Fail(size_t Index, const std::string& Problem) const {
    throw EDefinitionError(FMember, int(Index + 1), Problem);
  }

  std::string_view Line(const char* What) {
    if (FCursor >= FLines.size())
      Fail(FCursor, std::string("the text ends where ") + What + " was expected");
    return FLines[FCursor++];
  }

  std::string Text(const char* What) { return std::string(Line(What)); }

  int32_t Int(const char* What) {
    // The cursor is saved before Line advances it, so a bad value is reported at its own line and
    // not the next.
    size_t at = FCursor;
    std::string_view s = Line(What);
    int32_t v = 0;
    if (!ParseInt(s, v)) Fail(at, std::string(What) + " \"" + Printable(s) + "\" is not a 32-bit decimal integer");
    return v;
  }

  int32_t IntIn(const char* What, int32_t Lo, int32_t Hi) {
    size_t at = FCursor;
    int32_t v = Int(What);
    if (v < Lo || v > Hi)
      Fail(at, std::string(What) + " " + std::to_string(v) + " is outside " + std::to_string(Lo) + ".." +
                   std::to_string(Hi));
    return v;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

  // Blanks and tabs are trimmed at both ends and one sign is allowed. The loop gives up once the
  // magnitude passes 2147483648, so the int64 never overflows. That one extra value lets
  // "-2147483648" parse, while "+2147483648" fails the range check below.
  static bool ParseInt(std::string_view s, int32_t& out) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    if (b == e) return false;
    bool neg = false;
    if (s[b] == '+' || s[b] == '-') {
      neg = s[b] == '-';
      ++b;
    }
    if (b == e) return false;
    int64_t v = 0;
    for (size_t i = b; i < e; ++i) {
      char c = s[i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
      if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (neg) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = int32_t(v);
    return true;
  }

  static std::string Printable(std::string_view s) {
    std::string r;
    // Control bytes become '?' and only the first 40 bytes are kept, with "..." marking the cut.
    for (char c : s.substr(0, 40)) r += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    if (s.size() > 40) r += "...";
    // The definition's bytes are Shift-JIS; the message is read as UTF-8.
    return GameTextToUtf8(r);
  }

  std::vector<std::string_view> FLines;
  const std::string& FMember;
  size_t FCursor = 0;
};

constexpr int kSpriteRowLines = 20;
constexpr int kMotionRowLines = 6;

}  // namespace

EDefinitionError::EDefinitionError(const std::string& Member, int Line, const std::string& Problem)
    : std::runtime_error(Describe(Member, Line, Problem)), FMember(Member), FLine(Line) {}

// CRLF counts as one break, and a lone CR or LF each ends a line. A final break adds no empty
// line, so "a\n\nb\n" gives "a", "", "b", and empty text gives no lines.
std::vector<std::string_view> SplitDefinitionLines(std::string_view Text) {
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  while (i < Text.size()) {
    char c = Text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(Text.substr(start, i - start));
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < Text.size()) lines.push_back(Text.substr(start));
  return lines;
}

TSpriteDataList ParseSpriteDefinition(std::string_view Text, const std::string& Member) {
  TLineReader r(Text, Member);
  TSpriteDataList def;
  def.Count = r.IntIn("the part count", 0, MaxDefinitionParts);
  // The parts start at line 2, whatever line 1 holds.
  if (def.Count > 0 && r.LineCount() < 2) r.Line("line 1");
  r.Seek(2);
  def.Parts.resize(size_t(def.Count));
  std::vector<size_t> parentLine(size_t(def.Count));
  for (int k = 0; k < def.Count; ++k) {
    TSpriteData& p = def.Parts[size_t(k)];
    p.Name = r.Text("the part name");
    // Keeps the index of the Parent line, so later checks can point at it after all parts are
    // read.
    parentLine[size_t(k)] = r.Cursor();
    p.Parent = r.Int("Parent");
    p.Left = r.Int("Left");
    p.Top = r.Int("Top");
    p.Right = r.Int("Right");
    p.Bottom = r.Int("Bottom");
    p.P1x = r.Int("P1x");
    p.P1y = r.Int("P1y");
    p.P2x = r.Int("P2x");
    p.P2y = r.Int("P2y");
    p.P3x = r.Int("P3x");
    p.P3y = r.Int("P3y");
    p.P4x = r.Int("P4x");
    p.P4y = r.Int("P4y");
    p.PivotX = r.Int("PivotX");
    p.PivotY = r.Int("PivotY");
    p.OffsetX = r.Int("OffsetX");
    p.OffsetY = r.Int("OffsetY");
    p.Angle = r.Int("Angle");
    p.PriorityStep = r.Int("PriorityStep");
    // Sizes and texture coordinates go into 16-bit sprite fields.
    auto checkRect = [&](int32_t lo, int32_t hi, const char* what, size_t line) {
      // lo must lie in 0..65535 and hi in 0..65536, with the span at most 65535 either way. For
      // example, 0..65536 fails only on the span.
      if (lo < 0 || hi < 0 || lo > 65535 || hi > 65536 || hi - lo > 65535 || lo - hi > 65535)
        r.Fail(line, std::string("the texture rectangle's ") + what + " " + std::to_string(lo) + ".." +
                         std::to_string(hi) + " does not fit a sprite");
    };
    // rowStart is the name line's index, so Left sits at rowStart + 2 and Top at rowStart + 3.
    size_t rowStart = parentLine[size_t(k)] - 1;
    checkRect(p.Left, p.Right, "columns", rowStart + 2);
    checkRect(p.Top, p.Bottom, "rows", rowStart + 3);
    (void)kSpriteRowLines;
  }
  for (int k = 0; k < def.Count; ++k) {
    int32_t parent = def.Parts[size_t(k)].Parent;
    if (parent == -1) continue;
    // This runs before the circle check, so that walk only ever indexes real parts.
    if (parent < 0 || parent >= def.Count)
      r.Fail(parentLine[size_t(k)], "Parent " + std::to_string(parent) + " of part " + std::to_string(k) +
                                        " is not a part of this definition (-1 or 0.." +
                                        std::to_string(def.Count - 1) + ")");
    if (parent == k) r.Fail(parentLine[size_t(k)], "part " + std::to_string(k) + " names itself as its Parent");
  }
  // No circles: following the parents from any part must end at -1.
  for (int k = 0; k < def.Count; ++k) {
    int p = k;
    // A chain that goes more than Count steps without reaching -1 must repeat a part. With Count 2
    // and parts 0→1→0, the walk from part 0 fails at step 3.
    for (int steps = 0; p != -1; ++steps) {
      if (steps > def.Count)
        r.Fail(parentLine[size_t(k)], "the Parent links of part " + std::to_string(k) + " run in a circle");
      p = def.Parts[size_t(p)].Parent;
    }
  }
  return def;
}

std::vector<TMotionData> ParseMotionDefinition(std::string_view Text, const std::string& Member) {
  TLineReader r(Text, Member);
  r.Line("line 0");
  size_t countLine = r.Cursor();
  int32_t m = r.IntIn("the motion count", 0, std::numeric_limits<int32_t>::max());
  // Each motion takes at least two lines: a count beyond that is refused
  // before anything is allocated for it.
  if (size_t(m) > r.Remaining() / 2)
    r.Fail(countLine, "the motion count " + std::to_string(m) + " exceeds what the text can hold");
  std::vector<TMotionData> motions(static_cast<size_t>(m));
  for (auto& mo : motions) {
    // Each row takes six lines: a name and five integers.
    mo.PartCount = r.IntIn("the motion's part count", 0, MaxDefinitionParts);
    mo.Name = r.Text("the motion's name");
    mo.Rows.resize(size_t(mo.PartCount));
    for (auto& row : mo.Rows) {
      row.Name = r.Text("the row name");
      row.Value1 = r.Int("Value1");
      row.Value2 = r.Int("Value2");
      row.Angle = r.Int("Angle");
      row.Speed = r.Int("Speed");
      row.Mode = r.Int("Mode");
    }
    (void)kMotionRowLines;
  }
  return motions;
}
