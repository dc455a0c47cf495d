// Helpers of the ranking tests: a ranking server on 127.0.0.1 at a free
// port that the game's address points at, short time-outs, a stand-in main
// loop that hands out the replies, and recording stand-ins for the arrows,
// the selection bar and the portraits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "core/Ranking.h"
#include "core/ScreenLinks.h"
#include "platform/net/Net.h"
#include "tests/screens/screen_fixture.h"
#include "tools/fixtures/RankServer.h"

namespace vlrank {

class TFakeArrow : public TArrowLink {
 public:
  TFakeArrow(TOBJList* w, int kind) : TArrowLink(w), Kind(kind) { Name = "TArrow"; }
  void SetPos(int32_t, int32_t) override {}
  void Hide() override { Shown = false; }
  void Show() override { Shown = true; }
  int Kind = 0;
  bool Shown = true;
};

class TFakeCursor : public TGlassCursorLink {
 public:
  explicit TFakeCursor(TOBJList* w) : TGlassCursorLink(w) { Name = "TGlassCursor"; }
  void AddItem(int32_t, int32_t Y) override { Items.push_back(Y); }
  void ClearItems() override {
    Items.clear();
    Idx = 0;
  }
  void MoveBy(int32_t d) override {
    const int n = int(Items.size());
    Idx = n ? ((Idx + d) % n + n) % n : 0;
  }
  int32_t Index() const override { return Idx; }
  void Hide() override { Shown = false; }
  void Show() override { Shown = true; }
  std::vector<int32_t> Items;
  int32_t Idx = 0;
  bool Shown = true;
};

class TFakePortrait : public TBustShotLink {
 public:
  TFakePortrait(TOBJList* w, int p) : TBustShotLink(w), Portrait(p) { Name = "TBustShot"; }
  void SetType(int32_t t) override { Type = t; }
  void Hide() override { Shown = false; }
  void Show() override { Shown = true; }
  int Portrait = 0, Type = -1;
  bool Shown = true;
};

class RankingTest : public vlscreens::ScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override { return {"TBox", "TMoji", "TReplayAsk2"}; }
  void SetUp() override {
    ScreenTest::SetUp();
    savedOptions = plat::net::DefaultOptions();
    plat::net::DefaultOptions().ConnectTimeoutMs = 1000;
    plat::net::DefaultOptions().TotalTimeoutMs = 1500;
    server = std::make_unique<vlfix::RankServer>();
    ASSERT_GT(server->Start(), 0);
    setenv(RankingUrlVariable, server->BaseUrl().c_str(), 1);
    using vltest::ScopedRegistration;
    regs.push_back(std::make_unique<ScopedRegistration>("TArrow", [](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
      return new TFakeArrow(&w, a.Int(2));
    }));
    regs.push_back(std::make_unique<ScopedRegistration>(
        "TGlassCursor", [](TOBJList& w, const TObjectArgs&) -> TOBJ* { return new TFakeCursor(&w); }));
    regs.push_back(std::make_unique<ScopedRegistration>("TBustShot", [](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
      return new TFakePortrait(&w, a.Int(4));
    }));
    savedAutoUpload = AutoUpload;
    savedScores = Rankings;
  }
  void TearDown() override {
    CancelRankingRequests();
    server.reset();
    unsetenv(RankingUrlVariable);
    plat::net::DefaultOptions() = savedOptions;
    AutoUpload = savedAutoUpload;
    Rankings = savedScores;
    regs.clear();
    ScreenTest::TearDown();
  }
  // The stand-in main loop: hands out replies until Done holds or the time
  // is up. True when Done held.
  bool Pump(const std::function<bool()>& Done, int TimeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      DeliverRankingReplies();
      if (Done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
  }
  // Until the server has been asked (the guard only stops a hang).
  void WaitForRequest(size_t n = 1) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server->RequestCount() < n && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One step of a screen with the keys held.
  void StepScreen(TOBJ* o, std::initializer_list<int> keys) {
    Hold(keys);
    o->Move();
  }

  std::unique_ptr<vlfix::RankServer> server;
  std::vector<std::unique_ptr<vltest::ScopedRegistration>> regs;
  plat::net::Options savedOptions;
  uint8_t savedAutoUpload = 0;
  TScoreTables savedScores;
};

}  // namespace vlrank
