// The main loop hands the ranking replies out after a pass's steps and
// drawing, never inside a step, and its shut-down stops a request that never
// gets an answer at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/Main.h"
#include "core/Ranking.h"
#include "core/Unit1.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Time.h"
#include "platform/gfx/Gfx.h"
#include "platform/net/Net.h"
#include "tools/fixtures/RankServer.h"

namespace {

// A world whose Step and Draw only append 'S' and 'D' to log, so one main-loop pass leaves a trace
// of its order; the screen below adds 'R' to the same string when its reply comes.
class RecordingWorld : public TOBJList {
 public:
  RecordingWorld() : TOBJList(nullptr) {}
  // Each step is logged and moves Frame on by one.
  void Step() override {
    log += 'S';
    Frame += 1;
  }
  void Draw() override { log += 'D'; }
  void MarkFrameSkipped() override {}
  std::string log;
};

// A screen whose reply only appends 'R' to its world's log, so the reply's place among the pass's
// steps and draws can be read from one string.
class TLoggingScreen : public TOBJ {
 public:
  explicit TLoggingScreen(RecordingWorld* w) : TOBJ(w), World(w) { Name = "TLoggingScreen"; }
  void OnResponse(TStream*) override { World->log += 'R'; }
  RecordingWorld* World;
};

class MainLoopDelivery : public ::testing::Test {
 protected:
  // The null graphics backend and the test clock let AppIdle run without a window, with time
  // moving only when now is changed; the active override keeps the application counted as active.
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    // The first function reads now; the second, in place of a sleep, adds the asked milliseconds
    // to now instead of waiting.
    plat::time::SetClockForTesting([this] { return now; }, [this](uint32_t ms) { now += ms; });
    plat::app::Application::Instance().SetActiveOverride(true);
    brennox = new TBrennox(nullptr);
    brennox->Loaded();
    form = new TForm1(nullptr, brennox, nullptr);
    form->World = &world;
    // The world is a member of the fixture, not a heap object, so the form must not take it as its
    // own.
    form->OwnsWorld = false;
    ASSERT_GT(server.Start(), 0);
    screen = new TLoggingScreen(&world);
    world.Add(screen);
  }
  void TearDown() override {
    // Outstanding requests are cancelled first, before the form and the TBrennox it was made with
    // are deleted.
    CancelRankingRequests();
    delete form;
    delete brennox;
    plat::time::SetClockForTesting(nullptr, nullptr);
    plat::app::Application::Instance().ClearActiveOverride();
  }
  // Runs one AppIdle pass with the clock set to at and returns only that pass's letters, since the
  // log is cleared first.
  std::string Idle(uint32_t at) {
    now = at;
    world.log.clear();
    bool done = true;
    form->AppIdle(done);
    return world.log;
  }
  // Waits until the server has seen n requests (the 60 s guard only stops a hang), then 50 ms more
  // so the answer has time to come back.
  void WaitForServer(size_t n) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server.RequestCount() < n && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  uint32_t now = 0;
  RecordingWorld world;
  TBrennox* brennox = nullptr;
  TForm1* form = nullptr;
  vlfix::RankServer server;
  TLoggingScreen* screen = nullptr;
};

TEST_F(MainLoopDelivery, RepliesArriveAfterThePassesStepsAndDrawing) {
  // A four-byte list request for episode 0, the same shape as EpisodeBody in the other tests.
  TPostThread::Create(screen, std::vector<uint8_t>{0, 0, 0, 0}, server.BaseUrl() + "returnscore.cgi");
  WaitForServer(1);
  bool delivered = false;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!delivered && std::chrono::steady_clock::now() < guard) {
    // Each pass moves the clock 17 ms on, so AppIdle has time to step; passes go on until one logs
    // the reply.
    const std::string log = Idle(now + 17);
    if (log.find('R') != std::string::npos) {
      delivered = true;
      // The reply must be the pass's last letter and come once: all steps and the draw of that
      // pass are logged before it.
      EXPECT_EQ(log.back(), 'R') << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), 'R'), 1) << log;
      EXPECT_EQ(log.find('R'), log.size() - 1) << "no step after the reply in the same pass: " << log;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(delivered);
  // Handing the reply out also removes the request from the pending count.
  EXPECT_EQ(RankingRequestsPending(), 0u);
}

TEST_F(MainLoopDelivery, ShutDownEndsASilentRequestAtOnce) {
  // The server takes the request and never answers.
  server.Mode = vlfix::RankMode::Silent;
  TPostThread::Create(screen, std::vector<uint8_t>{0, 0, 0, 0}, server.BaseUrl() + "returnscore.cgi");
  WaitForServer(1);
  const auto start = std::chrono::steady_clock::now();
  // FormDestroy must end the silent request at once rather than wait out the network time-out;
  // 1000 ms is the bound.
  form->FormDestroy();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(RankingRequestsPending(), 0u);
  form->World = &world;
}

}  // namespace
