// The placeholder pictures show something in every cell these effects cut.
#include <gtest/gtest.h>

#include "tools/fixtures/Art.h"

namespace {

// Each cell is the half-open rectangle [x1, x2) x [y1, y2) of a painted picture. It passes when
// more than an eighth of its pixels have alpha above 32.
TEST(RibbonsArt, EveryCellHasVisiblePixels) {
  struct Cell {
    const char* picture;
    int x1, y1, x2, y2;
  } cells[] = {
      {"Effects9.bmp", 1, 161, 32, 224},    {"Effects9.bmp", 16, 112, 32, 127},  {"Effects9.bmp", 48, 1, 96, 48},
      {"Effects9.bmp", 0, 48, 48, 80},      {"Effects9.bmp", 33, 129, 64, 160},  {"Effects1.bmp", 193, 1, 223, 32},
      {"gauge.bmp", 80, 304, 111, 335},     {"gauge.bmp", 385, 385, 512, 512},   {"font.bmp", 128, 128, 192, 191},
      {"tunnel.bmp", 416, 144, 511, 240},   {"tunnel.bmp", 321, 145, 416, 241},  {"tunnel.bmp", 257, 257, 512, 512},
      {"warp.bmp", 1, 1, 128, 128},         {"warp.bmp", 129, 1, 256, 128},      {"warp.bmp", 129, 129, 256, 208},
      {"warp.bmp", 1, 129, 128, 256},       {"stage3enemy.bmp", 224, 432, 512, 512},
      {"stage4enemy.bmp", 96, 192, 320, 256}, {"stage5enemy.bmp", 0, 176, 80, 256},
      {"stage5enemy.bmp", 288, 256, 368, 336}, {"boss_stage2_1.bmp", 256, 320, 511, 399},
      {"boss_stage2_1.bmp", 144, 224, 328, 511}, {"BShot_rifle_bump.bmp", 0, 0, 512, 512},
      {"BShot_blade_bump.bmp", 0, 0, 512, 512}, {"submarine.bmp", 0, 0, 512, 512},
      {"Stage1.BIN/7", 0, 0, 512, 512},     {"Stage1.BIN/3", 161, 417, 224, 480}, {"Stage1.BIN/6", 48, 0, 79, 128},
      {"Stage1.BIN/6", 144, 128, 240, 255},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << c.picture << " (" << c.x1 << ", " << c.y1 << ")");
    const vlfix::Image img = vlfix::PaintArt(c.picture);
    // x2 and y2 are exclusive, so they may equal the picture's width and height. These checks keep
    // At inside the image.
    ASSERT_GE(img.width, c.x2);
    ASSERT_GE(img.height, c.y2);
    int seen = 0, total = 0;
    for (int y = c.y1; y < c.y2; ++y)
      for (int x = c.x1; x < c.x2; ++x, ++total) seen += (img.At(x, y) >> 24) > 32;
    EXPECT_GT(seen, total / 8);
  }
}

}  // namespace
