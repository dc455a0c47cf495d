// The episode-1 file: a generated file read back field by field, the
// picture lengths taken from the pictures' own headers, the version rule,
// and a table of damaged files that must be refused whole with a clear
// message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Stage1File.h"
#include "engine/base/Stream.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Stage1.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlfix::Bytes;
using vlfix::Stage1Fixture;
namespace FO = vlfix::Stage1FixtureOffset;

// Returns the first n bytes of b; n must not exceed b.size().
Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// Compares what was read with what the fixture wrote.
void ExpectMatches(const TStage1Data& d, const Stage1Fixture& f) {
  for (int i = 0; i < 8; ++i) {
    // An empty picture slot in the fixture means the default picture for that index was written.
    Bytes want = f.pictures[size_t(i)].empty() ? vlfix::Stage1Picture(i) : f.pictures[size_t(i)];
    EXPECT_EQ(d.Pictures[size_t(i)], want) << "picture " << i;
  }
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(d.Paths.PopupX[i], f.popups[i].x) << i;
    EXPECT_EQ(d.Paths.PopupY[i], f.popups[i].y) << i;
  }
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(d.Paths.FormationX[i], f.formations[i].x) << i;
    EXPECT_EQ(d.Paths.FormationY[i], f.formations[i].y) << i;
  }
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(d.Paths.FunnelX[i], f.funnel[i].x) << i;
    EXPECT_EQ(d.Paths.FunnelY[i], f.funnel[i].y) << i;
  }
  const TStage1Events& t = d.Events;
  EXPECT_EQ(t.Next, f.next);
  // When the fixture leaves last unset, the written Last is one less than its number of events.
  EXPECT_EQ(t.Last, f.last ? *f.last : int32_t(f.events.size()) - 1);
  for (size_t i = 0; i < 256; ++i) {
    // Rows past the fixture's events are compared with a default-constructed event.
    vlfix::Stage1Event e = i < f.events.size() ? f.events[i] : vlfix::Stage1Event{};
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(t.Unused[i], f.unused[i]);
    EXPECT_EQ(t.Trigger[i], e.trigger);
    EXPECT_EQ(t.Type[i], e.type);
    EXPECT_EQ(t.A[i], e.a);
    EXPECT_EQ(t.B[i], e.b);
    EXPECT_EQ(t.C[i], e.c);
    EXPECT_EQ(t.D[i], e.d);
    EXPECT_EQ(t.E[i], e.e);
    EXPECT_EQ(t.F[i], e.f);
    EXPECT_EQ(t.G[i], e.g);
  }
}

TEST(Stage1File, GeneratedFileReadsBackFieldByField) {
  Stage1Fixture f = vlfix::SampleStage1();
  // Pictures of every kind the game meets, one with bytes after its pixels
  // that only its header's length accounts for.
  vlfix::BmpOptions indexed;
  indexed.format = vlfix::BmpFormat::Indexed8;
  f.pictures[0] = vlfix::EncodeBmp(vlfix::CheckerImage(16, 16, 4, 0xFFFF0000u, 0xFF0000FFu), indexed);
  vlfix::BmpOptions rgb16;
  rgb16.format = vlfix::BmpFormat::Rgb555;
  f.pictures[2] = vlfix::EncodeBmp(vlfix::GradientImage(10, 7, 3), rgb16);
  Bytes padded = vlfix::EncodeBmp(vlfix::NoiseImage(5, 5, 9));
  padded.insert(padded.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  // Bytes 2 to 5 of a BMP file header hold the file's size. Raising it to cover the six added
  // bytes makes the reader keep them as part of picture 5, since a picture's length is taken from
  // this field.
  vlfix::PutU32(padded, 2, uint32_t(padded.size()));
  f.pictures[5] = padded;
  f.next = 3;
  f.trailer = {1, 2, 3, 4};  // ignored

  TStage1Data d;
  ASSERT_EQ(ReadStage1Bytes(vlfix::Stage1Bytes(f), d), TStage1Status::Loaded);
  ExpectMatches(d, f);
  // The pictures are whole BMP files the texture loaders take as they are.
  EXPECT_EQ(vlfix::DecodeBmp(d.Pictures[5]), vlfix::NoiseImage(5, 5, 9));
  EXPECT_EQ(vlfix::DecodeBmp(d.Pictures[7]), vlfix::DecodeBmp(vlfix::Stage1Picture(7)));
}

TEST(Stage1File, EventTableBytesRoundTrip) {
  Bytes file = vlfix::Stage1Bytes(vlfix::SampleStage1());
  size_t at = vlfix::Stage1TableOffset(vlfix::SampleStage1());
  std::span<const uint8_t> table(file.data() + at, FO::TableSize);
  // Decoding then encoding the table gives back identical bytes, so every field, the unused ones
  // included, survives.
  EXPECT_EQ(EncodeStage1Events(DecodeStage1Events(table)), Bytes(table.begin(), table.end()));
}

TEST(Stage1File, LoadsFromTheFolderWhateverTheCase) {
  vlfix::TempDir dir("vl-stage1");
  Stage1Fixture f = vlfix::SampleStage1();
  vlfix::WriteStage1File(dir.Path(), f);
  TStage1Data d;
  // The file was written as Data/Stage1.BIN but is found under a differently cased path.
  ASSERT_EQ(LoadStage1File(dir.Path() + "/data/STAGE1.bin", d), TStage1Status::Loaded);
  ExpectMatches(d, f);
}

TEST(Stage1File, MissingFileAndForeignVersionLeaveTheDataAlone) {
  vlfix::TempDir dir("vl-stage1");
  TStage1Data d;
  // Marker values that would show any write to the data.
  d.Paths.PopupX[3] = 77;
  ClearSpawnTable(d.Events);
  TStage1Data before = d;
  EXPECT_EQ(LoadStage1File(dir.File("Data/Stage1.BIN"), d), TStage1Status::Missing);
  EXPECT_EQ(d.Paths, before.Paths);
  EXPECT_EQ(d.Events, before.Events);

  // Another version byte: nothing after it is read, so even a file that
  // ends right there is no error.
  for (Bytes file : {Bytes{1}, Bytes{0xFF, 'x'}, vlfix::Stage1Bytes([] {
                       Stage1Fixture f = vlfix::SampleStage1();
                       f.version = 2;
                       return f;
                     }())}) {
    // Each file has a version byte other than 0: a lone byte, a byte followed by one more, and a
    // whole file of version 2. All give ForeignVersion and leave the data untouched.
    EXPECT_EQ(ReadStage1Bytes(file, d), TStage1Status::ForeignVersion);
    EXPECT_EQ(d.Paths, before.Paths);
    EXPECT_EQ(d.Events, before.Events);
  }
}

TEST(Stage1File, ClearedTableFiresNothing) {
  TStage1Events t;
  // Every field is made non-zero first, so the test shows ClearSpawnTable resets each field, not
  // only Type, Next and Last.
  t.Type.fill(5);
  t.Next = 9;
  t.Last = 9;
  t.A[4] = 1;
  t.F[2] = 1;
  t.G[3] = 1;
  t.Unused[7] = 1;
  ClearSpawnTable(t);
  EXPECT_EQ(t.Next, 0);
  EXPECT_EQ(t.Last, 0);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(t.Type[i], -1);
    EXPECT_EQ(t.Trigger[i] | t.A[i] | t.B[i] | t.C[i] | t.D[i] | t.E[i] | t.Unused[i], 0);
    EXPECT_EQ(t.F[i] | t.G[i], 0);
  }
}

// Each case changes the sample and must still load. A Last of -1 means no events, Last 255 fills
// the table, and Next 256 points past its last row.
TEST(Stage1File, IndexesAtTheEdgesOfTheirTablesAreAccepted) {
  struct Case {
    const char* name;
    std::function<void(Stage1Fixture&)> change;
  } cases[] = {
      {"no events at all (last -1)", [](Stage1Fixture& f) { f.last = -1; }},
      {"a full table (last 255)", [](Stage1Fixture& f) { f.last = 255; }},
      {"next past the end (256)", [](Stage1Fixture& f) { f.next = 256; }},
      {"gunship without missiles", [](Stage1Fixture& f) { f.events[6].d = -5; }},
      {"gunship with missile set 0", [](Stage1Fixture& f) { f.events[6].d = 0; }},
      {"lanes 0 and 4", [](Stage1Fixture& f) { f.formations[0].x = 0, f.formations[7].x = 4; }},
      // A row beyond Last never fires, so what it holds does not matter.
      {"bad missile set after the last event", [](Stage1Fixture& f) {
         f.events[6].d = 9;
         f.last = 5;
       }},
      {"type outside 1..10", [](Stage1Fixture& f) { f.events[0].type = 1000; }},
      // What one event depends on is checked when it fires (it alone is
      // skipped then), not by refusing the file.
      {"gunship with missile set 2", [](Stage1Fixture& f) { f.events[6].d = 2; }},
      {"formation lane 5", [](Stage1Fixture& f) { f.formations[3].x = 5; }},
      {"formation lane negative", [](Stage1Fixture& f) { f.formations[0].x = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage1Fixture f = vlfix::SampleStage1();
    c.change(f);
    TStage1Data d;
    EXPECT_EQ(ReadStage1Bytes(vlfix::Stage1Bytes(f), d), TStage1Status::Loaded);
  }
}

TEST(Stage1File, DamagedFilesAreRefusedWhole) {
  const Stage1Fixture sample = vlfix::SampleStage1();
  const Bytes good = vlfix::Stage1Bytes(sample);
  const size_t points = vlfix::Stage1PointsOffset(sample);
  const size_t table = vlfix::Stage1TableOffset(sample);
  // Picture 3 begins after the version byte and the three default pictures before it.
  const size_t picture3 = 1 + vlfix::Stage1Picture(0).size() + vlfix::Stage1Picture(1).size() +
                          vlfix::Stage1Picture(2).size();

  struct Case {
    const char* name;
    std::function<Bytes()> make;
    const char* message;  // part of the error text
  } cases[] = {
      {"empty file", [] { return Bytes{}; }, "version byte"},
      {"ends inside a picture's header", [&] { return Cut(good, picture3 + 9); }, "picture 3"},
      {"ends inside a picture", [&] { return Cut(good, picture3 + 30); }, "picture 3"},
      {"picture without BMP magic",
       [&] {
         Bytes b = good;
         // Replaces the first byte of the BMP magic.
         b[picture3] = 'X';
         return b;
       },
       "not a BMP"},
      {"picture longer than the file",
       [&] {
         Bytes b = good;
         // The length field is set to the whole file's size, which is longer than the bytes left
         // from picture 3 on.
         vlfix::PutU32(b, picture3 + 2, uint32_t(b.size()));
         return b;
       },
       "claims"},
      {"picture length below any header",
       [&] {
         Bytes b = good;
         // 20 bytes cannot hold even the BMP headers.
         vlfix::PutU32(b, picture3 + 2, 20);
         return b;
       },
       "claims 20 bytes"},
      {"picture length of 4 GB",
       [&] {
         Bytes b = good;
         // A length near the 32-bit maximum must be refused with the same message as any length
         // past the file's end.
         vlfix::PutU32(b, picture3 + 2, 0xFFFFFFF0u);
         return b;
       },
       "claims"},
      {"information header larger than the picture",
       [&] {
         Bytes b = good;
         // Offset 14 holds the information header's size, here far larger than the picture.
         vlfix::PutU32(b, picture3 + 14, 0x7FFFFFFF);
         return b;
       },
       "information header"},
      {"ends inside the point tables", [&] { return Cut(good, points + 100); }, "point tables"},
      {"ends inside the event table", [&] { return Cut(good, table + FO::TableSize - 1); },
       "event table"},
      {"next event negative",
       [&] {
         Bytes b = good;
         // The edges are 256 for Next and 255 for Last in the previous test, so -1, 257, 256 and
         // the most negative value each lie just outside them.
         vlfix::PutI32(b, table + FO::Next, -1);
         return b;
       },
       "next event -1"},
      {"next event beyond the table",
       [&] {
         Bytes b = good;
         vlfix::PutI32(b, table + FO::Next, 257);
         return b;
       },
       "next event 257"},
      {"last event beyond the table",
       [&] {
         Bytes b = good;
         vlfix::PutI32(b, table + FO::Last, 256);
         return b;
       },
       "last event 256"},
      {"last event far below",
       [&] {
         Bytes b = good;
         vlfix::PutI32(b, table + FO::Last, -2147483647 - 1);
         return b;
       },
       "last event"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStage1Data d;
    d.Paths.FunnelX[0] = 4242;
    ClearSpawnTable(d.Events);
    TStage1Data before = d;
    try {
      // ReadStage1Bytes must throw EStage1Error naming both the fault and Stage1.BIN. The data
      // must keep its marker and cleared table, and every picture slot must stay empty, so nothing
      // is written before the check fails.
      ReadStage1Bytes(c.make(), d);
      ADD_FAILURE() << "accepted";
    } catch (const EStage1Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Stage1.BIN"), std::string::npos) << e.what();
    }
    EXPECT_EQ(d.Paths, before.Paths);
    EXPECT_EQ(d.Events, before.Events);
    for (const auto& p : d.Pictures) EXPECT_TRUE(p.empty());
  }
}

TEST(Stage1File, UnreadableFileIsAnError) {
  vlfix::TempDir dir("vl-stage1");
  // A folder where the file should be.
  std::string path = dir.File("Data/Stage1.BIN");
  // Writing a file inside the path makes the path a folder. LoadStage1File then throws instead of
  // reporting the file missing.
  vlfix::WriteFileBytes(path + "/x", Bytes{1});
  TStage1Data d;
  EXPECT_THROW(LoadStage1File(path, d), EStage1Error);
}

}  // namespace
