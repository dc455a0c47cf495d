// Reading the server's replies: lists of any length and upload replies with
// every field damaged in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ranking.h"

namespace {

// Appends v as four bytes, low byte first; the unsigned cast makes -1 come out as four 0xFF bytes.
void Put(std::vector<uint8_t>& b, int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
// n records with places 1.., score 1000 x place; the fields count up.
std::vector<uint8_t> Records(int n) {
  std::vector<uint8_t> b;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < RankingRecordFieldCount; ++k) Put(b, k == 0 ? i + 1 : k == 9 ? 1000 * (i + 1) : 100 * i + k);
  return b;
}

TEST(RankingReplies, ListsOfAnyLength) {
  struct Case {
    size_t Bytes;
    size_t Records;
    int LastFieldsFilled;
  } cases[] = {{0, 0, 0}, {72, 1, 18}, {144, 2, 18}, {100, 2, 7}, {73, 2, 0}, {3, 1, 0}};
  const std::vector<uint8_t> all = Records(3);
  for (const Case& c : cases) {
    const auto list = ReadRankingList(all.data(), c.Bytes);
    ASSERT_EQ(list.size(), c.Records) << c.Bytes;
    if (list.empty()) continue;
    const RankingRecord& last = list.back();
    for (int k = 0; k < RankingRecordFieldCount; ++k) {
      // Records' formula applied to the last record read, and 0 past its complete fields.
      const int32_t want = k < c.LastFieldsFilled ? (k == 0 ? int32_t(list.size()) : k == 9 ? 1000 * int32_t(list.size()) : 100 * int32_t(list.size() - 1) + k) : 0;
      EXPECT_EQ(RankingRecordField(last, k), want) << c.Bytes << " field " << k;
    }
  }
}

TEST(RankingReplies, UploadReplies) {
  // Status, score place, time place, then L1 and n1 records, then L2 and n2 records; L1 and L2 are
  // byte lengths that may disagree with the records that follow.
  auto reply = [](int32_t status, int32_t p1, int32_t p2, int32_t l1, int n1, int32_t l2, int n2) {
    std::vector<uint8_t> b;
    Put(b, status);
    Put(b, p1);
    Put(b, p2);
    Put(b, l1);
    auto r1 = Records(n1);
    b.insert(b.end(), r1.begin(), r1.end());
    Put(b, l2);
    auto r2 = Records(n2);
    b.insert(b.end(), r2.begin(), r2.end());
    return b;
  };
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool Accepted;
    int32_t P1, P2;
    size_t N1, N2;
  };
  // Status 0 with both places and no list lengths: accepted, with both lists empty.
  std::vector<uint8_t> twelve;
  Put(twelve, 0);
  Put(twelve, 3);
  Put(twelve, -1);
  // L1 claims five records but the bytes stop after two (16 header bytes plus 144); only those two
  // are read and the time list is empty.
  std::vector<uint8_t> beyond = reply(0, 0, 0, 72 * 5, 2, 0, 0);
  beyond.resize(16 + 72 * 2);
  const std::string html = "<html><body>busy</body></html>";
  // Too short for a status, a status other than 0, or an HTML page whose first four bytes are not
  // 0: refused, places -1 and lists empty; status 0 with a place cut short keeps that place at -1.
  const Case cases[] = {
      {"empty", {}, false, -1, -1, 0, 0},
      {"2 bytes", {0, 0}, false, -1, -1, 0, 0},
      {"12 bytes", twelve, true, 3, -1, 0, 0},
      {"status 1", reply(1, 0, 0, 72, 1, 72, 1), false, -1, -1, 0, 0},
      {"both lists", reply(0, 1, 0, 144, 2, 72, 1), true, 1, 0, 2, 1},
      {"L1 beyond the data", beyond, true, 0, 0, 2, 0},
      {"negative L1", reply(0, 0, 0, -72, 0, 72, 1), true, 0, 0, 0, 1},
      // The score list runs to the end of the reply (over what would have
      // been L2 and the time list: 292 bytes, five records begun).
      {"L1 0x7FFFFFFF", reply(0, 0, 0, 0x7FFFFFFF, 3, 72, 1), true, 0, 0, 5, 0},
      {"an HTML page", std::vector<uint8_t>(html.begin(), html.end()), false, -1, -1, 0, 0},
      {"a partial place", {0, 0, 0, 0, 5, 0}, true, -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    const TUploadReply u = ReadUploadReply(c.Bytes.data(), c.Bytes.size());
    EXPECT_EQ(u.Accepted, c.Accepted) << c.Name;
    EXPECT_EQ(u.ScorePlace, c.P1) << c.Name;
    EXPECT_EQ(u.TimePlace, c.P2) << c.Name;
    EXPECT_EQ(u.ScoreList.size(), c.N1) << c.Name;
    EXPECT_EQ(u.TimeList.size(), c.N2) << c.Name;
  }
}

}  // namespace
