// Errors as a person reads them: the engine's Shift-JIS messages become
// UTF-8 where they join a message; the program's own stay as they are.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/PersonText.h"
#include "core/ScriptEngine.h"
#include "engine/audio/OggDataLib.h"
#include "engine/audio/Sound.h"
#include "engine/base/ZRArc.h"

namespace {

TEST(PersonText, EngineErrorsAreConvertedOwnErrorsKept) {
  // The decoder binding names the library a Linux user installs.
  try {
    TVorbisFileDLL dll;
    dll.Load("libvl-no-such-decoder.so.9");
    FAIL() << "loaded";
  } catch (const EOggError& e) {
    EXPECT_EQ(ErrorText(e), "libvorbisfileが存在しません。\n(libvl-no-such-decoder.so.9)");
  }
  EXPECT_EQ(ErrorText(EVocrin("\x83\x54\x83\x45\x83\x93\x83\x68")), "サウンド");
  EXPECT_EQ(ErrorText(EZRAError(EZRAError::TKind::NotArchive, kZRAMsgNotArchive)),
            "Zarnel Archiveの扱えるデータではありません");
  // The program's own messages are UTF-8 already and pass unchanged.
  EXPECT_EQ(ErrorText(std::runtime_error("scene 3: ファイル")), "scene 3: ファイル");
  EXPECT_EQ(GameTextToUtf8("\x93\xfa\x96\x7b"), "日本");
}

TEST(PersonText, ScriptTextQuotedInAMessageIsUtf8) {
  SetScriptLog([](const std::string&) {});
  TScriptEngine engine(nullptr);
  // A command the engine does not know, named in Shift-JIS ("テスト").
  engine.LoadFromText("0,0,0,\x83\x65\x83\x58\x83\x67,0,\r\n", "stage9.txt");
  ASSERT_EQ(engine.Warnings.size(), 1u);
  EXPECT_NE(engine.Warnings[0].find("unknown command 'テスト'"), std::string::npos) << engine.Warnings[0];
  SetScriptLog(nullptr);
}

}  // namespace
