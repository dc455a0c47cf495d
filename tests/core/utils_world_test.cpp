// The world's small services: the deterministic generator, the screen
// shake, screenshots and the text forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScriptCommands.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/TempDir.h"

using namespace vltest;

namespace {

// ---------------------------------------------------------------------------
// GameRandom

struct RandomCase {
  uint32_t Seed;
  bool Ship;  // a player ship at (X, Y); none: the position counts as (0, 0)
  int32_t X, Y;
  int Frame;
  int32_t N;
  uint32_t NextSeed;
  int32_t Result;
};

// Worked from the formula by hand, e.g. the third row:
// (10+1) * 1 * (20+1) * (5+1) = 1386; 1386 * 214013 + 2531011 = 299153029;
// >> 16 = 4564; 4564 * 1000 / 65536 = 69.6 -> 69.
const RandomCase kRandomCases[] = {
    {1, false, 0, 0, 0, 99, 41, 0},
    {41, false, 0, 0, 0, 99, 172, 0},
    {1, true, 10, 20, 5, 999, 4564, 69},
    // The product wraps around 2^32 several times.
    {65535, true, 600, 400, 11999, 4095, 16680, 1042},
    // A ship left of the screen: X + 1 = -4 wraps to 2^32 - 4.
    {1234, true, -5, 300, 100, 7, 47596, 5},
    // N = 0 always gives 0.
    {1, true, 10, 20, 5, 0, 4564, 0},
};

TEST_F(WorldTest, GameRandomFollowsTheFormula) {
  for (const RandomCase& c : kRandomCases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.Seed << " N " << c.N);
    world->Player = nullptr;
    TProbeShip* ship = nullptr;
    if (c.Ship) {
      ship = new TProbeShip(world.get(), "TJiki", c.X, c.Y);
      world->Add(ship);
      world->Player = ship;
    }
    world->RandomSeed = c.Seed;
    world->Frame = c.Frame;
    EXPECT_EQ(GameRandom(world.get(), c.N), c.Result);
    EXPECT_EQ(world->RandomSeed, c.NextSeed);
    if (ship) ship->Kill();
    world->FreeDeadObjects();
  }
}

TEST_F(WorldTest, GameRandomSequenceRepeatsAndResetsAtGetReady) {
  auto* ship = new TProbeShip(world.get(), "TJiki", 320, 240);
  world->Add(ship);
  world->Player = ship;
  EXPECT_EQ(world->RandomSeed, 1u);  // a new world
  // Five draws of 0..255 on frames 0..4 from seed 1 at (320, 240).
  const uint32_t seeds[5] = {56059, 64410, 58563, 45084, 3519};
  const int32_t values[5] = {218, 251, 228, 176, 13};
  for (int round = 0; round < 2; ++round) {
    for (int f = 0; f < 5; ++f) {
      world->Frame = f;
      EXPECT_EQ(GameRandom(world.get(), 255), values[f]) << "round " << round << " frame " << f;
      EXPECT_EQ(world->RandomSeed, seeds[f]);
    }
    world->StartReady();  // the seed starts again at 1
    EXPECT_EQ(world->RandomSeed, 1u);
  }
}

// The sequence from the formula for a ship at (x, y).
std::vector<int32_t> ExpectedDraws(uint32_t seed, int32_t x, int32_t y, int frame, int count, int32_t n) {
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) {
    uint32_t s = (uint32_t(x) + 1u) * seed * (uint32_t(y) + 1u) * (uint32_t(frame + i) + 1u) * 214013u + 2531011u;
    seed = s >> 16;
    out.push_back(int32_t(uint64_t(seed) * uint64_t(n + 1) / 65536u));
  }
  return out;
}

TEST_F(WorldTest, AfterTheShipIsFreedGameRandomUsesItsLastPosition) {
  auto* ship = new TProbeShip(world.get(), "TJiki", 320, 240);
  world->Add(ship);
  world->Player = ship;
  // The ship moves, is shot down, and is freed by the next step's pass.
  ship->X = 517;
  ship->Y = 83;
  ship->HP = -40;
  ship->Age = 999;
  ship->PartHit[1] = true;
  ship->Kill();
  world->FreeDeadObjects();
  ASSERT_FALSE(world->Player);
  world->RandomSeed = 4321;
  world->Frame = 60;
  const std::vector<int32_t> want = ExpectedDraws(4321, 517, 83, 60, 6, 1000);
  std::vector<int32_t> got;
  for (int i = 0; i < 6; ++i) {
    world->Frame = 60 + i;
    got.push_back(GameRandom(world.get(), 1000));
  }
  EXPECT_EQ(got, want);
  EXPECT_NE(got, ExpectedDraws(4321, 0, 0, 60, 6, 1000));
  // Readers of the ship see its last values.
  const TPlayerState last = world->PlayerState();
  EXPECT_TRUE(last.Exists);
  EXPECT_TRUE(last.Freed);
  EXPECT_TRUE(last.Dead);
  EXPECT_EQ(last.Name, "TJiki");
  EXPECT_EQ(last.X, 517);
  EXPECT_EQ(last.Y, 83);
  EXPECT_EQ(last.HP, -40);
  EXPECT_EQ(last.Age, 999);
  EXPECT_TRUE(last.PartHit[1]);
  // They stay through a scene change, until the next ship is made.
  world->KillAll();
  world->FreeDeadObjects();
  world->ResetStage();
  EXPECT_EQ(world->PlayerPosition(), (TIntPos{517, 83}));
  auto* next = new TProbeShip(world.get(), "TJiki2", 100, 200);
  world->Add(next);
  world->Player = next;
  EXPECT_EQ(world->PlayerPosition(), (TIntPos{100, 200}));
  EXPECT_FALSE(world->PlayerState().Freed);
  EXPECT_EQ(world->PlayerState().Name, "TJiki2");
  world->RandomSeed = 4321;
  world->Frame = 60;
  EXPECT_EQ(GameRandom(world.get(), 1000), ExpectedDraws(4321, 100, 200, 60, 1, 1000)[0]);
}

TEST_F(WorldTest, BeforeAnyShipTheStateIsEmptyAndThePositionZero) {
  EXPECT_FALSE(world->PlayerState().Exists);
  EXPECT_EQ(world->PlayerPosition(), (TIntPos{0, 0}));
}

TEST_F(WorldTest, GameRandomStaysInRangeForEveryN) {
  for (int32_t n : {0, 1, 2, 9, 100, 4095, 65535, 1000000}) {
    world->RandomSeed = 7;
    for (int f = 0; f < 500; ++f) {
      world->Frame = f;
      const int32_t r = GameRandom(world.get(), n);
      ASSERT_GE(r, 0);
      ASSERT_LE(r, n);
      ASSERT_LE(world->RandomSeed, 65535u);
    }
  }
}

// ---------------------------------------------------------------------------
// Text forms

TEST(WorldText, TextForms) {
  EXPECT_EQ(PadScore(0), "000000000");
  EXPECT_EQ(PadScore(1234), "000001234");
  EXPECT_EQ(PadScore(999999999), "999999999");
  EXPECT_EQ(PadScore(1234567890), "1234567890");  // longer than nine: as it is

  TPlayerName name{10, 11, 12, 47, 0, 9, 36, 47};  // "abc 09. "
  EXPECT_EQ(NameToText(name, 7), "abc 09. ");
  EXPECT_EQ(NameToText(name, 2), "abc");
  TPlayerName bad{10, 99, -1, 11, 47, 47, 47, 47};  // damaged indexes show as blanks
  EXPECT_EQ(NameToText(bad, 3), "a  b");

  EXPECT_EQ(DateToText(2026, 3, 7), "03/07/2026");
  EXPECT_EQ(DateToText(987, 12, 31), "12/31/987");

  EXPECT_EQ(MsToText2(5), "0.00");
  EXPECT_EQ(MsToText2(12345), "12.34");  // the thousandths are cut, not rounded
  EXPECT_EQ(MsToText2(180000), "180.00");
  EXPECT_EQ(MsToText3(5), "0.005");
  EXPECT_EQ(MsToText3(12045), "12.045");
  EXPECT_EQ(MsToText3(180000), "180.000");
}

TEST_F(WorldTest, NumbersAndTextBecomeGlyphs) {
  ProbeLog made;
  ScopedStandIns glyphs({"TMoji"}, &made);
  DrawNumber(world.get(), 1234, 100, 50, true);
  // Glyph, x, y, offsets, style: nine digits from x = 100 to 228.
  EXPECT_EQ(made.Joined(),
            "TMoji(0,100,50,0,0,4) TMoji(0,116,50,0,0,4) TMoji(0,132,50,0,0,4) TMoji(0,148,50,0,0,4) "
            "TMoji(0,164,50,0,0,4) TMoji(1,180,50,0,0,4) TMoji(2,196,50,0,0,4) TMoji(3,212,50,0,0,4) "
            "TMoji(4,228,50,0,0,4)");
  made.Events.clear();
  // "a?b": W = 3*16 + 2*2 = 52; '?' is in the alphabet (index 46).
  DrawTextLeft(world.get(), "a?b", 10, 20, 2, 1);
  // Centre x = 10 + 26 = 36; offsets 26, 8, -10.
  EXPECT_EQ(made.Joined(), "TMoji(10,36,36,26,16,1) TMoji(46,36,36,8,16,1) TMoji(11,36,36,-10,16,1)");
  made.Events.clear();
  // A character outside the alphabet keeps the glyph before it.
  DrawText(world.get(), "a#", 100, 0, 0, 0);
  EXPECT_EQ(made.Joined(), "TMoji(10,100,16,16,16,0) TMoji(10,100,16,0,16,0)");
  made.Events.clear();
  DrawText(world.get(), "", 100, 0, 0, 0);
  EXPECT_TRUE(made.Events.empty());
}

// ---------------------------------------------------------------------------
// Bloom setters

class BloomProbe : public TOBJ, public TBloomLink {
 public:
  explicit BloomProbe(TOBJList* o) : TOBJ(o) {}
  void SetTarget(int32_t l, int32_t a, int32_t r, int32_t g, int32_t b) override {
    Calls.push_back("eased " + std::to_string(l) + "," + std::to_string(a) + "," + std::to_string(r) + "," +
                    std::to_string(g) + "," + std::to_string(b));
  }
  void SetTargetNow(int32_t l, int32_t, int32_t, int32_t, int32_t) override {
    Calls.push_back("now " + std::to_string(l));
  }
  std::vector<std::string> Calls;
};

TEST_F(WorldTest, BloomSettersReachTheFilterOnlyWithExtraEffects) {
  SetBloomColor(world.get(), 1, 2, 3, 4, 5);  // no filter: nothing happens
  auto* b = new BloomProbe(world.get());
  world->Add(b);
  world->Bloom = b;
  SetBloomColor(world.get(), 255, 0, 60, 47, 47);
  SetBloomParams(world.get(), 9, 0, 0, 0, 0);
  ExEffects = 0;
  SetBloomColor(world.get(), 1, 1, 1, 1, 1);
  ExEffects = 1;
  ASSERT_EQ(b->Calls.size(), 2u);
  EXPECT_EQ(b->Calls[0], "eased 255,0,60,47,47");
  EXPECT_EQ(b->Calls[1], "now 9");
}

// ---------------------------------------------------------------------------
// A world with a device on the null backend, in a temporary program folder.

class WorldWithDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    world = std::make_unique<TOBJList>(brennox.get());
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    SetObjectFactoryLog(nullptr);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  vlfix::TempDir dir{"vl-utils"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
};

TEST_F(WorldWithDevice, ShakeFollowsThePatternAndStopsAfterItsDuration) {
  ASSERT_TRUE(world->Sprites);
  const int pattern[10] = {-1, -1, 0, 1, 1, 0, -1, 0, 1, -1};
  world->Frame = 20;
  Quake(world.get(), 3, 12);
  float x = 0, y = 0;
  for (int f = 20; f <= 32; ++f) {
    world->Frame = f;
    world->UpdateQuake();
    const int k = f % 9;
    x += float(pattern[k] * 3);
    y += float(pattern[9 - k] * 3);
    ASSERT_TRUE(world->QuakeActive) << "frame " << f;
    EXPECT_FLOAT_EQ(world->Sprites->ScrollX, x) << "frame " << f;
    EXPECT_FLOAT_EQ(world->Sprites->ScrollY, y) << "frame " << f;
  }
  // Frame 33: 33 - 20 > 12; the shake stops and the screen is back in place.
  world->Frame = 33;
  world->UpdateQuake();
  EXPECT_FALSE(world->QuakeActive);
  EXPECT_EQ(world->Sprites->ScrollX, 0.0f);
  EXPECT_EQ(world->Sprites->ScrollY, 0.0f);
  // While paused the offset is held at (0, 0) even during a shake.
  Quake(world.get(), 5, 100);
  world->Paused = true;
  world->Frame = 40;
  world->UpdateQuake();
  EXPECT_EQ(world->Sprites->ScrollX, 0.0f);
  EXPECT_EQ(world->Sprites->ScrollY, 0.0f);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(WorldWithDevice, ScreenshotIsWrittenAtTheEndOfTheFrameUnderTheFirstFreeNumber) {
  namespace fs = std::filesystem;
  ASSERT_FALSE(fs::exists(dir.Path() + "/Screenshots"));
  world->ScreenshotRequest = true;
  SaveScreenshot(world.get());
  EXPECT_TRUE(fs::is_directory(dir.Path() + "/Screenshots"));  // the folder was made
  EXPECT_FALSE(world->ScreenshotRequest);
  // The sprite manager takes it at the end of the frame's Render.
  EXPECT_EQ(world->Sprites->ScreenshotRequest, 1);
  EXPECT_EQ(world->Sprites->ScreenshotFile, "Screenshots/VL000000.BMP");
  world->Sprites->ScreenshotRequest = 0;
  // Number 0 taken (in other case): the next request gets 1.
  std::ofstream(dir.Path() + "/Screenshots/vl000000.bmp") << "x";
  SaveScreenshot(world.get());
  EXPECT_EQ(world->Sprites->ScreenshotFile, "Screenshots/VL000001.BMP");

  // The frame: a known colour, presented by the world's draw.
  world->Draw();
  const std::string file = dir.Path() + "/Screenshots/VL000001.BMP";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(world->Sprites->ScreenshotRequest, 0);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(plat::gfx::ReadBackBuffer(brennox->Device, px, w, h));
  const std::vector<uint8_t> b = ReadAll(file);
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  const uint32_t stride = (w * 3 + 3) & ~3u;
  EXPECT_EQ(Le32(b, 2), 54 + stride * h);
  EXPECT_EQ(b.size(), 54 + size_t(stride) * h);
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 18), w);
  EXPECT_EQ(Le32(b, 22), h);
  EXPECT_EQ(b[28], 24);
  // Bottom-up rows, blue-green-red: the first stored pixel is the bottom-left one.
  const uint32_t bl = px[size_t(h - 1) * w];
  EXPECT_EQ(b[54], uint8_t(bl));
  EXPECT_EQ(b[55], uint8_t(bl >> 8));
  EXPECT_EQ(b[56], uint8_t(bl >> 16));
}

TEST_F(WorldWithDevice, ScreenshotPixelsAndRowOrder) {
  // A 3 x 2 picture with distinct pixels, written and read back.
  const std::vector<uint32_t> px = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
  ASSERT_TRUE(WriteBitmap24("small.bmp", px, 3, 2));
  const std::vector<uint8_t> b = ReadAll("small.bmp");
  ASSERT_EQ(b.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  // Bottom row first.
  const uint8_t row0[9] = {0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0x03, 0x02, 0x01};
  const uint8_t row1[9] = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70};
  EXPECT_EQ(std::memcmp(b.data() + 54, row0, 9), 0);
  EXPECT_EQ(std::memcmp(b.data() + 66, row1, 9), 0);
  std::string err;
  EXPECT_FALSE(WriteBitmap24("no-such-folder/x.bmp", px, 3, 2, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(WriteBitmap24("short.bmp", px, 4, 2, &err));  // fewer pixels than the size says
}

TEST(WorldScreenshotName, FirstFreeNumberInTheFolder) {
  vlfix::TempDir dir{"vl-shots"};
  namespace fs = std::filesystem;
  EXPECT_EQ(NextScreenshotName(dir.Path()), dir.Path() + "/VL000000.BMP");
  for (int i = 0; i < 3; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "/VL%06d.BMP", i);
    std::ofstream(dir.Path() + n) << "x";
  }
  EXPECT_EQ(NextScreenshotName(dir.Path()), dir.Path() + "/VL000003.BMP");
  // A gap is filled first.
  fs::remove(dir.Path() + "/VL000001.BMP");
  EXPECT_EQ(NextScreenshotName(dir.Path()), dir.Path() + "/VL000001.BMP");
}

}  // namespace
