// Members written by the fixture writer come back byte for byte through the
// reader, stored and byte-pair encoded, and the decoder's documented corner
// cases behave as the archive format defines them.
#include <gtest/gtest.h>

#include <numeric>

#include "engine/base/ZRArc.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/TempDir.h"

using vlfix::Bytes;

namespace {

Bytes TextBytes(size_t n) {
  static const char* words[] = {"enemy", "stage", "boss", "mesh", ",", "\r\n", "0", "12", "texture", " "};
  Bytes out;
  uint32_t k = 7;
  while (out.size() < n) {
    k = k * 1103515245u + 12345u;
    const char* w = words[(k >> 16) % 10];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

Bytes BitmapBytes(int w, int h) {
  return vlfix::EncodeBmp(vlfix::AtlasImage(w, h, 32, 3), {vlfix::BmpFormat::Argb32, false});
}

Bytes AllByteValues(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 7 + i / 256);
  return out;
}

struct Payload {
  const char* label;
  Bytes data;
};

std::vector<Payload> Payloads() {
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"two equal bytes", {0, 0}},
      {"long run", Bytes(100000, 0xAB)},
      {"text", TextBytes(20000)},
      {"noise", vlfix::NoiseBytes(30000, 5)},
      {"every byte value", AllByteValues(9000)},
      {"bitmap", BitmapBytes(128, 96)},
  };
}

}  // namespace

class RoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(RoundTrip, EveryPayloadComesBackWhole) {
  const bool compressed = GetParam();
  auto payloads = Payloads();
  vlfix::ArchiveWriter w(compressed);
  for (auto& p : payloads) w.Add(p.label, p.data);
  TZRArchive a(w.Build(), "test");
  EXPECT_EQ(a.Compressed(), compressed);
  ASSERT_EQ(a.Entries().size(), payloads.size());
  for (auto& p : payloads) {
    SCOPED_TRACE(p.label);
    EXPECT_EQ(a.ExtractBytes(p.label), p.data);
    auto s = a.Extract(p.label);
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(s->Bytes(), p.data);
  }
}

TEST_P(RoundTrip, LargeBitmapMemberThroughTheFile) {
  const bool compressed = GetParam();
  vlfix::TempDir dir("zra");
  Bytes big = BitmapBytes(1024, 768);  // about 3 MB
  Bytes noise = vlfix::NoiseBytes(1 << 20, 9);
  vlfix::ArchiveWriter w(compressed);
  w.Add("big.bmp", big).Add("noise.bin", noise);
  w.Write(dir.File("Big.BIN"));
  EXPECT_EQ(ExtractFromArchive(dir.File("Big.BIN"), "big.bmp")->Bytes(), big);
  EXPECT_EQ(ExtractFromArchive(dir.File("Big.BIN"), "noise.bin")->Bytes(), noise);
}

INSTANTIATE_TEST_SUITE_P(Archive, RoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compressed" : "Stored"; });

TEST(BytePairEncoder, ShrinksRedundantDataAndNeverLosesAny) {
  struct Case {
    const char* label;
    Bytes data;
    bool shrinks;
  };
  std::vector<Case> cases = {
      {"text", TextBytes(50000), true},
      {"bitmap", BitmapBytes(256, 256), true},
      {"run", Bytes(70000, 3), true},
      {"noise", vlfix::NoiseBytes(20000, 2), false},
  };
  for (size_t block : {size_t(1), size_t(7), size_t(5000), size_t(65536)}) {
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " block " + std::to_string(block));
      vlfix::BpeOptions opt;
      opt.blockSize = block;
      Bytes packed = vlfix::BpeEncode(c.data, opt);
      EXPECT_EQ(BPEDecodeBytes(packed, uint32_t(c.data.size())), c.data);
      if (c.shrinks && block >= 5000) {
        EXPECT_LT(packed.size(), c.data.size() / 2);
      }
    }
  }
}

TEST(BytePairDecoder, TableRunsFollowTheFormat) {
  // A count byte of 255 skips 128 codes, then one entry follows: code 128
  // stands for "AB". 254 then skips the remaining 127 codes.
  Bytes b = {255, 'A', 'B', 254};
  vlfix::AppendU32(b, 3);
  b.insert(b.end(), {128, 'x', 128});
  EXPECT_EQ(BPEDecodeBytes(b, 5), vlfix::ToBytes("ABxAB"));

  // A run that reaches code 256 in its middle ends the table there: count
  // 10 asks for 11 entries but only codes 250..255 remain; the block length
  // follows at once.
  Bytes t = {128 + 122, 123};  // skip 123 codes (0..122), entry for 123: literal
  t.push_back(127 + 126);    // skip 126 codes (124..249), then entry for 250
  t.insert(t.end(), {'q', 'r'});
  t.push_back(10);           // 11 entries asked, codes 251..255 left
  for (int c = 251; c < 256; ++c) t.push_back(uint8_t(c));
  vlfix::AppendU32(t, 2);
  t.insert(t.end(), {250, 'z'});
  EXPECT_EQ(BPEDecodeBytes(t, 3), vlfix::ToBytes("qrz"));
}

TEST(BytePairDecoder, EmptyBlocksAndSeveralBlocks) {
  vlfix::BpeTable plain;
  vlfix::BpeTable pairs;
  pairs.Pair(200, 'h', 'i').Pair(201, 200, '!');
  Bytes b = vlfix::BpeBlock(plain, {});  // length 0: no output
  Bytes second = vlfix::BpeBlock(pairs, std::vector<uint8_t>{201, ' ', 200});
  b.insert(b.end(), second.begin(), second.end());
  Bytes third = vlfix::BpeBlock(plain, std::vector<uint8_t>{201});  // 201 is a literal again
  b.insert(b.end(), third.begin(), third.end());
  Bytes want = vlfix::ToBytes("hi! hi");
  want.push_back(201);
  EXPECT_EQ(BPEDecodeBytes(b, uint32_t(want.size())), want);
  EXPECT_TRUE(BPEDecodeBytes({}, 0).empty());
}

TEST(BytePairDecoder, DeepestChainThatFitsTheStackExpands) {
  // Codes 1..255 each stand for (previous code, 0): a chain 255 deep, the
  // longest a table without cycles can have; code 255 expands to 256 zeros.
  vlfix::BpeTable t;
  for (int c = 1; c < 256; ++c) t.Pair(uint8_t(c), uint8_t(c - 1), 0);
  Bytes b = vlfix::BpeBlock(t, std::vector<uint8_t>{255, 0, 255, 3});
  EXPECT_EQ(BPEDecodeBytes(b, 256 + 1 + 256 + 4), Bytes(517, 0));

  // The same chain leaning right.
  vlfix::BpeTable r;
  for (int c = 1; c < 256; ++c) r.Pair(uint8_t(c), 0, uint8_t(c - 1));
  EXPECT_EQ(BPEDecodeBytes(vlfix::BpeBlock(r, std::vector<uint8_t>{255}), 256), Bytes(256, 0));
}

TEST(BytePairDecoder, DoublingCodesExpandToLongOutput) {
  // Code 1 = (0, 0), code k = (k-1, k-1): code 20 expands to 2^20 zero bytes.
  vlfix::BpeTable t;
  t.Pair(1, 0, 0);
  for (int c = 2; c <= 20; ++c) t.Pair(uint8_t(c), uint8_t(c - 1), uint8_t(c - 1));
  Bytes out = BPEDecodeBytes(vlfix::BpeBlock(t, std::vector<uint8_t>{20, 3}), (1u << 20) + 8);
  ASSERT_EQ(out.size(), (1u << 20) + 8);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0; }));
}

TEST(BytePairDecoder, StreamEntryPointReadsFromThePositionToTheEnd) {
  Bytes data = TextBytes(3000);
  Bytes packed = vlfix::BpeEncode(data);
  Bytes framed = vlfix::ToBytes("junk");
  framed.insert(framed.end(), packed.begin(), packed.end());
  TMemoryStream src(framed);
  src.SetPosition(4);
  auto out = BPEDecode(src, uint32_t(data.size()));
  EXPECT_EQ(out->Position(), 0);
  EXPECT_EQ(out->Bytes(), data);
}

TEST(ArchiveHeader, FlagOtherThanOneMeansStoredAndUnusedBytesAreIgnored) {
  Bytes payload = vlfix::ToBytes("plain bytes, never encoded");
  for (uint32_t flag : {0u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(flag);
    vlfix::ArchiveWriter w(false);
    w.SetFlag(flag).SetHeaderFill(0xEE).Add("a.txt", payload);
    TZRArchive a(w.Build(), "t");
    EXPECT_FALSE(a.Compressed());
    EXPECT_EQ(a.ExtractBytes("a.txt"), payload);
  }
  vlfix::ArchiveWriter c(true);
  c.SetHeaderFill(0x5A).Add("a.txt", payload);
  EXPECT_EQ(TZRArchive(c.Build(), "t").ExtractBytes("a.txt"), payload);
}

TEST(ArchiveHeader, IsZRAHeaderLooksAtBytesFourToSeven) {
  Bytes h(256, 0);
  std::memcpy(h.data() + 4, "ZRA0", 4);
  EXPECT_TRUE(IsZRAHeader(h));
  h[7] = '1';
  EXPECT_FALSE(IsZRAHeader(h));
  EXPECT_FALSE(IsZRAHeader(std::span<const uint8_t>(h.data(), 7)));
}

TEST(ArchiveStream, HeaderAtTheStreamPositionAndAbsoluteOffsets) {
  // The archive is preceded by 100 bytes; its offsets are positions in the
  // whole stream, so the writer's offsets get shifted by 100.
  vlfix::ArchiveLayout layout;
  Bytes archive = vlfix::ArchiveWriter(true).AddText("m.txt", "hello hello hello").Build(&layout);
  vlfix::PutU32(archive, layout.members[0].entryPos, uint32_t(layout.members[0].dataPos + 100));
  Bytes whole(100, 0x11);
  whole.insert(whole.end(), archive.begin(), archive.end());
  TMemoryStream s(whole);
  s.SetPosition(100);
  auto m = ExtractFromStream(s, "M.TXT");
  EXPECT_EQ(m->Position(), 0);
  EXPECT_EQ(m->Bytes(), vlfix::ToBytes("hello hello hello"));
}

TEST(ArchiveListing, EntriesKeepIndexOrderAndSizes) {
  vlfix::ArchiveWriter w(true);
  w.AddText("b.txt", std::string(42, 'b')).AddText("A.txt", "a");
  TZRArchive a(w.Build(), "t");
  ASSERT_EQ(a.Entries().size(), 2u);
  EXPECT_EQ(a.Entries()[0].ID, "b.txt");
  EXPECT_EQ(a.Entries()[0].UnpackedSize, 42u);
  EXPECT_LT(a.Entries()[0].PackedSize, 42u);
  EXPECT_EQ(a.Entries()[1].ID, "A.txt");
  EXPECT_EQ(a.ExtractBytesAt(1), vlfix::ToBytes("a"));
}
