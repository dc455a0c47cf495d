// The sprite and motion definition readers: numbering, line handling and
// malformed members.
#include <gtest/gtest.h>

#include <string>

#include "core/Definitions.h"
#include "tools/fixtures/Definitions.h"

namespace {

// Copies the fixture bytes into a string one for one, so the parser sees every line end the
// fixture wrote, CR characters included.
std::string Text(const vlfix::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  return Text(vlfix::JoinLines(lines, end));
}

// Part a is the root (its Parent reads back as -1) and b hangs from part 0; the 32 by 32 hit box
// comes back as P2y and P3x of 32.
TEST(DefsParse, SpriteRowsKeepEveryFieldInOrder) {
  vlfix::SpritePartFixture a;
  a.Name = "body";
  a.Left = 1, a.Top = 2, a.Right = 33, a.Bottom = 34;
  a.WithHitBox(32, 32);
  a.PivotX = 16, a.PivotY = 17, a.OffsetX = -5, a.OffsetY = 6, a.Angle = 4100, a.PriorityStep = 3;
  vlfix::SpritePartFixture b;
  b.Name = "arm";
  b.Parent = 0;
  auto def = ParseSpriteDefinition(Text(vlfix::SpriteDefinitionText({a, b})), "t.spr");
  ASSERT_EQ(def.Count, 2);
  ASSERT_EQ(def.Parts.size(), 2u);
  const TSpriteData& p = def.Parts[0];
  EXPECT_EQ(p.Name, "body");
  EXPECT_EQ(p.Parent, -1);
  EXPECT_EQ(p.Left, 1);
  EXPECT_EQ(p.Bottom, 34);
  EXPECT_EQ(p.P2y, 32);
  EXPECT_EQ(p.P3x, 32);
  EXPECT_EQ(p.PivotY, 17);
  EXPECT_EQ(p.OffsetX, -5);
  EXPECT_EQ(p.Angle, 4100);  // kept as written; reduced when used
  EXPECT_EQ(p.PriorityStep, 3);
  EXPECT_EQ(def.Parts[1].Parent, 0);
  // Parsing fills only the read fields: no joint is built for a part.
  EXPECT_EQ(def.Parts[1].Joint, nullptr);
}

TEST(DefsParse, EmptySpriteDefinitionAndLineEnds) {
  EXPECT_EQ(ParseSpriteDefinition("0", "e.spr").Count, 0);
  EXPECT_EQ(ParseSpriteDefinition("0\r\n", "e.spr").Parts.size(), 0u);
  // LF, CR and CR LF all end lines; blanks around numbers are ignored.
  auto lines = vlfix::SpriteDefinitionLines(vlfix::SampleSpriteParts(3, 2));
  // Blanks on both sides of the count line, read under each of the three line ends below.
  lines[0] = "  3 ";
  for (const char* end : {"\n", "\r", "\r\n"}) {
    auto def = ParseSpriteDefinition(Join(lines, end), "e.spr");
    // The line end's first character code is printed, so a failure names which of the three ends
    // broke.
    EXPECT_EQ(def.Count, 3) << int(end[0]);
    EXPECT_EQ(def.Parts[2].Name, "part2");
  }
  // The last line needs no line end.
  std::string t = Join(lines);
  // Drops the two characters of the final CR LF; part 2's PriorityStep still reading 2 shows the
  // unended last line is taken whole.
  t.resize(t.size() - 2);
  EXPECT_EQ(ParseSpriteDefinition(t, "e.spr").Parts[2].PriorityStep, 2);
}

TEST(DefsParse, MotionsAreNumberedInFileOrder) {
  auto motions = ParseMotionDefinition(Text(vlfix::MotionDefinitionText(vlfix::SampleMotions(3, 4, 0))), "m.mot");
  ASSERT_EQ(motions.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(motions[size_t(k)].Name, "motion" + std::to_string(k));
    EXPECT_EQ(motions[size_t(k)].PartCount, 4);
    ASSERT_EQ(motions[size_t(k)].Rows.size(), 4u);
  }
  const TPartsMotionData& r = motions[2].Rows[1];
  EXPECT_EQ(r.Name, "part1");
  // Motion 2, row 1 by the fixture's formulas: Angle (768+64)%4096 = 832, Speed 1+3%8 = 4, Mode
  // 3%3-1 = -1.
  EXPECT_EQ(r.Angle, (3 * 256 + 64) % 4096);
  EXPECT_EQ(r.Speed, 1 + (1 + 2) % 8);
  EXPECT_EQ(r.Mode, (1 + 2) % 3 - 1);
  // A motion with no rows, and a file with no motions.
  EXPECT_EQ(ParseMotionDefinition(Join({"x", "1", "0", "idle"}), "m.mot")[0].Rows.size(), 0u);
  EXPECT_TRUE(ParseMotionDefinition(Join({"x", "0"}), "m.mot").empty());
}

// One refused text: what it tries, its lines, the line the error must name and a phrase its
// message must hold.
struct BadCase {
  const char* what;
  std::vector<std::string> lines;
  int line;            // expected line of the error (1-based)
  const char* phrase;  // part of the message
};

TEST(DefsParse, MalformedSpriteMembersNameMemberAndLine) {
  // Two parts of 20 lines each after two leading lines, so a field sits at index 2 + 20 * part +
  // its offset, as the cases below use.
  auto good = vlfix::SpriteDefinitionLines(vlfix::SampleSpriteParts(2, 0));
  auto with = [&](size_t i, const std::string& v) {
    auto l = good;
    l[i] = v;
    return l;
  };
  auto cut = [&](size_t n) { return std::vector<std::string>(good.begin(), good.begin() + long(n)); };
  const BadCase cases[] = {
      {"count not a number", with(0, "two"), 1, "part count"},
      {"count negative", with(0, "-1"), 1, "outside 0..49"},
      {"more parts than an object holds", with(0, "50"), 1, "outside 0..49"},
      {"count beyond the rows", with(0, "3"), 43, "text ends"},
      {"hex is not decimal", with(2 + 2, "$10"), 5, "Left"},
      {"trailing junk", with(2 + 20 + 5, "16x"), 28, "Bottom"},
      {"too large for 32 bits", with(2 + 3, "4294967296"), 6, "Top"},
      {"empty number", with(2 + 19, ""), 22, "PriorityStep"},
      {"text cut inside a row", cut(12), 13, "text ends"},
      {"parent beyond the parts", with(2 + 20 + 1, "2"), 24, "Parent 2"},
      {"parent below -1", with(2 + 20 + 1, "-2"), 24, "Parent -2"},
      {"parent is itself", with(2 + 20 + 1, "1"), 24, "names itself"},
      {"rectangle too wide", with(2 + 4, "70000"), 5, "does not fit"},
  };
  for (const auto& c : cases) {
    try {
      ParseSpriteDefinition(Join(c.lines), "bad.spr");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EDefinitionError& e) {
      EXPECT_EQ(e.Member(), "bad.spr") << c.what;
      EXPECT_EQ(e.Line(), c.line) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.phrase), std::string::npos) << c.what << ": " << e.what();
      // Besides Member() and Line(), the message text itself carries "bad.spr, line N".
      EXPECT_NE(std::string(e.what()).find("bad.spr, line " + std::to_string(c.line)), std::string::npos)
          << e.what();
    }
  }
}

TEST(DefsParse, ParentsRunningInACircleAreRefused) {
  auto parts = vlfix::SampleSpriteParts(3, 0);
  // Each parent is a valid index, so only the loop 0 to 2 to 1 to 0 can be refused.
  parts[0].Parent = 2;
  parts[1].Parent = 0;
  parts[2].Parent = 1;
  try {
    ParseSpriteDefinition(Text(vlfix::SpriteDefinitionText(parts)), "loop.spr");
    FAIL() << "accepted";
  } catch (const EDefinitionError& e) {
    EXPECT_NE(std::string(e.what()).find("circle"), std::string::npos) << e.what();
    EXPECT_EQ(e.Line(), 4);  // part 0's Parent line
  }
}

TEST(DefsParse, MalformedMotionMembersNameMemberAndLine) {
  auto good = vlfix::MotionDefinitionLines(vlfix::SampleMotions(2, 2, 0));
  auto with = [&](size_t i, const std::string& v) {
    auto l = good;
    l[i] = v;
    return l;
  };
  const BadCase cases[] = {
      {"empty member", {}, 1, "line 0"},
      {"no count", {"x"}, 2, "motion count"},
      {"count not a number", with(1, "many"), 2, "motion count"},
      {"count far beyond the text", with(1, "2000000000"), 2, "exceeds"},
      {"part count above 49", with(2, "50"), 3, "outside 0..49"},
      {"speed not a number", with(2 + 2 + 4, "fast"), 9, "Speed"},
      {"mode cut off", std::vector<std::string>(good.begin(), good.begin() + 9), 10, "Mode"},
  };
  for (const auto& c : cases) {
    try {
      ParseMotionDefinition(Join(c.lines), "bad.mot");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EDefinitionError& e) {
      EXPECT_EQ(e.Member(), "bad.mot") << c.what;
      EXPECT_EQ(e.Line(), c.line) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.phrase), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(DefsParse, SpeedZeroAndOddModesAreData) {
  // The motion player copes with any speed and mode (see the object tests):
  // they are not refused.
  auto m = ParseMotionDefinition(Join({"x", "1", "1", "m", "r", "0", "0", "100", "0", "7"}), "m.mot");
  EXPECT_EQ(m[0].Rows[0].Speed, 0);
  EXPECT_EQ(m[0].Rows[0].Mode, 7);
}

}  // namespace
