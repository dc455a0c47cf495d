// Damaged archives: each must raise EZRAError naming what is wrong, through
// memory and through a file, and never hand back a member that is not whole.
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/ZRArc.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/TempDir.h"

using vlfix::ArchiveLayout;
using vlfix::Bytes;

namespace {

// A stored archive with one member "m.bin" of the given bytes.
Bytes Stored(Bytes data, ArchiveLayout* layout) {
  // Builds an uncompressed archive. When layout is non-null, it is filled with the writer's byte
  // positions so a case can patch single fields.
  return vlfix::ArchiveWriter(false).Add("m.bin", data).Build(layout);
}

// A compressed archive whose member "m.bin" has exactly these packed bytes.
Bytes Packed(Bytes packed, uint32_t unpacked) {
  // AddRaw stores the packed bytes unchanged under the given unpacked size, so a case can supply
  // byte-pair data the encoder would never produce.
  return vlfix::ArchiveWriter(true).AddRaw("m.bin", std::move(packed), unpacked).Build();
}

Bytes Truncated(Bytes b, size_t n) {
  // b is taken by value, so the caller's buffer stays whole.
  b.resize(n);
  return b;
}

// With three codes the block length sits at p.size() - 7, just before the codes, so BpeBlock
// writes the table, a four-byte length, and then the codes.
Bytes Block(const vlfix::BpeTable& t, std::vector<uint8_t> codes) { return vlfix::BpeBlock(t, codes); }

// One damaged archive. make builds fresh bytes for each use, kind is the expected error kind, and
// detail must occur in Detail(); an empty detail matches any text.
struct BadCase {
  const char* label;
  std::function<Bytes()> make;
  EZRAError::TKind kind;
  const char* detail;  // expected part of the detail text
};

std::vector<BadCase> BadCases() {
  using K = EZRAError::TKind;
  std::vector<BadCase> c;
  c.push_back({"bad magic", [] {
                 Bytes b = Stored({1, 2, 3}, nullptr);
                 // Byte 7 is the last byte of the magic read at bytes 4 to 7, so changing it gives
                 // NotArchive with no detail required.
                 b[7] = '1';
                 return b;
               },
               K::NotArchive, ""});
  // An empty buffer is Malformed ("too short"), not NotArchive, so length is checked before the
  // magic.
  c.push_back({"empty file", [] { return Bytes{}; }, K::Malformed, "too short"});
  // These eight bytes pass the magic check but end before the rest of the header.
  c.push_back({"magic only", [] { return Bytes{1, 0, 0, 0, 'Z', 'R', 'A', '0'}; }, K::Malformed, "header cut off"});
  c.push_back({"truncated header", [] { return Truncated(Stored({1}, nullptr), 200); }, K::Malformed,
               "header cut off after 200"});
  c.push_back({"count past the file", [] {
                 Bytes b = Stored({1, 2, 3}, nullptr);
                 // Claims two members when only one index entry was written, so the second entry
                 // would lie past the data.
                 vlfix::PutI32(b, ArchiveLayout::kCountPos, 2);
                 return b;
               },
               K::Malformed, "member count 2"});
  c.push_back({"huge count", [] {
                 Bytes b = Stored({1}, nullptr);
                 // INT32_MAX must be rejected with the count named in the detail.
                 vlfix::PutI32(b, ArchiveLayout::kCountPos, INT32_MAX);
                 return b;
               },
               K::Malformed, "member count 2147483647"});
  c.push_back({"name without terminator", [] {
                 ArchiveLayout l;
                 Bytes b = Stored({1}, &l);
                 // Writes 256 bytes of 'm' from the name field onward, so no NUL ends the name.
                 std::fill_n(b.begin() + long(l.members[0].entryPos + ArchiveLayout::kNameField), 256, 'm');
                 return b;
               },
               K::Malformed, "no terminating NUL"});
  c.push_back({"offset past the end", [] {
                 ArchiveLayout l;
                 Bytes b = Stored({1, 2, 3}, &l);
                 // With the offset set to the file size, even a 3-byte member starting there runs
                 // past the end.
                 vlfix::PutU32(b, l.members[0].entryPos, uint32_t(b.size()));
                 return b;
               },
               K::Malformed, "runs past the end"});
  c.push_back({"size past the end", [] {
                 ArchiveLayout l;
                 Bytes b = Stored({1, 2, 3}, &l);
                 vlfix::PutU32(b, l.members[0].entryPos + ArchiveLayout::kUnpackedField, 4);
                 return b;
               },
               K::Malformed, "size 4 runs past the end"});
  c.push_back({"offset plus size wraps 32 bits", [] {
                 ArchiveLayout l;
                 Bytes b = Stored({1, 2, 3}, &l);
                 // 0xFFFFFFF0 + 0x20 = 0x100000010, which is 0x10 in 32 bits and would look like
                 // an end inside the file. The reader must still report it as running past the
                 // end.
                 vlfix::PutU32(b, l.members[0].entryPos, 0xFFFFFFF0u);
                 vlfix::PutU32(b, l.members[0].entryPos + ArchiveLayout::kUnpackedField, 0x20);
                 return b;
               },
               K::Malformed, "runs past the end"});
  c.push_back({"packed size past the end", [] {
                 Bytes b = vlfix::ArchiveWriter(true).AddText("m.bin", "abcabcabc").Build();
                 // 256 + kPackedField patches the packed-size field of the entry at byte 256 to
                 // the whole file size.
                 vlfix::PutU32(b, 256 + ArchiveLayout::kPackedField, uint32_t(b.size()));
                 return b;
               },
               K::Malformed, "packed size"});
  c.push_back({"block claims more codes than it has", [] {
                 Bytes p = Block(vlfix::BpeTable(), {'a', 'b', 'c'});
                 // The length field is raised from 3 to 4 while only three codes follow it.
                 vlfix::PutU32(p, p.size() - 7, 4);
                 return Packed(p, 4);
               },
               K::Malformed, "claims 4 codes but only 3"});
  // 255 skips codes 0 to 127, and entry 128 has left byte 128, its own code, so it is a literal
  // with no right byte. 254 skips 129 to 255, ending the table, and only two of the four length
  // bytes remain.
  c.push_back({"code count cut off", [] { return Packed({255, 128, 254, 1, 0}, 1); }, K::Malformed,
               "code count cut off"});
  // Entry 128 has left byte 'A', which is not its own code, so a right byte must follow; the data
  // ends instead.
  c.push_back({"table cut off before a right byte", [] { return Packed({255, 'A'}, 1); }, K::Malformed,
               "right byte"});
  // Entry 128 is a literal, but the table has not reached code 256, so another count byte is
  // needed and missing.
  c.push_back({"table cut off before a count byte", [] { return Packed({255, 128}, 1); }, K::Malformed,
               "count byte"});
  c.push_back({"table skips past code 255", [] {
                 // Skip 128, literal entry for 128, then skip 128 more: code 257.
                 return Packed({255, 128, 255}, 0);
               },
               K::Malformed, "skips past code 255"});
  c.push_back({"pair table cycle", [] {
                 vlfix::BpeTable t;
                 // 200 expands through 201 back to 200, so the decoder has to detect the loop.
                 t.Pair(200, 201, 'x').Pair(201, 200, 'y');
                 return Packed(Block(t, {'a', 200}), 100);
               },
               K::Malformed, "refers back to itself"});
  c.push_back({"right-recursive cycle (endless output, bounded stack)", [] {
                 vlfix::BpeTable t;
                 // Code 200 emits 'x' and then itself. The detail expected is the cycle, not
                 // overrun of the stated 1000 bytes.
                 t.Pair(200, 'x', 200);
                 return Packed(Block(t, {200}), 1000);
               },
               K::Malformed, "refers back to itself"});
  c.push_back({"output longer than stated", [] {
                 vlfix::BpeTable t;
                 t.Pair(200, 'x', 'y');
                 // Each 200 gives "xy", four bytes against a stated 3.
                 return Packed(Block(t, {200, 200}), 3);
               },
               K::Malformed, "expands past the stated size of 3"});
  c.push_back({"output shorter than stated", [] {
                 // A shortfall is an error, not padding: two literal codes give 2 of the stated 3
                 // bytes.
                 return Packed(Block(vlfix::BpeTable(), {'a', 'b'}), 3);
               },
               K::Malformed, "expands to 2 bytes, not the stated 3"});
  // Empty packed data holds no block and decodes to 0 bytes, against a stated 10.
  c.push_back({"no packed data but a stated size", [] { return Packed({}, 10); }, K::Malformed,
               "expands to 0 bytes"});
  c.push_back({"exponential expansion far past the stated size", [] {
                 vlfix::BpeTable t;
                 t.Pair(1, 0, 0);
                 // Code k is two copies of k - 1, so code 254 would stand for 2^254 zeros. The
                 // failure must come from passing the stated 1000 bytes, not from expanding it
                 // all.
                 for (int k = 2; k < 255; ++k) t.Pair(uint8_t(k), uint8_t(k - 1), uint8_t(k - 1));
                 return Packed(Block(t, {254}), 1000);
               },
               K::Malformed, "expands past the stated size"});
  // A stated size of 0xFFFFFFFF fails against the reader's own limit.
  c.push_back({"stated size above the reader's limit", [] { return Packed({}, 0xFFFFFFFFu); }, K::Malformed,
               "more than the"});
  return c;
}

}  // namespace

TEST(MalformedArchive, EachRaisesEZRAErrorWithADetail) {
  vlfix::TempDir dir("zra");
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.label);
    Bytes bytes = c.make();
    // rfind(x, 0) == 0 tests for a prefix: every kind, Malformed included, must start what() with
    // kZRAMsgNotArchive.
    auto check = [&](const std::function<void()>& f) {
      try {
        f();
        ADD_FAILURE() << "no error";
      } catch (const EZRAError& e) {
        EXPECT_EQ(e.Kind(), c.kind) << e.what();
        EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.Detail();
        EXPECT_EQ(std::string(e.what()).rfind(kZRAMsgNotArchive, 0), 0u);
      }
    };
    // The same bytes go through memory, a file and a stream, and each path must fail with the same
    // kind and detail.
    check([&] { TZRArchive(bytes, "mem").ExtractBytes("m.bin"); });
    vlfix::WriteFileBytes(dir.File("bad.BIN"), bytes);
    check([&] { ExtractFromArchive(dir.File("bad.BIN"), "m.bin"); });
    TMemoryStream s(bytes);
    check([&] { ExtractFromStream(s, "m.bin"); });
  }
}

TEST(MalformedArchive, DetailNamesTheArchiveAndTheMember) {
  vlfix::BpeTable t;
  t.Pair(200, 'x', 'y');
  // Code 200 is "xy", so one code gives 2 bytes where 5 are stated.
  Bytes b = Packed(Block(t, {200}), 5);
  try {
    TZRArchive(b, "Data/Stage2.BIN").ExtractBytes("M.BIN");
    FAIL();
  } catch (const EZRAError& e) {
    EXPECT_EQ(e.ArchiveName(), "Data/Stage2.BIN");
    // The request "M.BIN" is matched without case, but the detail names the member as stored,
    // "m.bin", after the archive name.
    EXPECT_EQ(e.Detail(), "Data/Stage2.BIN: member 'm.bin': expands to 2 bytes, not the stated 5");
  }
}

TEST(MalformedArchive, EveryTruncationOfAValidArchiveFailsCleanly) {
  // Cutting a valid archive anywhere gives either the whole member (cuts
  // after the member's data) or an EZRAError, never a shortened member.
  for (bool compressed : {false, true}) {
    // 300 noise bytes followed by 400 'z' bytes, so both stored and compressed members contain
    // hard and easy data.
    Bytes data = vlfix::NoiseBytes(300, 4);
    data.insert(data.end(), 400, 'z');
    Bytes full = vlfix::ArchiveWriter(compressed).Add("m.bin", data).Build();
    // Every cut drops at least the last byte, and no cut is allowed to return a member at all.
    for (size_t n = 0; n < full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + long(n));
      try {
        Bytes got = TZRArchive(cut, "cut").ExtractBytes("m.bin");
        ADD_FAILURE() << "a cut at " << n << " of " << full.size() << " gave " << got.size() << " bytes";
      } catch (const EZRAError& e) {
        // A cut archive must fail as damaged, never as a member that is simply absent.
        EXPECT_NE(e.Kind(), EZRAError::TKind::NotFound) << n;
      }
    }
    // The uncut archive still decodes to the original data, so the errors above come from the cuts
    // alone.
    EXPECT_EQ(TZRArchive(full, "full").ExtractBytes("m.bin"), data);
  }
}

TEST(MalformedArchive, EveryDamagedPackedByteFailsCleanlyOrDecodesToTheStatedSize) {
  // Flip each byte of a compressed member's packed data in turn: the reader
  // either throws EZRAError or returns exactly the stated number of bytes.
  Bytes data = vlfix::ToBytes("stage,enemy,12,boss,stage,enemy,12,mesh,stage,enemy,34\r\n");
  // Appending the first 50 bytes five times gives repetitive text that the byte-pair encoder
  // packs.
  for (int i = 0; i < 5; ++i) data.insert(data.end(), data.begin(), data.begin() + 50);
  ArchiveLayout l;
  Bytes full = vlfix::ArchiveWriter(true).Add("m.bin", data).Build(&l);
  // Damage starts at dataPos, the member's first packed byte, so the header and index stay intact
  // and only decoding is tested.
  for (size_t at = l.members[0].dataPos; at < full.size(); ++at) {
    // Flips the lowest bit, then the top bit, then every bit of the byte.
    for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      Bytes b = full;
      b[at] ^= x;
      try {
        // A decode that succeeds must still give exactly the stated size. Only EZRAError is
        // swallowed; any other exception fails the test.
        EXPECT_EQ(TZRArchive(b, "t").ExtractBytes("m.bin").size(), data.size());
      } catch (const EZRAError&) {
      }
    }
  }
}
