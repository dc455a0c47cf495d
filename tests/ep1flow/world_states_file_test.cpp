// The file of world states a run leaves for its playback: read back as
// written, a difference named by its step and field, and a damaged file
// refused with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/EpisodeFlow.h"
#include "tools/fixtures/TempDir.h"

namespace {

// Tests the file of world states a run leaves for its playback. The fixture writes three records,
// each a snapshot with a score, through FlowHashFile. One test loads them back and compares steps
// against them. The other stores damaged copies of the good bytes and checks that each load fails
// with a reason. State builds every record with the same frame, changing only object 0's X and HP.
vlgame::Snapshot State(int64_t x, int64_t hp) {
  vlgame::Snapshot s;
  s.Put("Frame", 7);
  s.Put("object[0].X", x);
  s.Put("object[0].HP", hp);
  return s;
}

class WorldStatesFile : public ::testing::Test {
 protected:
  vlfix::TempDir dir{"vl-world-states"};
  std::string path = dir.File("states.bin");

  void WriteRun() {
    vltest::FlowHashFile f;
    ASSERT_TRUE(f.Create(path));
    f.Write(State(10, 5), 100);
    f.Write(State(12, 5), 100);
    f.Write(State(14, 0), 600);
    f.Close();
    // Written counts the records, one per Write, so three here; the third record's score of 600 is
    // what ScoreAt(2) reads back later.
    EXPECT_EQ(f.Written(), 3u);
  }
  std::vector<char> Bytes() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Store(const std::vector<char>& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(b.data(), std::streamsize(b.size()));
  }
};

TEST_F(WorldStatesFile, APlaybackIsComparedStepByStepAndTheFirstDifferenceNamesItsStepAndField) {
  WriteRun();
  vltest::FlowHashFile live;
  std::string why;
  ASSERT_TRUE(live.Load(path, &why)) << why;
  ASSERT_EQ(live.Steps(), 3u);
  EXPECT_EQ(live.ScoreAt(2), 600);
  EXPECT_EQ(live.Compare(0, State(10, 5), 100), "");
  EXPECT_EQ(live.Compare(2, State(14, 0), 600), "");
  // The loaded file is the "live" side and the argument the "playback" side: stored HP 5 against
  // the given 4.
  EXPECT_EQ(live.Compare(1, State(12, 4), 100), "step 1 after the countdown began: object[0].HP: live 5, playback 4");
  EXPECT_EQ(live.Compare(1, State(12, 5), 150), "step 1 after the countdown began: score: live 100, playback 150");
  // One object more in the playback.
  vlgame::Snapshot more = State(10, 5);
  more.Put("object[1].X", 3);
  // A field only the given snapshot has shows "-" on the live side.
  EXPECT_EQ(live.Compare(0, more, 100), "step 0 after the countdown began: object[1].X: live -, playback 3");
  // Step 3 is one past the three stored steps (0 to 2).
  EXPECT_EQ(live.Compare(3, State(14, 0), 600), "step 3 after the countdown began: past the live run's end");
}

TEST_F(WorldStatesFile, ADamagedFileIsRefusedWithItsReason) {
  WriteRun();
  const std::vector<char> good = Bytes();
  struct Case {
    const char* what;
    std::vector<char> bytes;
    const char* reason;
  };
  // Dropping the last three bytes leaves the third record, record 2, incomplete.
  std::vector<char> cut(good.begin(), good.end() - 3);
  std::vector<char> huge = good;
  huge[4] = huge[5] = huge[6] = char(0xFF);  // the first record's field count
  std::vector<char> foreign = good;
  foreign[0] = 'X';
  for (const Case& c : {Case{"cut short", cut, "record 2 is cut short"}, Case{"a huge count", huge, "record 0 is too large"},
                        Case{"another file", foreign, "not a file of world states"}, Case{"empty", {}, "not a file"}}) {
    SCOPED_TRACE(c.what);
    Store(c.bytes);
    vltest::FlowHashFile f;
    std::string why;
    EXPECT_FALSE(f.Load(path, &why));
    // The reason is matched as a substring, so the message may say more.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // A refused load keeps no steps.
    EXPECT_EQ(f.Steps(), 0u);
  }
  vltest::FlowHashFile f;
  std::string why;
  EXPECT_FALSE(f.Load(dir.File("missing.bin"), &why));
  EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
}

}  // namespace
