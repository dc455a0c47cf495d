// The fixture writers that every other suite builds its data with: BMP files
// in each layout, the temporary folder, the synthetic program folder and the
// vlgen command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "engine/base/ZRArc.h"
#include "platform/base/Fs.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Music.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/Sounds.h"
#include "tools/fixtures/TempDir.h"

using vlfix::Bytes;
using vlfix::GetI32;
using vlfix::GetU16;
using vlfix::GetU32;

namespace {

// Alpha is 0x10 * x + y and the colour channels also vary with x and y, so for small sizes nearly
// every pixel differs and a round trip that loses alpha or swaps rows shows up.
vlfix::Image Sample(int w, int h) {
  vlfix::Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.At(x, y) = uint32_t(0x10 * x + y) << 24 | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | uint32_t(x ^ y);
  return img;
}

}  // namespace

TEST(BitmapWriter, HeadersAndRowLayoutOfEveryFormat) {
  struct Case {
    vlfix::BmpFormat format;
    int bits;
    size_t row;      // padded row bytes for width 5
    size_t palette;  // bytes
  };
  // Row bytes for width 5 are padded to a multiple of four: 5 -> 8, 10 -> 12, 15 -> 16, 20 -> 20.
  // Only the 8-bit layout carries a 256-entry, 4-byte palette.
  const Case cases[] = {
      {vlfix::BmpFormat::Indexed8, 8, 8, 1024},
      {vlfix::BmpFormat::Rgb555, 16, 12, 0},
      {vlfix::BmpFormat::Rgb24, 24, 16, 0},
      {vlfix::BmpFormat::Argb32, 32, 20, 0},
  };
  // A two-colour opaque checker fits the 8-bit palette, so every format can encode it.
  vlfix::Image img = vlfix::CheckerImage(5, 3, 1, 0xFF102030u, 0xFFA0B0C0u);
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(c.bits) + (topDown ? " top-down" : " bottom-up"));
      Bytes f = vlfix::EncodeBmp(img, {c.format, topDown});
      // Pixel data starts after the 14-byte file header and the 40-byte info header, plus the
      // palette if there is one.
      size_t offset = 54 + c.palette;
      EXPECT_EQ(f[0], 'B');
      EXPECT_EQ(f[1], 'M');
      EXPECT_EQ(GetU32(f, 2), f.size());
      EXPECT_EQ(GetU32(f, 10), offset);
      EXPECT_EQ(GetU32(f, 14), 40u);
      EXPECT_EQ(GetI32(f, 18), 5);
      // A negative height marks top-down row order and a positive height marks bottom-up.
      EXPECT_EQ(GetI32(f, 22), topDown ? -3 : 3);
      EXPECT_EQ(GetU16(f, 26), 1);
      EXPECT_EQ(GetU16(f, 28), c.bits);
      EXPECT_EQ(GetU32(f, 30), 0u);
      EXPECT_EQ(f.size(), offset + 3 * c.row);
      // The first stored row is the bottom one unless top-down; padding is 0.
      int firstRowY = topDown ? 0 : 2;
      const uint8_t* row = f.data() + offset;
      // 24-bit pixels are stored blue first, so byte 0 is the low byte and byte 2 is the red byte.
      // Byte 15 is the single pad byte after 15 data bytes.
      if (c.bits == 24) {
        uint32_t px = img.At(0, firstRowY);
        EXPECT_EQ(row[0], uint8_t(px));
        EXPECT_EQ(row[2], uint8_t(px >> 16));
        EXPECT_EQ(row[15], 0);
      }
      vlfix::Image back = vlfix::DecodeBmp(f);
      EXPECT_EQ(back.width, 5);
      EXPECT_EQ(back.height, 3);
      // At 16 bits only the size is checked, because 5-5-5 keeps just five bits per channel.
      if (c.bits != 16) {
        EXPECT_EQ(back, img);
      }
    }
  }
}

TEST(BitmapWriter, ThirtyTwoBitKeepsAlphaAndOthersDropIt) {
  vlfix::Image img = Sample(7, 4);
  // The 32-bit round trip must return every pixel unchanged, alpha included.
  EXPECT_EQ(vlfix::DecodeBmp(vlfix::EncodeBmp(img, {vlfix::BmpFormat::Argb32, false})), img);
  // The 24-bit round trip keeps the colours, and decoding forces alpha to 0xFF.
  vlfix::Image rgb = vlfix::DecodeBmp(vlfix::EncodeBmp(img, {vlfix::BmpFormat::Rgb24, true}));
  for (size_t i = 0; i < img.pixels.size(); ++i) EXPECT_EQ(rgb.pixels[i], img.pixels[i] | 0xFF000000u);
  // 5-5-5: each channel keeps its top five bits.
  vlfix::Image one(1, 1, 0xFFF80408u);
  Bytes f = vlfix::EncodeBmp(one, {vlfix::BmpFormat::Rgb555, false});
  // Tracing 0xF80408: red 0xF8 keeps 11111 = 31, green 0x04 keeps 00000 = 0, and blue 0x08 keeps
  // 00001 = 1.
  EXPECT_EQ(GetU16(f, 54), (31 << 10) | (0 << 5) | 1);
}

TEST(BitmapWriter, EightBitFromIndexesKeepsThePalette) {
  std::vector<uint8_t> idx = {0, 1, 2, 3, 255, 1};
  std::vector<uint32_t> pal(256, 0);
  pal[1] = 0x00112233;
  pal[255] = 0x00ABCDEF;
  // The indexes fill a 3x2 image row by row: row 0 is 0, 1, 2 and row 1 is 3, 255, 1.
  Bytes f = vlfix::EncodeBmp8(3, 2, idx, pal, false);
  EXPECT_EQ(GetU32(f, 54 + 4 * 255), 0x00ABCDEFu);
  // Bottom row (indexes 255, 1 ... of the second row) is stored first.
  EXPECT_EQ(f[54 + 1024], 3);
  EXPECT_EQ(f[54 + 1024 + 1], 255);
  // Pixel (1, 1) is index 255, and decoding gives its palette colour with alpha forced to 0xFF.
  EXPECT_EQ(vlfix::DecodeBmp(f).At(1, 1), 0xFFABCDEFu);
  vlfix::Image many = vlfix::NoiseImage(20, 20);
  // Encoding this noise image as Indexed8 must throw std::invalid_argument, while the checker
  // image above encodes fine.
  EXPECT_THROW(vlfix::EncodeBmp(many, {vlfix::BmpFormat::Indexed8, false}), std::invalid_argument);
}

TEST(BitmapReader, RejectsDamagedFiles) {
  Bytes good = vlfix::EncodeBmp(Sample(4, 4), {});
  std::vector<Bytes> bad;
  // Cutting the file at 60 bytes leaves only 6 bytes after the 54-byte header.
  bad.push_back(Bytes(good.begin(), good.begin() + 60));  // pixels missing
  Bytes sig = good;
  sig[0] = 'X';
  bad.push_back(sig);
  Bytes bits = good;
  // A bit depth of 4 is not one of the 8, 16, 24 or 32 the writer produces.
  vlfix::PutU16(bits, 28, 4);
  bad.push_back(bits);
  Bytes offset = good;
  // A pixel offset near 2^32 points far past the end of the file.
  vlfix::PutU32(offset, 10, 0xFFFFFFF0u);
  bad.push_back(offset);
  for (const Bytes& b : bad) EXPECT_THROW(vlfix::DecodeBmp(b), std::runtime_error);
}

TEST(TempDir, IsUniqueAndRemovedWithItsContents) {
  std::string kept;
  {
    // Two folders with the same prefix must still get distinct paths under /tmp/zra-.
    vlfix::TempDir a("zra"), b("zra");
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(a.Path().rfind("/tmp/zra-", 0), 0u);
    // Writing into sub/deeper works without creating those folders first.
    vlfix::WriteFileBytes(a.File("sub/deeper/x.bin"), Bytes{1, 2, 3});
    EXPECT_EQ(vlfix::ReadFileBytes(a.File("sub/deeper/x.bin")), (Bytes{1, 2, 3}));
    kept = a.Path();
    // After the move the folder must still exist, owned by moved.
    vlfix::TempDir moved = std::move(b);
    EXPECT_TRUE(std::filesystem::is_directory(moved.Path()));
  }
  // Leaving the scope must delete the folder together with the nested file.
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ProgramFolder, IchArchiveHoldsTheSharedTextures) {
  vlfix::TempDir dir("zra");
  vlfix::MakeProgramFolder(dir.File("game"));
  auto members = vlfix::IchMembers();
  ASSERT_EQ(members.size(), 9u);
  TZRArchive ich(dir.File("game/data/ich.bin"));
  // With default options the archive is compressed, unlike the compressArchives = false case
  // below.
  EXPECT_TRUE(ich.Compressed());
  for (const char* name : {"Effects1.bmp", "Effects2.bmp", "Effects4.bmp", "Effects5.bmp", "Effects9.bmp",
                           "jiki.bmp", "font.bmp", "font_gothic.bmp", "gauge.bmp"}) {
    SCOPED_TRACE(name);
    auto it = std::find_if(members.begin(), members.end(), [&](auto& m) { return m.first == name; });
    ASSERT_NE(it, members.end());
    Bytes got = ich.ExtractBytes(name);
    EXPECT_EQ(got, it->second);
    vlfix::Image img = vlfix::DecodeBmp(got);
    EXPECT_GE(img.width, 256);
  }
  // The gauge icons reach down to row 336 and the gothic font past row 256.
  EXPECT_GE(vlfix::DecodeBmp(ich.ExtractBytes("gauge.bmp")).height, 337);
  EXPECT_GE(vlfix::DecodeBmp(ich.ExtractBytes("font_gothic.bmp")).height, 300);
}

TEST(ProgramFolder, PlacesTheExecutable) {
  vlfix::TempDir dir("zra");
  std::string fake = dir.File("built-varnolith");
  vlfix::WriteFileBytes(fake, vlfix::ToBytes("#!/bin/sh\nexit 0\n"));
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  vlfix::ProgramOptions opt;
  // The fake program is a shell script that exits 0, made owner-executable so the copy's exec bit
  // can be checked.
  opt.executable = fake;
  opt.compressArchives = false;
  vlfix::MakeProgramFolder(dir.File("game"), opt);
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("game/varnolith")), vlfix::ReadFileBytes(fake));
  auto perms = std::filesystem::status(dir.File("game/varnolith")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_FALSE(TZRArchive(dir.File("game/Data/Ich.BIN")).Compressed());
  // Running it again replaces what is there.
  vlfix::MakeProgramFolder(dir.File("game"), opt);
}

namespace {

std::string VlgenPath() {
  const char* bin = std::getenv("VL_TEST_BIN");
  // VL_TEST_BIN points at the build root. Without it, vlgen is looked for next to the test
  // program's folder.
  std::string p = bin ? std::string(bin) + "/tools/vlgen" : plat::fs::ProgramFolder() + "/../tools/vlgen";
  // An empty result makes the vlgen tests skip instead of fail.
  return std::filesystem::is_regular_file(p) ? p : std::string();
}

int RunCommand(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  // std::system returns a wait status. An exit code is unpacked from it, and -1 means the process
  // did not exit normally, for example it was killed by a signal.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(VlgenTool, PacksFilesAndWritesAProgramFolder) {
  std::string vlgen = VlgenPath();
  if (vlgen.empty()) GTEST_SKIP() << "vlgen is not built";
  vlfix::TempDir dir("zra");
  Bytes a = vlfix::ToBytes(std::string(3000, 'a') + "tail");
  Bytes b = vlfix::NoiseBytes(777, 3);
  vlfix::WriteFileBytes(dir.File("a.txt"), a);
  vlfix::WriteFileBytes(dir.File("b.bin"), b);
  // stage.txt=path stores the file under the name stage.txt, while a bare path keeps its own file
  // name. 3000 repeated bytes plus noise exercise both compressible and incompressible data.
  ASSERT_EQ(RunCommand(vlgen + " archive " + dir.File("Out.BIN") + " --compress stage.txt=" + dir.File("a.txt") +
                " " + dir.File("b.bin") + " >/dev/null"),
            0);
  TZRArchive out(dir.File("Out.BIN"));
  EXPECT_TRUE(out.Compressed());
  // The member written as stage.txt must be found when asked for as STAGE.TXT.
  EXPECT_EQ(out.ExtractBytes("STAGE.TXT"), a);
  EXPECT_EQ(out.ExtractBytes("b.bin"), b);

  // A missing input file and an unknown subcommand must both end with a nonzero status.
  EXPECT_NE(RunCommand(vlgen + " archive " + dir.File("X.BIN") + " m=" + dir.File("missing") + " 2>/dev/null"), 0);
  EXPECT_NE(RunCommand(vlgen + " frobnicate 2>/dev/null"), 0);

  ASSERT_EQ(RunCommand(vlgen + " program " + dir.File("game") + " >/dev/null"), 0);
  // IchMembers()[5] holds the bytes expected for jiki.bmp.
  EXPECT_EQ(ExtractFromArchive(dir.File("game/Data/Ich.BIN"), "jiki.bmp")->Bytes(), vlfix::IchMembers()[5].second);
  // Every file the folder should hold is there.
  for (const std::string& f : vlfix::ProgramDataFiles())
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("game/" + f))) << f;
}

TEST(VlgenTool, TheSettingsFileOfAProgramFolder) {
  std::string vlgen = VlgenPath();
  if (vlgen.empty()) GTEST_SKIP() << "vlgen is not built";
  vlfix::TempDir dir("vlgen-config");
  namespace O = vlfix::ConfigFixtureOffset;
  struct Case {
    const char* flags;
    bool written;
    uint8_t fullScreen, sound, music;
  };
  // By default the game's own defaults: full screen, sound and music on.
  const Case cases[] = {{"", true, 1, 1, 1}, {" --windowed-test", true, 0, 0, 0}, {" --no-config", false, 0, 0, 0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string game = dir.File("game" + std::to_string(n++));
    ASSERT_EQ(RunCommand(vlgen + " program " + game + " --stored" + c.flags + " >/dev/null"), 0) << c.flags;
    const std::string cfg = game + "/Config.BIN";
    ASSERT_EQ(std::filesystem::exists(cfg), c.written) << c.flags;
    if (!c.written) continue;
    Bytes b = vlfix::ReadFileBytes(cfg);
    // The file size must match the fixture's settings layout exactly before single bytes are read
    // at its offsets.
    ASSERT_EQ(b.size(), O::Size);
    EXPECT_EQ(b[O::FullScreen], c.fullScreen) << c.flags;
    EXPECT_EQ(b[O::SoundOn], c.sound) << c.flags;
    EXPECT_EQ(b[O::MusicOn], c.music) << c.flags;
  }
  // --windowed, unlike --windowed-test, must exit with status 2.
  EXPECT_EQ(RunCommand(vlgen + " program " + dir.File("x") + " --windowed 2>/dev/null"), 2);
}

// A class gives its effect or track a sound of its own through the seams;
// one maker per effect or file, and only for names the game loads.
TEST(ProgramFolderSeams, RegisteredSoundsAndMusicReplaceTheDefaults) {
  const Bytes bang = vlfix::ToneWave({.Hz = 90, .EndHz = 40, .Seconds = 0.3, .Noise = 0.5});
  // Registration is process-wide: a second registration of 59 is refused below, so repeating this
  // test in the same process would fail here.
  EXPECT_TRUE(vlfix::RegisterSound(59, [bang] { return bang; }));
  EXPECT_EQ(vlfix::EffectSound(59), bang);
  EXPECT_NE(vlfix::EffectSound(58), bang);
  // The registered effect 59 becomes the last of the 22 members, ShipDamage.wav.
  auto members = vlfix::SoundArchiveMembers("./Data/sound2.BIN");
  ASSERT_EQ(members.size(), 22u);
  EXPECT_EQ(members.back().first, "ShipDamage.wav");
  EXPECT_EQ(members.back().second, bang);
  // A duplicate registration for 59 and a registration for 60 both return false.
  EXPECT_FALSE(vlfix::RegisterSound(59, [] { return Bytes{}; }));
  EXPECT_FALSE(vlfix::RegisterSound(60, [] { return Bytes{}; }));
  // Refusals are kept in call order, and no other refusal may have happened earlier in the
  // process.
  EXPECT_EQ(vlfix::RefusedSoundRegistrations(), (std::vector<int>{59, 60}));

  const Bytes tune = vlfix::ToBytes("not really music");
  EXPECT_TRUE(vlfix::RegisterMusic("stage3.ao", [tune] { return tune; }));
  // Music is registered under a lower-case name and found under a mixed-case one, so names match
  // regardless of case.
  EXPECT_EQ(vlfix::MusicFile("Stage3.AO"), tune);
  EXPECT_FALSE(vlfix::RegisterMusic("Stage3.AO", [tune] { return tune; }));
  EXPECT_FALSE(vlfix::RegisterMusic("Stage9.AO", [tune] { return tune; }));
  // Refused names are recorded as passed, duplicates included.
  EXPECT_EQ(vlfix::RefusedMusicRegistrations(), (std::vector<std::string>{"Stage3.AO", "Stage9.AO"}));
  // The default of every other file is Ogg data, behind a loop header except
  // for the ending, which plays once.
  const Bytes murd = vlfix::MusicFile("MurdDes.AO"), ending = vlfix::MusicFile("ending.AO");
  ASSERT_GT(murd.size(), 204u);
  EXPECT_EQ(std::string(murd.begin(), murd.begin() + 8), "ALPHAOGG");
  // The ALPHAOGG header runs to byte 200, where the Ogg data begins.
  EXPECT_EQ(std::string(murd.begin() + 200, murd.begin() + 204), "OggS");
  ASSERT_GT(ending.size(), 4u);
  EXPECT_EQ(std::string(ending.begin(), ending.begin() + 4), "OggS");
}
