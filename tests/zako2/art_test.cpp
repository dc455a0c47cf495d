// The episode-2 enemy sheet of the program folder and the turret's
// definitions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/fixtures/Art.h"
#include "tools/fixtures/SpiderDefinitions.h"

namespace {

TEST(Zako2Art, EveryCellTheEpisodeCutsIsPaintedOneColourPerKind) {
  const vlfix::Image img = vlfix::PaintArt("Zako.bmp");
  ASSERT_EQ(img.width, 512);
  ASSERT_GE(img.height, 512);  // the final boss and its guards lie below
  struct Cell {
    const char* what;
    int x, y;  // a point inside the cell
    bool solid;  // an opaque body (glows fade to their rims)
  };
  const Cell cells[] = {
      {"gunship", 10, 10, true},         {"sprayer core", 136, 6, true}, {"sprayer blade", 167, 24, true},
      {"fighter", 200, 10, true},        {"bar hub", 300, 30, true},     {"bar", 376, 160, false},
      {"bar cap", 392, 160, false},      {"after-image", 385, 129, false},
      {"small overlay", 328, 136, false}, {"large overlay", 424, 265, false},
  };
  std::set<uint32_t> kinds;
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.what);
    const uint32_t px = img.At(c.x, c.y);
    EXPECT_NE(px >> 24, 0u);
    if (c.solid) {
      EXPECT_EQ(px >> 24, 0xFFu);
    }
  }
  for (const Cell& c : {cells[0], cells[1], cells[3], cells[4]}) kinds.insert(img.At(c.x, c.y) & 0xFFFFFFu);
  EXPECT_EQ(kinds.size(), 4u);
  // The turret's parts, each where its definition cuts it.
  for (const vlfix::SpritePartFixture& p : vlfix::SpiderParts()) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(img.At((p.Left + p.Right) / 2, (p.Top + p.Bottom) / 2) >> 24, 0xFFu);
    EXPECT_LE(p.Right, 512);
    EXPECT_LE(p.Bottom, 512);
  }
}

}  // namespace
