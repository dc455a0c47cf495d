// Finding members and archive files: letter case, duplicates, the offset-0
// rule, Shift-JIS names, and the errors for what is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/ZRArc.h"
#include "platform/base/Fs.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/TempDir.h"

using vlfix::Bytes;

namespace {

// "ア" is 0x83 0x41 and "ャ" is 0x83 0x61: the second bytes differ exactly
// like 'A' and 'a', so a byte-wise lower-casing would confuse them.
const std::string kKatakanaA = "\x83\x41";
const std::string kKatakanaSmallYa = "\x83\x61";
// Full-width "Ａ" and "ａ".
const std::string kWideUpperA = "\x82\x60";
const std::string kWideLowerA = "\x82\x81";

// Runs f and returns the kind of the EZRAError it throws. If f returns normally, a test failure is
// recorded and Malformed is returned only so the caller has a value. A returned Malformed is
// therefore real only when no failure was added. Exceptions other than EZRAError are not caught
// here and reach gtest as errors of the test.
EZRAError::TKind KindOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZRAError& e) {
    return e.Kind();
  }
  ADD_FAILURE() << "no EZRAError";
  return EZRAError::TKind::Malformed;
}

}  // namespace

TEST(MemberLookup, IgnoresLetterCaseAndTakesTheEarliestEntry) {
  // Every check runs on both a stored and a compressed archive, so lookup is shown not to depend
  // on how members are packed.
  for (bool compressed : {false, true}) {
    vlfix::ArchiveWriter w(compressed);
    // "graze.wav" and "GRAZE.WAV" differ only in case, and both requests below return "first". The
    // entry written earlier wins, so the later duplicate can never be reached by name.
    w.AddText("graze.wav", "first").AddText("Meshlist.TXT", "list").AddText("GRAZE.WAV", "second");
    TZRArchive a(w.Build(), "t");
    EXPECT_EQ(a.ExtractBytes("GRAZE.wav"), vlfix::ToBytes("first"));
    EXPECT_EQ(a.ExtractBytes("graze.wav"), vlfix::ToBytes("first"));
    EXPECT_EQ(a.ExtractBytes("meshlist.txt"), vlfix::ToBytes("list"));
    // IndexOf gives the zero-based position in write order: "Meshlist.TXT" was added second, hence
    // 1.
    EXPECT_EQ(a.IndexOf("MESHLIST.TXT"), 1);
    // A name must match in full: a prefix misses, and so does a name with a trailing blank.
    EXPECT_FALSE(a.Contains("meshlist.tx"));
    EXPECT_FALSE(a.Contains("meshlist.txt "));
  }
}

TEST(MemberLookup, ShiftJisNamesFoldOnlyRealLetters) {
  vlfix::ArchiveWriter w;
  // With a byte-wise fold, the first two names would collide, since their trail bytes 0x41 and
  // 0x61 differ as 'A' and 'a' do. The third name checks that a full-width capital does fold.
  w.AddText(kKatakanaA + ".bmp", "katakana a")
      .AddText(kKatakanaSmallYa + ".bmp", "small ya")
      .AddText(kWideUpperA + "X.txt", "wide");
  TZRArchive a(w.Build(), "t");
  EXPECT_EQ(a.ExtractBytes(kKatakanaA + ".BMP"), vlfix::ToBytes("katakana a"));
  EXPECT_EQ(a.ExtractBytes(kKatakanaSmallYa + ".bmp"), vlfix::ToBytes("small ya"));
  // The entry stored with a full-width upper A is found through a full-width lower a, so two-byte
  // letters are folded and not only ASCII.
  EXPECT_EQ(a.ExtractBytes(kWideLowerA + "x.txt"), vlfix::ToBytes("wide"));
  // ASCII letters on both sides are lowered, while the katakana pair keeps its trail byte 0x41
  // even though that byte reads as 'A' in ASCII.
  EXPECT_EQ(ZRALowerCase("AbC" + kKatakanaA + "Z"), "abc" + kKatakanaA + "z");
  // Full-width Greek and Cyrillic capitals, and the gap at 0x847F.
  EXPECT_EQ(ZRALowerCase("\x83\x9F\x84\x40\x84\x4E\x84\x4F\x84\x60"), "\x83\xBF\x84\x70\x84\x7E\x84\x80\x84\x91");
  // A lone lead byte at the end stays as it is.
  EXPECT_EQ(ZRALowerCase("A\x83"), "a\x83");
}

TEST(MemberLookup, MissingMembersRaiseNotFoundWithTheRequestedId) {
  vlfix::ArchiveWriter w;
  w.AddText("a.txt", "a");
  // The archive name given here is carried unchanged into the error, as ArchiveName shows below.
  TZRArchive a(w.Build(), "Data/x.BIN");
  try {
    a.ExtractBytes("Missing.TXT");
    FAIL() << "no error";
  } catch (const EZRAError& e) {
    EXPECT_EQ(e.Kind(), EZRAError::TKind::NotFound);
    // The requested ID appears in the message exactly as asked, "Missing.TXT", not in the folded
    // form used for matching.
    std::string expected =
        "\x83\x41\x81\x5b\x83\x4a\x83\x43\x83\x75\x93\xe0\x82\xc9\x82\xcd\x8e\x77\x92\xe8\x82\xb3"
        "\x82\xea\x82\xbd"
        "ID 'Missing.TXT' "
        "\x82\xf0\x8e\x9d\x82\xc2\x83\x66\x81\x5b\x83\x5e\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8"
        "\x82\xdc\x82\xb9\x82\xf1";
    EXPECT_EQ(e.Message(), expected);
    // what() yields the same bytes as Message(), so a handler catching std::exception still sees
    // the full text.
    EXPECT_STREQ(e.what(), expected.c_str());
    EXPECT_EQ(e.ArchiveName(), "Data/x.BIN");
  }
  // A requested ID holding a NUL cannot equal a stored name.
  EXPECT_EQ(KindOf([&] { a.ExtractBytes(std::string("a.txt\0", 6)); }), EZRAError::TKind::NotFound);
}

TEST(MemberLookup, EmptyOrNegativeCountAndZeroOffsetMeanNotFound) {
  // Zero, minus one and the most negative int32 all give an empty entry list and NotFound, so a
  // negative count is read as no members.
  for (int32_t count : {0, -1, INT32_MIN}) {
    Bytes b = vlfix::ArchiveWriter().AddText("a.txt", "a").Build();
    // Overwrites only the member count of an otherwise valid one-member archive.
    vlfix::PutI32(b, vlfix::ArchiveLayout::kCountPos, count);
    TZRArchive a(b, "t");
    EXPECT_TRUE(a.Entries().empty());
    EXPECT_EQ(KindOf([&] { a.ExtractBytes("a.txt"); }), EZRAError::TKind::NotFound) << count;
  }
  // The first entry named "dup.txt" has offset 0: the search stops there and
  // reports nothing found, although a later entry has the same name.
  vlfix::ArchiveLayout layout;
  Bytes b = vlfix::ArchiveWriter().AddText("dup.txt", "x").AddText("DUP.txt", "y").Build(&layout);
  // entryPos + kOffsetField addresses the first index entry's data offset. Writing 0 there makes
  // that entry end the search.
  vlfix::PutU32(b, layout.members[0].entryPos + vlfix::ArchiveLayout::kOffsetField, 0);
  TZRArchive a(b, "t");
  // IndexOf reports absence as -1 instead of throwing.
  EXPECT_EQ(a.IndexOf("dup.txt"), -1);
  EXPECT_EQ(KindOf([&] { a.ExtractBytes("dup.txt"); }), EZRAError::TKind::NotFound);
}

TEST(ArchiveFile, NameIsMatchedWithoutCaseAndEveryCallReadsTheFileAgain) {
  vlfix::TempDir dir("zra");
  // The file is written as "Data/Map.BIN" and read below as "data/map.bin" and "DATA/MAP.BIN", so
  // the archive path is matched without regard to case.
  vlfix::ArchiveWriter(true).AddText("meshlist.txt", "one").Write(dir.File("Data/Map.BIN"));
  EXPECT_EQ(ExtractFromArchive(dir.File("data/map.bin"), "MeshList.txt")->Bytes(), vlfix::ToBytes("one"));
  EXPECT_EQ(ExtractFromArchive(dir.File("DATA/MAP.BIN"), "meshlist.txt")->Bytes(), vlfix::ToBytes("one"));
  // Nothing is cached between calls.
  vlfix::ArchiveWriter(false).AddText("meshlist.txt", "two").Write(dir.File("Data/Map.BIN"));
  EXPECT_EQ(ExtractFromArchive(dir.File("data/map.bin"), "meshlist.txt")->Bytes(), vlfix::ToBytes("two"));
}

TEST(ArchiveFile, FilesThatCannotBeOpenedRaiseTheFileError) {
  vlfix::TempDir dir("zra");
  // A path that does not exist raises EStreamError, not EZRAError.
  EXPECT_THROW(ExtractFromArchive(dir.File("nothing.BIN"), "a"), EStreamError);
  std::filesystem::create_directory(dir.File("Folder.BIN"));
  // A directory whose name matches the request without case also fails with the stream error,
  // since it cannot be read as a file.
  EXPECT_THROW(ExtractFromArchive(dir.File("folder.bin"), "a"), EStreamError);
  // A file that is there but is no archive is the archive reader's error.
  vlfix::WriteFileBytes(dir.File("text.BIN"), vlfix::ToBytes(std::string(400, 'x')));
  // A readable file of plain text fails as NotArchive, a kind of EZRAError, not as a stream error.
  EXPECT_EQ(KindOf([&] { ExtractFromArchive(dir.File("text.BIN"), "a"); }), EZRAError::TKind::NotArchive);
}

TEST(ArchiveFile, OneOpenArchiveServesManyMembers) {
  vlfix::TempDir dir("zra");
  vlfix::ArchiveWriter w(true);
  // Member i holds i * 10 copies of a letter cycling through a to z, so m0.txt is empty and
  // m49.txt is 490 bytes.
  for (int i = 0; i < 50; ++i) w.AddText("m" + std::to_string(i) + ".txt", std::string(size_t(i) * 10, char('a' + i % 26)));
  w.Write(dir.File("Many.BIN"));
  TZRArchive a(dir.File("many.bin"));
  // Name keeps the path exactly as passed to the constructor, in the case used to open it.
  EXPECT_EQ(a.Name(), dir.File("many.bin"));
  // Members are read last to first and asked for in upper case, so one open archive answers
  // repeated lookups in any order.
  for (int i = 49; i >= 0; --i)
    EXPECT_EQ(a.ExtractBytes("M" + std::to_string(i) + ".TXT"),
              vlfix::ToBytes(std::string(size_t(i) * 10, char('a' + i % 26))));
}

TEST(OpenObservers, FilesAndMembersAreReportedWithWhetherTheyWereThere) {
  vlfix::TempDir dir("vl-open-observer");
  vlfix::ArchiveWriter w(true);
  w.AddText("Meshlist.TXT", "list");
  const std::string path = dir.File("Pack.BIN");
  vlfix::WriteFileBytes(path, w.Build());
  std::vector<std::string> files, members;
  // A global hook: it receives each path opened through the platform layer and whether it existed.
  // It must be cleared before the test ends, as done below.
  plat::fs::SetOpenObserverForTesting(
      [&](const std::string& p, bool found) { files.push_back(p + (found ? " found" : " missing")); });
  // MemberObserver() returns an assignable slot. Once set, archives report the archive name, the
  // ID as requested, and whether the member was found.
  TZRArchive::MemberObserver() = [&](const std::string& a, const std::string& id, bool found) {
    members.push_back(a + ":" + id + (found ? " found" : " missing"));
  };
  {
    TZRArchive a(dir.File("pack.bin"));
    EXPECT_EQ(a.ExtractBytes("meshlist.txt"), vlfix::ToBytes("list"));
    EXPECT_EQ(KindOf([&] { a.ExtractBytes("absent.txt"); }), EZRAError::TKind::NotFound);
    // Contains does not call the member observer: the expected member list holds only the two
    // extractions.
    EXPECT_FALSE(a.Contains("absent.txt")) << "a look-up alone";
  }
  std::vector<uint8_t> bytes;
  // ReadFile returns false for a missing file and still reports it. The failing constructor on the
  // same path reports it again, so none.bin is listed twice.
  EXPECT_FALSE(plat::fs::ReadFile(dir.File("none.bin"), bytes));
  EXPECT_THROW(TZRArchive(dir.File("none.bin")), std::runtime_error);
  plat::fs::SetOpenObserverForTesting(nullptr);
  TZRArchive::MemberObserver() = nullptr;
  // Reported paths are the ones passed in ("pack.bin"), not the spelling on disk ("Pack.BIN").
  EXPECT_EQ(files, (std::vector<std::string>{dir.File("pack.bin") + " found", dir.File("none.bin") + " missing",
                                             dir.File("none.bin") + " missing"}));
  EXPECT_EQ(members, (std::vector<std::string>{dir.File("pack.bin") + ":meshlist.txt found",
                                               dir.File("pack.bin") + ":absent.txt missing"}));
  // Off again: nothing more is told.
  TZRArchive(dir.File("pack.bin")).ExtractBytes("Meshlist.TXT");
  // Both hooks were set to nullptr before the last open and extract, so the counts stay at three
  // and two.
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(members.size(), 2u);
}
