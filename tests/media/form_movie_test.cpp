// The main form's opening movie on the null graphics backend: the pictures
// take the place of the world's drawing, stretched over the back buffer; the
// end reaches MediaPlayer1Notify once, between loop passes, and the worker
// is joined by then.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/Main.h"
#include "core/MovieLink.h"
#include "core/Unit1.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/App.h"
#include "platform/base/Time.h"
#include "platform/gfx/Gfx.h"
#include "platform/media/MoviePlayer.h"
#include "tools/fixtures/Bitmap.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Movie.h"
#include "tools/fixtures/TempDir.h"

namespace {

class DrawCountingWorld : public TOBJList {
 public:
  DrawCountingWorld() : TOBJList(nullptr) {}
  void Step() override { Frame += 1; }
  void Draw() override { Draws += 1; }
  int Draws = 0;
};

class FormMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::time::SetClockForTesting([this] { return now; }, [this](uint32_t ms) { now += ms; });
    plat::app::Application::Instance().SetActiveOverride(true);
    brennox = new TBrennox(nullptr);
    brennox->Loaded();
    form = new TForm1(nullptr, brennox, nullptr);
    form->World = &world;
    form->OwnsWorld = false;
    oldDir = std::filesystem::current_path();
    std::filesystem::create_directories(dir.File("Data"));
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override {
    world.Sprites.reset();
    delete form;
    delete brennox;
    std::filesystem::current_path(oldDir);
    plat::time::SetClockForTesting(nullptr, nullptr);
    plat::app::Application::Instance().ClearActiveOverride();
  }
  void WriteMovie() {
    std::string err;
    ASSERT_TRUE(vlfix::WriteMovieFile(dir.File("Data/Opening.wmv"), {}, &err)) << err;
  }
  // Idle passes 17 ms apart until the movie has ended or the clock reaches
  // Until. The clock is the test's, the decoder runs on its own thread: as a
  // real clock would give it time to stay ahead, each pass waits until two
  // pictures are queued or the decoder has nothing more to give (a guard of
  // seconds only against a hang, however busy the machine).
  void RunUntil(uint32_t until) {
    while (now < until && form->MoviePlaying) {
      if (const plat::media::MoviePlayer* m = form->MediaPlayer1()) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m->IsOpen() && !m->DecodingFinished() && m->QueuedFrames() < 2 &&
               std::chrono::steady_clock::now() < guard)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      now += 17;
      bool done = true;
      form->AppIdle(done);
    }
  }
  // The centre of the back buffer as 0xRRGGBB.
  uint32_t Centre() {
    plat::gfx::Device* d = brennox->Device;
    plat::gfx::Surface* back = nullptr;
    EXPECT_EQ(d->GetBackBuffer(0, 0, &back), plat::gfx::D3D_OK);
    plat::gfx::SurfaceDesc desc{};
    back->GetDesc(&desc);
    plat::gfx::Surface* copy = nullptr;
    d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, plat::gfx::POOL_SYSTEMMEM, &copy);
    d->GetRenderTargetData(back, copy);
    plat::gfx::LockedRect lr{};
    copy->LockRect(&lr, nullptr, 0);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                          size_t(desc.Height / 2) * size_t(lr.Pitch) +
                                                          size_t(desc.Width / 2) * 4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return p & 0xFFFFFF;
  }

  vlfix::TempDir dir{"vlformmovie"};
  std::filesystem::path oldDir;
  uint32_t now = 1000;
  DrawCountingWorld world;
  TBrennox* brennox = nullptr;
  TForm1* form = nullptr;
};

TEST_F(FormMovie, PicturesReplaceTheWorldsDrawingUntilTheEndIsToldOnce) {
  WriteMovie();
  // Black until the movie starts.
  form->MoviePlaying = true;
  RunUntil(now + 34);
  EXPECT_EQ(world.Draws, 0);
  EXPECT_EQ(Centre(), 0x000000u);

  const uint32_t start = now;
  ASSERT_TRUE(form->PlayOpeningMovie());
  EXPECT_TRUE(form->MoviePlaying);
  RunUntil(start + 500);
  const uint32_t red = Centre();
  EXPECT_GT((red >> 16) & 255, 200u) << std::hex << red;
  EXPECT_LT(red & 0xFFFF, 0x4040u) << std::hex << red;
  RunUntil(start + 1500);
  const uint32_t blue = Centre();
  EXPECT_GT(blue & 255, 200u) << std::hex << blue;
  EXPECT_LT(blue >> 8, 0x4040u) << std::hex << blue;
  EXPECT_EQ(world.Draws, 0);
  EXPECT_EQ(form->MovieNotifications, 0);

  RunUntil(start + 10000);
  EXPECT_FALSE(form->MoviePlaying);
  EXPECT_EQ(form->MovieNotifications, 1);
  EXPECT_GE(now - start, 2000u);
  EXPECT_LT(now - start, 2400u);
  EXPECT_FALSE(form->MediaPlayer1()->WorkerAlive());
  // The world draws again, and nothing more is told.
  for (int i = 0; i < 5; ++i) {
    now += 17;
    bool done = true;
    form->AppIdle(done);
  }
  EXPECT_GT(world.Draws, 0);
  EXPECT_EQ(form->MovieNotifications, 1);
}

TEST_F(FormMovie, StopHalfWayIsToldOnceBetweenPasses) {
  WriteMovie();
  ASSERT_TRUE(form->PlayOpeningMovie());
  RunUntil(now + 1000);
  ASSERT_TRUE(form->MoviePlaying);
  form->StopMovie();
  // Not inside the call: between passes.
  EXPECT_TRUE(form->MoviePlaying);
  EXPECT_EQ(form->MovieNotifications, 0);
  form->StopMovie();  // a second stop before the end changes nothing
  now += 17;
  bool done = true;
  form->AppIdle(done);
  EXPECT_FALSE(form->MoviePlaying);
  EXPECT_EQ(form->MovieNotifications, 1);
  EXPECT_FALSE(form->MediaPlayer1()->WorkerAlive());
  form->StopMovie();
  RunUntil(now + 3000);
  EXPECT_EQ(form->MovieNotifications, 1);
}

// P while the movie plays: the screenshot shows the movie's picture of that
// moment (red in the first second), not a later frame of the world.
TEST_F(FormMovie, AScreenshotAskedForDuringTheMovieShowsTheMovie) {
  WriteMovie();
  world.Sprites = std::make_unique<TSpriteEXManager>(brennox, 0, 0);
  const uint32_t start = now;
  ASSERT_TRUE(form->PlayOpeningMovie());
  RunUntil(start + 300);
  world.Sprites->RequestScreenshot("shot.BMP");
  now += 17;
  bool done = true;
  form->AppIdle(done);
  ASSERT_TRUE(form->MoviePlaying);
  EXPECT_EQ(world.Draws, 0);
  ASSERT_TRUE(std::filesystem::exists(dir.File("shot.BMP"))) << "not saved while the movie plays";
  const vlfix::Image shot = vlfix::DecodeBmp(vlfix::ReadFileBytes(dir.File("shot.BMP")));
  ASSERT_GT(shot.width, 0);
  const uint32_t c = shot.At(shot.width / 2, shot.height / 2) & 0xFFFFFF;
  EXPECT_GT((c >> 16) & 255, 200u) << std::hex << c;
  EXPECT_LT(c & 0xFFFF, 0x4040u) << std::hex << c;
  // Taken once.
  std::filesystem::remove(dir.File("shot.BMP"));
  RunUntil(now + 100);
  EXPECT_FALSE(std::filesystem::exists(dir.File("shot.BMP")));
}

TEST_F(FormMovie, AMissingFileFailsToPlay) {
  EXPECT_FALSE(form->PlayOpeningMovie());
  EXPECT_FALSE(form->MediaPlayer1()->IsOpen());
  EXPECT_EQ(form->MovieNotifications, 0);
}

TEST_F(FormMovie, ShutDownJoinsTheWorker) {
  WriteMovie();
  ASSERT_TRUE(form->PlayOpeningMovie());
  RunUntil(now + 200);
  ASSERT_TRUE(form->MediaPlayer1()->WorkerAlive());
  // Shut-down with the movie still playing.
  form->FormDestroy();
  EXPECT_FALSE(form->MediaPlayer1()->WorkerAlive());
  EXPECT_FALSE(form->MediaPlayer1()->IsOpen());
}

}  // namespace
