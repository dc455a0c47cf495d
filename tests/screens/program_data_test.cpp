// The synthetic program folder's data for these screens: its replays are
// read by the game's reader (two encoders of one layout agree), and the
// pictures the screens cut from are painted where they cut.
#include <gtest/gtest.h>

#include "core/Replay.h"
#include "engine/base/Stream.h"
#include "tools/fixtures/Art.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Replays.h"
#include "tools/fixtures/TempDir.h"

namespace {

TEST(ProgramReplays, TheGameReadsTheGeneratorsReplays) {
  vlfix::TempDir dir("vl-prog-replays");
  vlfix::WriteProgramReplays(dir.Path(), vlfix::ProgramOptions{});
  TReplay r;
  ASSERT_EQ(r.ScanReplayFolder(dir.File("Replay")), 2);
  EXPECT_EQ(r.Entries[0].WeaponType, 0);
  EXPECT_EQ(r.Entries[0].Episode, 0);
  EXPECT_EQ(r.Entries[1].WeaponType, 1);
  EXPECT_EQ(r.Entries[1].Episode, 1);
  for (const auto& fixture : vlfix::ProgramReplays()) {
    std::string why;
    ASSERT_TRUE(r.LoadFromFile(fixture.FileName, &why, dir.File("Replay"))) << why;
    EXPECT_EQ(r.WeaponType, fixture.WeaponType);
    for (int t = 0; t < 6; ++t)
      for (int f = 0; f < ReplayFrames; f += 97)
        ASSERT_EQ(r.Tracks[size_t(t)][size_t(f)], fixture.Tracks[size_t(t)][size_t(f)]) << t << " " << f;
    // The game's own encoder writes the same tracks byte for byte.
    TReplayHeader h;
    h.Name = {31, 10, 27, 23, 24, 47, 47, 47};
    h.Score = fixture.Score;
    h.WeaponType = fixture.WeaponType;
    h.Year = 2026;
    h.Month = 1;
    h.Day = 1;
    h.Episode = fixture.Episode;
    EXPECT_EQ(EncodeReplayFile(r, h), vlfix::EncodeReplayFixture(fixture));
  }
}

TEST(ProgramArt, PlatesCaptionsAndRipple) {
  for (const char* name : {"BShot_rifle.bmp", "BShot_blade.bmp"}) {
    vlfix::Image img = vlfix::PaintArt(name);
    ASSERT_GE(img.width, 512) << name;
    ASSERT_GE(img.height, 80) << name;
    // The plate strip (128, 1)-(511, 79) is opaque.
    EXPECT_EQ(img.At(130, 3) >> 24, 0xFFu) << name;
    EXPECT_EQ(img.At(500, 70) >> 24, 0xFFu) << name;
  }
  EXPECT_NE(vlfix::PaintArt("BShot_rifle.bmp").At(140, 10), vlfix::PaintArt("BShot_blade.bmp").At(140, 10));
  vlfix::Image gauge = vlfix::PaintArt("gauge.bmp");
  EXPECT_EQ(gauge.At(130, 338) >> 24, 0xFFu);
  EXPECT_EQ(gauge.At(130, 370) >> 24, 0xFFu);
  EXPECT_GT(gauge.At(165, 420) >> 24, 0x80u);
  vlfix::Image sea = vlfix::PaintArt("sea4.bmp");
  ASSERT_GE(sea.width, 256);
  EXPECT_NE(sea.At(128, 128), sea.At(128 + 8, 128)) << "no rings in the sea";
}

}  // namespace
