// The graphics debug log, the checks and the name tables.
#include <cstdlib>

#include "brennox_fixture.h"
#include "platform/base/Fs.h"
#include "tools/fixtures/Bytes.h"
#include "brennox_messages.h"

using namespace bxtest;
using plat::gfx::Format;

namespace {

// Writes the three shared log flags directly, without going through a component's DebugOption.
void SetLog(bool enabled, bool detailed, bool halt = false) {
  TBrennoxLogState& st = BrennoxLogState();
  st.LogEnabled = enabled;
  st.LogDetailed = detailed;
  st.HaltOnError = halt;
}

class BrennoxLogTest : public BrennoxTest {};

TEST_F(BrennoxLogTest, FirstLineTruncatesAndLinesAreNumberedAndIndented) {
  // Old content in the file is replaced: the first line of a run truncates the file rather than
  // appending.
  vlfix::WriteFileBytes(LogPath(), vlfix::ToBytes("an old run\nwith two lines\n"));
  SetLog(true, true);
  BrennoxWriteLog("first");
  BrennoxLogIndent();
  BrennoxWriteLog("inside");
  BrennoxLogIndent();
  // An empty message still gets its number and the current indent, four spaces at two levels.
  BrennoxWriteLog("");
  BrennoxLogOutdent();
  BrennoxLogOutdent();
  // BrennoxLog writes at indent 0 like BrennoxWriteLog once both outdents are done.
  BrennoxLog("after");
  EXPECT_EQ(LogText(),
            "#00001 | first\n"
            "#00002 |   inside\n"
            "#00003 |     \n"
            "#00004 | after\n");
  EXPECT_EQ(BrennoxLogState().LogLineCount, 4);
}

TEST_F(BrennoxLogTest, TheComponentsShiftJisMessagesAreWrittenAsUtf8) {
  SetLog(true, false);
  // Removed so the result does not depend on an earlier test's file.
  std::remove(LogPath().c_str());
  // "テクスチャの生成に失敗しました" as the component holds it.
  BrennoxWriteLog("tex.bmp: \x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x82\xcc\x90\xb6\x90\xac\x82\xc9\x8e\xb8"
                  "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd");
  // The bytes are converted from Shift-JIS and written as UTF-8; the prefix is unchanged.
  EXPECT_EQ(LogText(), "#00001 | tex.bmp: テクスチャの生成に失敗しました\n");
}

TEST_F(BrennoxLogTest, NumbersKeepFiveDigitsAndGrowPastThem) {
  SetLog(true, false);
  BrennoxLogState().LogLineCount = 99998;
  // With the counter already past zero the writer does not truncate, so the file is emptied here
  // first.
  std::ofstream(LogPath()) << "";
  BrennoxWriteLog("a");
  BrennoxWriteLog("b");
  // "%.5d" pads to at least five digits and widens as needed: 99999, then 100000 with six.
  EXPECT_EQ(LogText(), "#99999 | a\n#100000 | b\n");
}

// LogEnabled gates all output; LogDetailed adds progress lines. BrennoxCheck logs only a nonzero
// code and returns it unchanged.
TEST_F(BrennoxLogTest, WhatEachOptionWrites) {
  struct Case {
    const char* name;
    bool enabled, detailed;
    std::string expected;  // empty: no file at all
  };
  const Case cases[] = {
      {"off", false, false, ""},
      {"detail without messages", false, true, ""},
      {"errors only", true, false, "#00001 | bad(Error Code = D3DERR_INVALIDCALL )\n"},
      {"detailed", true, true,
       "#00001 | progress\n#00002 | bad(Error Code = D3DERR_INVALIDCALL )\n#00003 | plain\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with the counter at 0 and no file, so "no file at all" means that case
    // wrote nothing.
    ResetLogState();
    std::remove(LogPath().c_str());
    SetLog(c.enabled, c.detailed);
    BrennoxLogDetail("progress");
    EXPECT_EQ(BrennoxCheck(int32_t(0x8876086Cu), "bad"), int32_t(0x8876086Cu));
    // A zero code is not logged in any case.
    EXPECT_EQ(BrennoxCheck(0, "never logged"), 0);
    if (c.detailed) BrennoxWriteLog("plain");
    if (c.expected.empty())
      EXPECT_FALSE(LogExists());
    else
      EXPECT_EQ(LogText(), c.expected);
  }
}

// bxoHaltOnError, bxoDebugMessage and bxoDetailedLog set HaltOnError, LogEnabled and LogDetailed
// in the shared log state.
TEST_F(BrennoxLogTest, OptionsComeFromTheDebugOptionSet) {
  struct Case {
    TBXDebugOptions options;
    bool halt, enabled, detailed;
  };
  const Case cases[] = {
      {{}, false, false, false},
      {{bxoDebugMessage}, false, true, false},
      {{bxoDebugMessage, bxoDetailedLog}, false, true, true},
      {{bxoHaltOnError}, true, false, false},
      {TBXDebugOptions::All(), true, true, true},
  };
  TBrennox b(nullptr);
  // A new component starts with all options set.
  EXPECT_EQ(b.DebugOption, TBXDebugOptions::All());  // the default of a new component
  EXPECT_EQ(TBXDebugOptions({bxoHaltOnError, bxoDebugMessage, bxoDetailedLog}).Bits(), 7);
  // bxoDetailedLog alone has the value 4.
  EXPECT_EQ(TBXDebugOptions({bxoDetailedLog}).Bits(), 4);
  for (const Case& c : cases) {
    b.SetDebugOption(c.options);
    EXPECT_EQ(b.DebugOption, c.options);
    EXPECT_EQ(BrennoxLogState().HaltOnError, c.halt);
    EXPECT_EQ(BrennoxLogState().LogEnabled, c.enabled);
    EXPECT_EQ(BrennoxLogState().LogDetailed, c.detailed);
  }
  // Leaves the shared log state all off before b goes out of scope.
  b.SetDebugOption({});
}

// Reference counts and the component's own codes go through the same check; a code without a name
// prints as "UNKNOWN ERROR ... $" and eight lowercase hex digits.
TEST_F(BrennoxLogTest, ReleaseCountsAndUnknownCodesUseTheUnknownText) {
  SetLog(true, false);
  // A Release that leaves two references is reported like error code 2.
  EXPECT_EQ(BrennoxCheck(2, "release"), 2);
  BrennoxCheck(1, "own error");
  BrennoxCheck(int32_t(0xDEADBEEFu), "odd");
  EXPECT_EQ(LogText(),
            "#00001 | release(Error Code = UNKNOWN ERROR ... $00000002)\n"
            "#00002 | own error(Error Code = UNKNOWN ERROR ... $00000001)\n"
            "#00003 | odd(Error Code = UNKNOWN ERROR ... $deadbeef)\n");
}

TEST_F(BrennoxLogTest, ErrorNameTable) {
  // Names are compared exactly, trailing spaces included; codes without an entry, such as
  // 0x88760820, get the unknown text.
  const std::pair<uint32_t, const char*> table[] = {
      {0, "D3D_OK"},
      {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
      {0x88760818, "D3DERR_WRONGTEXTUREFORMAT"},
      {0x88760819, "D3DERR_UNSUPPORTEDCOLOROPERATION "},
      {0x8876081A, "D3DERR_UNSUPPORTEDCOLORARG "},
      {0x8876081B, "D3DERR_UNSUPPORTEDALPHAOPERATION "},
      {0x8876081C, "D3DERR_UNSUPPORTEDALPHAARG "},
      {0x8876081D, "D3DERR_TOOMANYOPERATIONS "},
      {0x8876081E, "D3DERR_CONFLICTINGTEXTUREFILTER"},
      {0x8876081F, "D3DERR_UNSUPPORTEDFACTORVALUE"},
      {0x88760820, "UNKNOWN ERROR ... $88760820"},
      {0x88760821, "D3DERR_CONFLICTINGRENDERSTATE"},
      {0x88760822, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
      {0x88760826, "D3DERR_CONFLICTINGTEXTUREPALETTE "},
      {0x88760827, "D3DERR_DRIVERINTERNALERROR "},
      {0x88760866, "D3DERR_NOTFOUND"},
      {0x88760867, "D3DERR_MOREDATA"},
      {0x88760868, "D3DERR_DEVICELOST"},
      {0x88760869, "D3DERR_DEVICENOTRESET"},
      {0x8876086A, "D3DERR_NOTAVAILABLE"},
      {0x8876086B, "D3DERR_INVALIDDEVICE "},
      {0x8876086C, "D3DERR_INVALIDCALL "},
      {0x8876086D, "D3DERR_DRIVERINVALIDCALL "},
      {0x8007000E, "UNKNOWN ERROR ... $8007000e"},
      {0xFFFFFFFF, "UNKNOWN ERROR ... $ffffffff"},
  };
  // The code is printed in hex when a name does not match.
  for (auto [code, name] : table) EXPECT_EQ(GetD3DErrorName(int32_t(code)), name) << std::hex << code;
}

TEST_F(BrennoxLogTest, FormatNameTable) {
  // Codes without an entry, such as 31 and 65, give "UNKNOWN".
  const std::pair<uint32_t, const char*> table[] = {
      {20, "R8G8B8"},        {21, "A8R8G8B8"},     {22, "X8R8G8B8"},   {23, "R5G6B5"},   {24, "X1R5G5B5"},
      {25, "A1R5G5B5"},      {26, "A4R4G4B4"},     {27, "R3G3B2"},     {28, "A8"},       {29, "A8R3G3B2"},
      {30, "X4R4G4B4"},      {40, "A8P8"},         {41, "P8"},         {50, "L8"},       {51, "A8L8"},
      {52, "A4L4"},          {60, "V8U8"},         {61, "L6V5U5"},     {62, "X8L8V8U8"}, {63, "Q8W8V8U8"},
      {64, "V16U16"},        {70, "D16_LOCKABLE"}, {71, "D32"},        {73, "D15S1"},    {75, "D24S8"},
      {77, "D24X8"},         {79, "D24X4S4"},      {80, "D16"},        {100, "VERTEXDATA"},
      {101, "INDEX16"},      {102, "INDEX32"},     {0x31545844, "DXT1"}, {0x32545844, "DXT2"},
      {0x33545844, "DXT3"},  {0x34545844, "DXT4"}, {0x35545844, "DXT5"}, {0x32595559, "YUY2"},
      {0x59565955, "UYVY"},  {0, "UNKNOWN"},       {31, "UNKNOWN"},    {65, "UNKNOWN"},  {0x36545844, "UNKNOWN"},
  };
  for (auto [code, name] : table) EXPECT_EQ(GetFormatName(code), name) << code;
}

TEST_F(BrennoxLogTest, ConstantLists) {
  using namespace plat::gfx;
  EXPECT_EQ(FormatsOpaque, (TBXFormatList{FMT_X8R8G8B8, FMT_R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5}));
  EXPECT_EQ(FormatsAlpha, (TBXFormatList{FMT_A8R8G8B8, FMT_A4R4G4B4, FMT_A1R5G5B5}));
  // This order is the one DepthFormatIsTheFirstOfTheListThatTheAdapterTakes relies on: the first
  // accepted entry is used.
  EXPECT_EQ(FormatsDepth, (TBXFormatList{FMT_D32, FMT_D24X8, FMT_D16_LOCKABLE, FMT_D16}));
  EXPECT_EQ(SpriteFVF, 0x2C4u);
  // A stride of 40 bytes is why the sprite buffer in BufferTest puts vertex 10 at 400 bytes.
  EXPECT_EQ(FvfStride(SpriteFVF), 40u);
}

TEST_F(BrennoxLogTest, HaltOnErrorLogsThenEndsTheProgram) {
  // The child writes the same log file (fork style: it shares the set-up).
  GTEST_FLAG_SET(death_test_style, "fast");
  // If the check did not halt, _Exit(0) would end the child with code 0 and the expectation of
  // EXIT_FAILURE would fail.
  EXPECT_EXIT(
      {
        SetLog(true, false, true);
        BrennoxCheck(int32_t(0x88760868u), "fatal");
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "");
  // The parent reads the line the child wrote before exiting.
  EXPECT_EQ(LogText(), "#00001 | fatal(Error Code = D3DERR_DEVICELOST)\n");
  // Without the option the program goes on.
  SetLog(false, false, false);
  // With halting off, the same check returns its code and the program continues.
  EXPECT_EQ(BrennoxCheck(5, "x"), 5);
}

TEST_F(BrennoxLogTest, ALogThatCannotBeWrittenIsNotFatal) {
  // The folder does not exist, so no file can be opened.
  BrennoxSetLogPath(dir_->File("missing-folder/log.txt"));
  SetLog(true, true);
  BrennoxWriteLog("nowhere to go");
  EXPECT_EQ(BrennoxCheck(1, "still fine"), 1);
  // Lines that cannot be written are dropped and not counted.
  EXPECT_EQ(BrennoxLogState().LogLineCount, 0);
}

TEST_F(BrennoxLogTest, DefaultLogSitsBesideTheExecutable) {
  // An empty path goes back to the default file beside the executable.
  BrennoxSetLogPath({});
  EXPECT_EQ(BrennoxLogPath(), plat::fs::ProgramFolder() + "/Brennox_DebugLog.txt");
}

TEST_F(BrennoxLogTest, FormatHelperUsesPrintfRules) {
  // "%.5d" pads 7 to 00007 and "%s" inserts the indent string, as the log lines use.
  EXPECT_EQ(BrennoxFormat("#%.5d | %s%s", 7, "  ", "x"), "#00007 |   x");
  EXPECT_EQ(BrennoxFormat("%.8x", 0x1234abcdu), "1234abcd");
  EXPECT_EQ(BrennoxFormat("%s", ""), "");
}

}  // namespace
