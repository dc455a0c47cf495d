// Parsing of script members: fields, comments, escapes, argument types,
// anchors both ways, unknown commands, line ends, and a table of lines that
// must stop the load with the member and line named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScriptEngine.h"
#include "script_test_support.h"
#include "tools/fixtures/Script.h"

namespace {

using vlfix::ScriptLine;
using vlfix::ScriptText;

class ScriptParse : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScriptLog([this](const std::string& l) { log.push_back(l); });
  }
  void TearDown() override { SetScriptLog(nullptr); }

  // A fresh engine with the member parsed.
  std::unique_ptr<TScriptEngine> Parse(const std::string& text, const std::string& member = "test.txt") {
    // The engine gets no world, because these tests only inspect what LoadFromText leaves in
    // Entries and Warnings.
    auto e = std::make_unique<TScriptEngine>(nullptr);
    e->LoadFromText(text, member);
    return e;
  }
  std::vector<std::string> log;
};

TEST_F(ScriptParse, CommandTableHasTheFortyTwoCommandsInOrder) {
  TScriptEngine e(nullptr);
  const char* names[] = {"Kill", "TKeyBoard_Imput", "TTutorial_MakeCursor", "ZakoGene", "AttractionCursor",
                         "Zako2_01Gene", "Zako2_02Gene", "Zako2_03Gene", "Zako2_04Gene", "Zako2_05Gene",
                         "Zako2_06Gene", "Boss2_1Gene", "Boss2_2Gene", "WarningGauge", "ShowFriend", "SetDistance",
                         "NightVision", "NightVisionFade", "Zako3_01Gene", "Boss3_1Gene", "BossGene", "SetClipNear",
                         "SetBloomColor", "NightVisionWhite", "MakeSprite", "SprMove", "SprMoveR", "SprRotate",
                         "SprRotateR", "SprZoom", "SprZoomR", "SprColor", "SprColorR", "SprAlpha", "SprAlphaR",
                         "Fade", "SprRelease", "SprSlideMoveR", "CameraMove", "CameraRotate", "WavPlay", "Quake"};
  // counts[i] is the argument count of names[i], for example 14 for MakeSprite and 0 for Kill.
  int counts[] = {0, 5, 6, 4, 4, 3, 8, 6, 4, 4, 6, 2, 2, 4, 4, 1, 0, 0, 6, 2, 3, 1,
                  5, 0, 14, 3, 3, 2, 2, 3, 3, 2, 2, 2, 2, 1, 1, 3, 3, 3, 3, 2};
  ASSERT_EQ(e.Commands.size(), 42u);
  for (size_t i = 0; i < 42; ++i) {
    EXPECT_EQ(e.Commands[i].Name, names[i]);
    EXPECT_EQ(e.Commands[i].ArgCount, counts[i]) << names[i];
    EXPECT_TRUE(bool(e.Commands[i].Handler)) << names[i];
  }
  // Signatures are kept as written, blanks included, and read field by field.
  EXPECT_EQ(e.Commands[27].Signature, "int, int, ");
  EXPECT_EQ(e.Commands[38].Types,
            (std::vector<TScriptArgType>{TScriptArgType::Single, TScriptArgType::Single, TScriptArgType::Single}));
  EXPECT_EQ(e.Commands[14].Types, (std::vector<TScriptArgType>{TScriptArgType::Int, TScriptArgType::Int,
                                                                TScriptArgType::Single, TScriptArgType::Int}));
}

TEST_F(ScriptParse, HeaderFieldsAndArgumentsByType) {
  // ScriptLine takes anchor, start, duration, command, time base and arguments, in the order they
  // sit on the line.
  auto e = Parse(ScriptText({
      ScriptLine(0, 10, 5, "ShowFriend", 1, {"-100", "+300", "0.75", "9"}),
      ScriptLine(0, 20, 0, "Zako2_02Gene", 7, {"1", "2", "3", "4", "$800", "0x10", "-7", "TRUE"}),
      ScriptLine(2, 0, 0, "Zako2_04Gene", 0, {"1", "2", "3", "0"}),
  }));
  ASSERT_EQ(e->Entries.size(), 3u);
  const TScriptEntry& a = e->Entries[0];
  EXPECT_EQ(a.Anchor, 0);
  EXPECT_EQ(a.Start, 10);
  EXPECT_EQ(a.Duration, 5);
  EXPECT_EQ(a.TimeBase, 1);
  EXPECT_EQ(a.Name, "ShowFriend");
  EXPECT_EQ(a.Line, 1);
  // Arguments are sorted into one vector per type in order of appearance. ShowFriend's int, int,
  // single, int gives Ints {-100, 300, 9} and Singles {0.75}, and a leading '+' is accepted.
  EXPECT_EQ(a.Args.Ints, (std::vector<int32_t>{-100, 300, 9}));
  EXPECT_EQ(a.Args.Singles, (std::vector<float>{0.75f}));
  EXPECT_TRUE(a.Args.Bools.empty());
  const TScriptEntry& b = e->Entries[1];
  EXPECT_EQ(b.TimeBase, 7);
  // '$800' and '0x10' are both read as hex, 2048 and 16; 'TRUE' fills the one bool.
  EXPECT_EQ(b.Args.Ints, (std::vector<int32_t>{1, 2, 3, 4, 2048, 16, -7}));
  EXPECT_EQ(b.Args.Bools, (std::vector<bool>{true}));
  // Anchor 2 takes entry 0's start 10 and adds its own start of 0.
  EXPECT_EQ(e->Entries[2].Start, 10);
  EXPECT_EQ(e->Entries[2].Args.Bools, (std::vector<bool>{false}));
}

TEST_F(ScriptParse, BlanksDropEscapesKeep) {
  auto e = Parse(
      "0, 1 2 , 0 ,TTutorial_MakeCursor, 0 , Game Start , 3 2 0 , 1,2,3,4,\r\n" +
      ScriptLine(0, 0, 0, "TTutorial_MakeCursor", 0,
                 {vlfix::ScriptEscape("a b,c\\d"), "0", "0", "0", "0", "0"}) +
      "\r\n"
      // An escaped backslash makes the next character literal as well.
      "0,0,0,TTutorial_MakeCursor,0,x\\\\,y,1,2,3,4,5,\r\n");
  ASSERT_EQ(e->Entries.size(), 3u);
  // Outside escapes, blanks are dropped, so '1 2 ' reads as 12, ' Game Start ' as 'GameStart' and
  // '3 2 0' as 320.
  EXPECT_EQ(e->Entries[0].Start, 12);
  EXPECT_EQ(e->Entries[0].Args.Strs, (std::vector<std::string>{"GameStart"}));
  EXPECT_EQ(e->Entries[0].Args.Ints, (std::vector<int32_t>{320, 1, 2, 3, 4}));
  // The escaped argument keeps its blank, comma and backslash.
  EXPECT_EQ(e->Entries[1].Args.Strs, (std::vector<std::string>{"a b,c\\d"}));
  // The script text x\\,y yields the one string x\,y followed by five ints, not two separate
  // fields.
  EXPECT_EQ(e->Entries[2].Args.Strs, (std::vector<std::string>{"x\\,y"}));
  EXPECT_EQ(e->Entries[2].Args.Ints, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ScriptParse, EscapedTextComesBackExactly) {
  // Texts with leading blanks, lone or doubled backslashes, commas and a trailing escape must
  // survive ScriptEscape and parsing unchanged.
  for (std::string t : {"a b", "x\\,y", "\\\\x", "\\ ", ",,", "end\\x", "\\\\\\,a b", " lead"}) {
    std::string line = ScriptLine(0, 0, 0, "TTutorial_MakeCursor", 0, {vlfix::ScriptEscape(t), "1", "2", "3", "4", "5"});
    auto e = Parse(line);
    ASSERT_EQ(e->Entries.size(), 1u) << t;
    EXPECT_EQ(e->Entries[0].Args.Strs, (std::vector<std::string>{t})) << line;
    EXPECT_EQ(e->Entries[0].Args.Ints, (std::vector<int32_t>{1, 2, 3, 4, 5})) << line;
  }
}

TEST_F(ScriptParse, CommentsAndBlankLinesAreNotEntries) {
  auto e = Parse("// a comment, with fields,\r\n"
                 "//0,0,0,Kill,0,\r\n"
                 "\r\n"
                 "   \r\n" +
                 ScriptLine(0, 100, 0, "Kill", 1) + "\r\n" +
                 "// between\r\n" +
                 ScriptLine(1, 30, 0, "Kill", 1) + "\r\n");
  ASSERT_EQ(e->Entries.size(), 2u);
  // The anchor counts entries, not lines.
  EXPECT_EQ(e->Entries[1].Start, 130);
  EXPECT_EQ(e->Entries[0].Line, 5);
  EXPECT_EQ(e->Entries[1].Line, 7);

  // A text of comments alone parses without error to no entries.
  auto only = Parse("// one\n// two\n");
  EXPECT_TRUE(only->Entries.empty());
}

TEST_F(ScriptParse, LineEndsOfEveryKind) {
  std::string l1 = ScriptLine(0, 1, 0, "Kill", 1), l2 = ScriptLine(0, 2, 0, "Kill", 1),
              l3 = ScriptLine(0, 3, 0, "Kill", 1), l4 = ScriptLine(0, 4, 0, "Kill", 1);
  for (const std::string& text : {l1 + "\r\n" + l2 + "\n" + l3 + "\r" + l4, l1 + "\n" + l2 + "\n" + l3 + "\n" + l4 + "\n",
                                  l1 + "\r" + l2 + "\r" + l3 + "\r" + l4 + "\r\n"}) {
    auto e = Parse(text);
    ASSERT_EQ(e->Entries.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(e->Entries[size_t(i)].Start, i + 1);
      EXPECT_EQ(e->Entries[size_t(i)].Line, i + 1);
    }
  }
  // CR LF LF: an empty line between (skipped) still counts for line numbers.
  auto e = Parse(l1 + "\r\n\n" + l2);
  ASSERT_EQ(e->Entries.size(), 2u);
  EXPECT_EQ(e->Entries[1].Line, 3);
}

TEST_F(ScriptParse, AnchorsBothWays) {
  // A positive anchor n adds the entry's start to the start of the entry n above; a negative
  // anchor -n subtracts it from the start of the entry n below. Entries resolve top to bottom, so
  // an entry above is already absolute when read, while one below still holds its raw value.
  auto e = Parse(ScriptText({
      ScriptLine(0, 100, 0, "Kill", 1),   // 100
      ScriptLine(0, 400, 0, "Kill", 1),   // 400
      ScriptLine(2, 30, 0, "Kill", 1),    // two up: 100 + 30 = 130
      ScriptLine(1, 5, 0, "Kill", 1),     // the one above, already resolved: 135
      ScriptLine(-1, 20, 0, "Kill", 1),   // before the one below: 500 - 20 = 480
      ScriptLine(0, 500, 0, "Kill", 1),   // 500
      ScriptLine(-2, 50, 0, "Kill", 1),   // the entry two below: 50 - 50 = 0
      ScriptLine(-1, 10, 0, "Kill", 1),   // resolved after the one above read it: 50 - 10 = 40
      ScriptLine(0, 50, 0, "Kill", 1),    // 50
  }));
  std::vector<int32_t> starts;
  for (const auto& x : e->Entries) starts.push_back(x.Start);
  EXPECT_EQ(starts, (std::vector<int32_t>{100, 400, 130, 135, 480, 500, 0, 40, 50}));
}

TEST_F(ScriptParse, NegativeAnchorReadsTheEntryBelowAsItStandsThen) {
  // Entry 0 looks two down (entry 2, absolute 50) before entry 1 has been
  // resolved, and entry 1 reads entry 2 too.
  auto e = Parse(ScriptText({
      ScriptLine(-2, 10, 0, "Kill", 1),
      ScriptLine(-1, 5, 0, "Kill", 1),
      ScriptLine(0, 50, 0, "Kill", 1),
  }));
  // Entry 2 has anchor 0, so its raw 50 is already final: 50 - 10 = 40 and 50 - 5 = 45.
  EXPECT_EQ(e->Entries[0].Start, 40);
  EXPECT_EQ(e->Entries[1].Start, 45);
  // A chain: entry 0 reads entry 1 before entry 1 is resolved.
  auto c = Parse(ScriptText({
      ScriptLine(-1, 10, 0, "Kill", 1),
      ScriptLine(-1, 5, 0, "Kill", 1),
      ScriptLine(0, 50, 0, "Kill", 1),
  }));
  // Entry 1 still holds its raw 5 when entry 0 reads it, so entry 0 gets 5 - 10 = -5; entry 1 then
  // reads entry 2 and gets 45.
  EXPECT_EQ(c->Entries[0].Start, 5 - 10);
  EXPECT_EQ(c->Entries[1].Start, 45);
}

TEST_F(ScriptParse, UnknownCommandKeepsItsPlaceAndIsReported) {
  auto e = Parse(ScriptText({
      "// header",
      ScriptLine(0, 100, 0, "Kill", 1),
      ScriptLine(0, 200, 0, "kill", 1, {"1", "2"}),  // names match with case
      ScriptLine(2, 7, 0, "Kill", 1),
  }), "stage3.txt");
  ASSERT_EQ(e->Entries.size(), 3u);
  // The unknown entry keeps its slot with no handler and no parsed arguments, and it still counts
  // for anchors: anchor 2 on the next entry reaches Kill at 100, giving 107.
  EXPECT_FALSE(bool(e->Entries[1].Handler));
  EXPECT_TRUE(e->Entries[1].Args.Ints.empty());
  EXPECT_EQ(e->Entries[2].Start, 107);
  ASSERT_EQ(e->Warnings.size(), 1u);
  EXPECT_EQ(e->Warnings[0], "stage3.txt line 3: unknown command 'kill'");
  // The warning also goes to the script log, word for word.
  EXPECT_EQ(log, e->Warnings);
}

TEST_F(ScriptParse, ArgumentConversions) {
  struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
  } ints[] = {{"0", true, 0},           {"-0", true, 0},         {"2147483647", true, 2147483647},
              {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"99999999999999999999", false, 0},
              {"$7fffffff", true, INT32_MAX}, {"$FFFFFFFF", true, -1}, {"0x1F", true, 31},
              {"$", false, 0},          {"$123456789", false, 0}, {"12a", false, 0},
              {"1.0", false, 0},        {"", false, 0},          {"+", false, 0},
              {"--1", false, 0},        {"\t42\t", true, 42}};
  // Ints take an optional sign and must fit 32 bits. '$' or '0x' hex of up to eight digits is
  // taken as a bit pattern, so '$FFFFFFFF' is -1. Surrounding tabs are allowed. An empty string, a
  // lone or doubled sign, a fraction or a trailing letter fails. v starts at 12345 and is compared
  // only on success.
  for (const auto& c : ints) {
    int32_t v = 12345;
    EXPECT_EQ(ScriptTextToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  struct RealCase {
    const char* text;
    bool ok;
    float value;
  } reals[] = {{"1.5", true, 1.5f},   {"-0.25", true, -0.25f}, {"+3", true, 3.0f},  {".5", true, 0.5f},
               {"5.", true, 5.0f},    {"1e2", true, 100.0f},   {"2.5E-1", true, 0.25f}, {"1e-50", true, 0.0f},
               {"3e38", true, 3e38f}, {"1e39", false, 0},      {"1e400", false, 0}, {"1e-400", true, 0.0f},
               {"nan", false, 0},     {"inf", false, 0},       {"1,5", false, 0},   {"0x10", false, 0},
               {"", false, 0},        {".", false, 0},         {"1e", false, 0},    {"e5", false, 0}};
  // Singles take a decimal with an optional sign and exponent. A value that underflows becomes 0
  // and is accepted, while one beyond the float range, such as 1e39, fails; nan, inf, a decimal
  // comma and hex are rejected.
  for (const auto& c : reals) {
    float v = 9;
    EXPECT_EQ(ScriptTextToSingle(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  struct BoolCase {
    const char* text;
    bool ok;
    bool value;
  } bools[] = {{"true", true, true}, {"FALSE", true, false}, {"True", true, true}, {"1", true, true},
               {"0", true, false},   {"-1", true, true},     {"0.0", true, false}, {"0.001", true, true},
               {"0e999", true, false}, {"1e999", true, true}, {"yes", false, false}, {"", false, false},
               {"t", false, false}};
  // Bools accept true or false in any case, or any number: zero is false and anything else true,
  // even '1e999'. v starts opposite the expected value, so a success that writes nothing shows.
  for (const auto& c : bools) {
    bool v = !c.value;
    EXPECT_EQ(ScriptTextToBool(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(ScriptParse, BadLinesStopTheLoadNamingMemberAndLine) {
  struct Case {
    std::string line;
    const char* message;
  } cases[] = {
      {ScriptLine(0, 0, 0, "Kill", 1).replace(0, 1, "x"), "field 0 (anchor) 'x' is not a whole number"},
      {"0,12a,0,Kill,1,", "field 1 (start) '12a'"},
      {"0,10,1.5,Kill,1,", "field 2 (duration) '1.5'"},
      {"0,10,0,Kill,,", "field 4 (time base) ''"},
      {"0,10,0,Kill", "field 4 (time base)"},
      {"", "field 0"},  // not blank: a lone comma-free word below
      {"0,10,0,Zako2_01Gene,1,1,2,", "Zako2_01Gene argument 3 (field 7) '' is missing"},
      {"0,10,0,Zako2_01Gene,1,1,2,3.5,", "Zako2_01Gene argument 3 (field 7) '3.5' is not a whole number"},
      {"0,10,0,Zako2_01Gene,1,1,99999999999,3,", "argument 2"},
      {"0,10,0,ShowFriend,1,1,2,big,3,", "ShowFriend argument 3 (field 7) 'big' is not a number"},
      {"0,10,0,ShowFriend,1,1,2,1e39,3,", "'1e39'"},
      {"0,10,0,Zako2_04Gene,1,1,2,3,maybe,", "Zako2_04Gene argument 4 (field 8) 'maybe' is not true, false"},
      {"0,10,0,Zako2_04Gene,1,1,2,3,", "argument 4 (field 8) '' is missing"},
      // Unknown commands still need their header fields.
      {"0,abc,0,NoSuchThing,1,", "field 1 (start) 'abc'"},
  };
  // Case 5 is replaced after the table is built, and its expected message still names field 0.
  cases[5].line = "garbage";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = ScriptText({"// first", ScriptLine(0, 1, 0, "Kill", 1), c.line});
    TScriptEngine e(nullptr);
    try {
      e.LoadFromText(text, "stage4.txt");
      ADD_FAILURE() << "accepted";
    } catch (const EScriptError& err) {
      EXPECT_EQ(err.Member(), "stage4.txt");
      EXPECT_EQ(err.Line(), 3);
      std::string what = err.what();
      // The message must start with the member and line and then contain the case's text.
      EXPECT_EQ(what.rfind("stage4.txt line 3: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

TEST_F(ScriptParse, AnchorsMustStayInsideTheScript) {
  struct Case {
    std::vector<std::string> lines;
    int line;
    const char* message;
  } cases[] = {
      {{ScriptLine(1, 0, 0, "Kill", 1)}, 1, "anchor 1 points 1 entries up, but only 0 come before"},
      {{ScriptLine(0, 0, 0, "Kill", 1), "// c", ScriptLine(3, 0, 0, "Kill", 1)}, 3, "anchor 3"},
      {{ScriptLine(-1, 0, 0, "Kill", 1)}, 1, "anchor -1 points 1 entries down, but only 0 come after"},
      {{ScriptLine(-2147483647 - 1, 0, 0, "Kill", 1), ScriptLine(0, 0, 0, "Kill", 1)}, 1, "anchor -2147483648"},
      {{ScriptLine(2147483647, 0, 0, "Kill", 1)}, 1, "anchor 2147483647"},
  };
  // Anchors pointing past the first or last entry are rejected with the entry's line; the int32
  // extremes are rejected too rather than wrapping back into range.
  for (const Case& c : cases) {
    TScriptEngine e(nullptr);
    try {
      e.LoadFromText(ScriptText(c.lines), "s.txt");
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const EScriptError& err) {
      EXPECT_EQ(err.Line(), c.line) << err.what();
      EXPECT_NE(std::string(err.what()).find(c.message), std::string::npos) << err.what();
    }
  }
}

TEST_F(ScriptParse, StartArithmeticWrapsLikeThirtyTwoBits) {
  auto e = Parse(ScriptText({
      ScriptLine(0, 2147483647, 0, "Kill", 1),
      ScriptLine(1, 1, 0, "Kill", 1),
      ScriptLine(-1, 1, 0, "Kill", 1),
      ScriptLine(0, -2147483647 - 1, 0, "Kill", 1),
  }));
  // Start sums wrap at 32 bits: entry 1 adds 1 to INT32_MAX and gets INT32_MIN, and entry 2
  // subtracts 1 from entry 3's INT32_MIN and gets INT32_MAX.
  EXPECT_EQ(e->Entries[1].Start, INT32_MIN);
  EXPECT_EQ(e->Entries[2].Start, INT32_MAX);
}

TEST_F(ScriptParse, SampleScriptsAllParse) {
  // Each sample script from the fixtures must load with entries, no warnings and a handler on
  // every entry.
  for (const auto& [name, text] : vlfix::SampleScripts()) {
    SCOPED_TRACE(name);
    auto e = Parse(text, name);
    EXPECT_FALSE(e->Entries.empty());
    EXPECT_TRUE(e->Warnings.empty());
    for (const auto& x : e->Entries) EXPECT_TRUE(bool(x.Handler)) << x.Name;
  }
}

}  // namespace
