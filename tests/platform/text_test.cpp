// Shift-JIS texts of the game converted for a person: UTF-8.
#include <gtest/gtest.h>

#include "platform/base/Text.h"

namespace {

TEST(ShiftJisText, ConvertsToUtf8) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string utf8;
  } cases[] = {
      {"ASCII stays", "Data/sound8.BIN: 42 ~ \\", "Data/sound8.BIN: 42 ~ \\"},
      {"empty", "", ""},
      // The colour-depth message of start-up.
      {"kanji and kana",
       "\x89\xe6\x96\xca\x82\xcc\x90\x46\x90\x94\x82\xf0\x31\x36\x62\x69\x74\x82\xa9\x33\x32\x62\x69\x74\x82\xc9"
       "\x82\xb5\x82\xc4\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2",
       "画面の色数を16bitか32bitにして起動してください"},
      {"half-width katakana", "\xb1\xb2", "ｱｲ"},
      {"the code page's own tilde", "0\x81\x60" "15", "0～15"},
      // A lead byte without its second byte, and a byte no character starts with.
      {"cut short", "ab\x82", "ab\xEF\xBF\xBD"},
      {"invalid byte in the middle", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::text::ShiftJisToUtf8(c.sjis), c.utf8);
  }
}

}  // namespace
