// The scripted players' key tapes: written run-length coded, read back the
// same, and refused whole when a file is not a tape.
#include <gtest/gtest.h>

#include <string>

#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tools/fixtures/InputTape.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlfix::InputTape;

TEST(InputTape, RunsOfEqualStepsAreOneLineAndReadBackTheSame) {
  InputTape tape;
  // Both keys must map to a nonzero bit for the two runs below to differ.
  const uint32_t z = InputTape::Bit('Z'), right = InputTape::Bit(plat::app::VK_RIGHT);
  ASSERT_NE(z, 0u);
  ASSERT_NE(right, 0u);
  for (int i = 0; i < 300; ++i) tape.Record(0);
  for (int i = 0; i < 5; ++i) tape.Record(z | right);
  tape.Record(z);
  tape.Mark("busiest", 302);
  const std::string text = tape.Text();
  // Three hundred equal steps with no keys make one line, "300 0", and the run of 5 starts on the
  // next line. The end line carries the total: 300 + 5 + 1 = 306.
  EXPECT_NE(text.find("\n300 0\n5 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nend 306\n"), std::string::npos) << text;

  vlfix::TempDir dir("vl-tape");
  std::string why;
  ASSERT_TRUE(tape.Save(dir.File("run.tape"), &why)) << why;
  InputTape back;
  ASSERT_TRUE(back.Load(dir.File("run.tape"), &why)) << why;
  EXPECT_EQ(back.Steps(), tape.Steps());
  EXPECT_EQ(back.MarkOf("busiest"), 302);
  EXPECT_EQ(back.MarkOf("other"), -1);
  // FirstDifference gives -1 for equal tapes and otherwise the first differing step. One extra
  // step on back makes it 306, the index just past the shared steps.
  EXPECT_EQ(InputTape::FirstDifference(tape, back), -1);
  back.Record(0);
  EXPECT_EQ(InputTape::FirstDifference(tape, back), 306);
  // At reads as no keys beyond the last step rather than failing.
  EXPECT_EQ(back.At(100000), 0u) << "no keys past the end";
}

TEST(InputTape, AFileThatIsNotATapeIsRefusedWithAReasonAndLeavesNothing) {
  // head is the magic line plus the second line of an empty tape's Text, newline included. Each
  // bad case therefore differs from a good tape only in what follows.
  const std::string head = "varnolith input tape 1\n" + [] {
    std::string s = InputTape().Text();
    return s.substr(s.find('\n') + 1, s.find('\n', s.find('\n') + 1) - s.find('\n'));
  }();
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another file", "hello\n"},
      {"another key list", "varnolith input tape 1\nkeys Z X\n1 0\nend 1\n"},
      {"a run of nothing", head + "0 1\nend 0\n"},
      {"a key past the list", head + "1 ffffffff\nend 1\n"},
      {"a run of too many steps", head + "99999999999 1\nend 99999999999\n"},
      {"a wrong total", head + "3 1\nend 4\n"},
      {"no end", head + "3 1\n"},
      {"junk after a run", head + "3 1 x\nend 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InputTape tape;
    // The tape holds a step and a mark before each Parse, so the checks show that a refused text
    // clears both.
    tape.Record(1);
    tape.Mark("busiest", 0);
    std::string why;
    EXPECT_FALSE(tape.Parse(c.text, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(tape.Empty());
    EXPECT_EQ(tape.MarkOf("busiest"), -1);
  }
  InputTape ok;
  EXPECT_TRUE(ok.Parse(head + "3 1\nend 3\n"));
  EXPECT_EQ(ok.Size(), 3u);
}

TEST(InputTape, InjectPressesExactlyTheTapesKeys) {
  // Q is pressed first; Inject must release it and hold exactly the mask's keys, with bit 0x8000
  // of GetKeyState as the down flag.
  plat::input::ScopedInputInjection injection;
  plat::input::InjectKey('Q', true);
  const uint32_t mask = InputTape::Bit('X') | InputTape::Bit(plat::app::VK_UP) | InputTape::Bit('P');
  InputTape::Inject(mask);
  EXPECT_EQ(InputTape::Held(), mask);
  EXPECT_FALSE(plat::input::GetKeyState('Q') & 0x8000);
  InputTape::Inject(0);
  EXPECT_EQ(InputTape::Held(), 0u);
}

}  // namespace
