// The placeholder pictures of the synthetic program folder hold something
// visible in every cell the effects and the sky cut from them.
#include <gtest/gtest.h>

#include <string>

#include "tools/fixtures/Art.h"

namespace {

// One rectangle of one placeholder picture that must hold visible pixels; what is only the label
// added to failure messages.
struct Cell {
  const char* picture;
  // The test asserts that x2 and y2 fall inside the painted image before it reads any pixel of the
  // rectangle.
  int x1, y1, x2, y2;  // inclusive corners, as the objects cut them
  const char* what;
};

// Each entry is checked on its own, so a picture named in several entries is painted once for each
// of them.
const Cell kCells[] = {
    {"Effects1.bmp", 1, 17, 175, 191, "explosion flash"},
    {"Effects1.bmp", 1, 1, 15, 16, "spark"},
    {"Effects1.bmp", 225, 1, 239, 15, "aiming line"},
    {"Effects1.bmp", 1, 193, 63, 255, "light"},
    {"Effects1.bmp", 64, 192, 127, 255, "ring"},
    {"Effects2.bmp", 1, 1, 63, 63, "fireball frame 0"},
    {"Effects2.bmp", 190, 129, 254, 191, "fireball frame 11"},
    {"Effects2.bmp", 1, 193, 63, 255, "smoke ring"},
    {"Effects4.bmp", 0, 128, 127, 255, "flare disc"},
    {"Effects4.bmp", 129, 128, 255, 255, "flare ring"},
    {"Effects5.bmp", 0, 0, 255, 255, "glare"},
    {"Effects9.bmp", 129, 1, 255, 127, "fireball"},
    {"Effects9.bmp", 33, 129, 64, 160, "smoke"},
    {"Effects9.bmp", 48, 48, 63, 95, "shard 0"},
    {"Effects9.bmp", 96, 48, 111, 95, "shard 3"},
    {"Effects9.bmp", 0, 112, 15, 127, "streak spark"},
    {"Effects9.bmp", 97, 129, 144, 172, "water"},
    {"Effects9.bmp", 145, 129, 192, 173, "slash stroke"},
    {"Effects9.bmp", 193, 129, 240, 176, "slash mark"},
    {"Effects9.bmp", 192, 192, 255, 255, "light"},
    {"Effects9.bmp", 32, 160, 63, 191, "light ring"},
    {"font.bmp", 1, 129, 31, 160, "puff frame 0"},
    {"font.bmp", 97, 193, 127, 224, "puff frame 11"},
    {"gauge.bmp", 272, 1, 479, 127, "mothership hull"},
    {"Stage1.BIN/0", 385, 385, 415, 511, "bank tile 0"},
    {"Stage1.BIN/0", 481, 385, 511, 511, "bank tile 3"},
    {"Stage1.BIN/0", 2, 386, 32, 416, "tunnel tile"},
    {"Stage1.BIN/0", 348, 476, 378, 506, "tunnel tile of the last group"},
    {"Machines.bmp", 385, 385, 415, 511, "menu bank tile"},
    {"Stage1.BIN/1", 1, 1, 255, 255, "sky above the clouds"},
    {"Stage1.BIN/2", 1, 1, 255, 255, "morning sky"},
    {"sky2_s.bmp", 1, 1, 255, 255, "menu sky"},
    {"Stage1.BIN/6", 128, 1, 255, 127, "sun"},
    {"stage5storm.bmp", 224, 64, 255, 192, "storm strip"},
    {"boss_stage2_1.bmp", 352, 448, 479, 511, "boss debris"},
    {"stage5boss1.bmp", 96, 448, 223, 511, "boss debris"},
};

TEST(EffectsArt, EveryCellHoldsSomethingVisible) {
  for (const Cell& c : kCells) {
    // Puts the picture and label on every failure raised while this cell is checked.
    SCOPED_TRACE(std::string(c.picture) + " " + c.what);
    // An ASSERT leaves the whole test body, so the first missing picture stops the loop and no
    // later cell is checked.
    ASSERT_TRUE(vlfix::HasArt(c.picture));
    vlfix::Image img = vlfix::PaintArt(c.picture);
    // Corners are inclusive, so the image must be strictly wider than x2 and taller than y2 for
    // every At read to land inside it.
    ASSERT_GT(img.width, c.x2);
    ASSERT_GT(img.height, c.y2);
    int lit = 0;
    for (int y = c.y1; y <= c.y2; ++y)
      for (int x = c.x1; x <= c.x2; ++x) lit += (img.At(x, y) >> 24) != 0;
    // More than a twentieth of the area must be lit, using integer division: the spark cell
    // (1,1)-(15,16) covers 15 × 16 = 240 pixels, so 240 / 20 = 12 and at least 13 must be lit.
    EXPECT_GT(lit, (c.x2 - c.x1 + 1) * (c.y2 - c.y1 + 1) / 20);
  }
  // The puff frames grow below the glyphs, on transparent ground.
  vlfix::Image font = vlfix::PaintArt("font.bmp");
  // The font picture is exactly 256 tall, so both puff cells, which end at rows 160 and 224, fit
  // inside it.
  EXPECT_EQ(font.height, 256);
  // (200, 240) lies outside both puff cells and must be fully transparent.
  EXPECT_EQ(font.At(200, 240) >> 24, 0u);
}

}  // namespace
