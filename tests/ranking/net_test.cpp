// The requests against the loopback server: what goes on the wire, how
// failures arrive (once, on the main thread, only when the main loop hands
// them out) and how shut-down stops a request that never gets an answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/Replay.h"
#include "engine/base/Stream.h"
#include "tests/ranking/ranking_fixture.h"

namespace {

using vlfix::RankMode;
using vlrank::RankingTest;

// A screen stand-in that records its replies.
class TListener : public TOBJ {
 public:
  explicit TListener(TOBJList* w) : TOBJ(w) { Name = "TListener"; }
  // Keeps the count, the reply's bytes, whether the reply is marked failed and the thread it ran
  // on; a later reply overwrites the bytes of an earlier one.
  void OnResponse(TStream* s) override {
    Replies += 1;
    Bytes = StreamBytes(*s);
    // Read during the call, so it describes the reply being handed out.
    Failed = RankingReplyFailed();
    Thread = std::this_thread::get_id();
  }
  int Replies = 0;
  std::vector<uint8_t> Bytes;
  bool Failed = false;
  std::thread::id Thread;
};

class NetTest : public RankingTest {
 protected:
  // A fresh listener for each request, added to the fixture's world, so replies of earlier
  // requests never count.
  TListener* Listener() {
    auto* l = new TListener(world.get());
    world->Add(l);
    return l;
  }
  // The list request body: the episode as four bytes, low byte first; episode 2 gives 2, 0, 0, 0.
  std::vector<uint8_t> EpisodeBody(int e) { return {uint8_t(e), 0, 0, 0}; }
};

TEST_F(NetTest, TheBodyIsCopiedWhenTheRequestIsMade) {
  TListener* l = Listener();
  TMemoryStream body(std::vector<uint8_t>{3, 0, 0, 0});
  body.SetPosition(2);  // the whole stream is sent, from its start
  TPostThread::Create(l, body, RankingBaseUrl() + "returnscore.cgi");
  // The stream is overwritten right after Create; the server must still see 3, 0, 0, 0, so the
  // bytes were taken when the request was made.
  uint8_t junk[4] = {9, 9, 9, 9};
  body.SetPosition(0);
  body.Write(junk, 4);
  ASSERT_TRUE(Pump([&] { return l->Replies == 1; }));
  const auto seen = server->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].Path, std::string(vlfix::RankBasePath) + "returnscore.cgi");
  EXPECT_EQ(seen[0].Body, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_FALSE(l->Failed);
  EXPECT_TRUE(l->Bytes.empty()) << "episode 4 of an empty server has no runs";
}

TEST_F(NetTest, RepliesArriveOnlyWhenTheMainLoopHandsThemOut) {
  TListener* l = Listener();
  // The empty server has no replay 42 and answers 404.
  TGetThread::Create(l, RankingBaseUrl() + "data/42");
  // Wait for the server's answer without handing anything out.
  WaitForRequest();
  // 100 ms more after the server got the request, time for its answer to come back, with no
  // hand-out at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(l->Replies, 0) << "nothing reaches a screen outside the main loop's hand-out";
  ASSERT_TRUE(Pump([&] { return l->Replies == 1; }));
  EXPECT_EQ(l->Thread, std::this_thread::get_id());
  EXPECT_EQ(server->Requests()[0].Method, "GET");
  EXPECT_EQ(server->Requests()[0].Path, std::string(vlfix::RankBasePath) + "data/42");
  EXPECT_TRUE(l->Failed) << "404: no replay";
  EXPECT_TRUE(l->Bytes.empty());
  // Exactly once.
  Pump([] { return false; }, 200);
  EXPECT_EQ(l->Replies, 1);
  EXPECT_EQ(RankingRequestsPending(), 0u);
}

// A 500, no answer, an oversized body and a truncated one: each must arrive as a single reply
// marked failed with no bytes, within 3 s given the fixture's 1.5 s total time-out.
TEST_F(NetTest, EveryFailureArrivesOnceAsAnEmptyReply) {
  struct Case {
    const char* Name;
    RankMode Mode;
  } cases[] = {{"http 500", RankMode::Http500},   {"silent", RankMode::Silent},
               {"oversized", RankMode::Oversized}, {"truncated", RankMode::Truncated}};
  for (const Case& c : cases) {
    server->Mode = c.Mode;
    TListener* l = Listener();
    const auto start = std::chrono::steady_clock::now();
    TPostThread::Create(l, EpisodeBody(0), RankingBaseUrl() + "returnscore.cgi");
    ASSERT_TRUE(Pump([&] { return l->Replies > 0; })) << c.Name;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(l->Failed) << c.Name;
    EXPECT_TRUE(l->Bytes.empty()) << c.Name;
    EXPECT_LT(ms, 3000) << c.Name << ": the overall time-out ends it";
    // 100 ms more of hand-outs shows that no second reply follows.
    Pump([] { return false; }, 100);
    EXPECT_EQ(l->Replies, 1) << c.Name;
  }
}

TEST_F(NetTest, AServerThatIsDownIsAFailure) {
  const std::string url = server->BaseUrl();
  // With the server gone, nothing answers at its old address.
  server.reset();
  TListener* l = Listener();
  TPostThread::Create(l, EpisodeBody(0), url + "returnscore.cgi");
  ASSERT_TRUE(Pump([&] { return l->Replies > 0; }));
  EXPECT_TRUE(l->Failed);
  EXPECT_TRUE(l->Bytes.empty());
}

TEST_F(NetTest, RedirectsKeepThePostAndItsBody) {
  // One stored run scoring 777 in episode 2, so a followed redirect must return a list of exactly
  // that record.
  server->Store.Add(2, RankingRecord{1, {}, 777}, {});
  for (int status : {301, 302, 307, 308}) {
    server->Mode = RankMode::Redirecting;
    server->RedirectStatus = status;
    TListener* l = Listener();
    TPostThread::Create(l, EpisodeBody(2), RankingBaseUrl() + "returnscore.cgi");
    ASSERT_TRUE(Pump([&] { return l->Replies > 0; })) << status;
    EXPECT_FALSE(l->Failed) << status;
    const auto list = ReadRankingList(l->Bytes.data(), l->Bytes.size());
    ASSERT_EQ(list.size(), 1u) << status;
    EXPECT_EQ(list[0].Score, 777);
  }
  const auto seen = server->Requests();
  // Each of the four statuses makes two requests, the first and the redirected one; the odd
  // indexes are the redirected ones, which must keep POST, a /moved/ path and the same body.
  ASSERT_EQ(seen.size(), 8u);
  for (size_t i = 1; i < seen.size(); i += 2) {
    EXPECT_EQ(seen[i].Method, "POST");
    EXPECT_EQ(seen[i].Path.rfind("/moved/", 0), 0u);
    EXPECT_EQ(seen[i].Body, EpisodeBody(2));
  }
}

TEST_F(NetTest, AtMostFiveRedirectsAreFollowed) {
  // The server redirects every request: the first plus five followed redirects make 6, then the
  // client stops with a failure.
  server->Mode = RankMode::RedirectLoop;
  TListener* l = Listener();
  TPostThread::Create(l, EpisodeBody(0), RankingBaseUrl() + "returnscore.cgi");
  ASSERT_TRUE(Pump([&] { return l->Replies > 0; }));
  EXPECT_TRUE(l->Failed);
  EXPECT_EQ(server->RequestCount(), 6u) << "the first request and five redirects";
}

TEST_F(NetTest, ForeignSchemesFail) {
  // A redirect to a scheme other than http or https is not followed.
  plat::net::Reply got;
  bool done = false;
  // A file address ends as a failed reply with no body, handed out through Pump like any other.
  plat::net::StartRequest(plat::net::Method::Get, "file:///etc/hostname", {}, [&](plat::net::Reply&& r) {
    got = std::move(r);
    done = true;
  });
  ASSERT_TRUE(Pump([&] { return done; }));
  EXPECT_FALSE(got.Ok);
  EXPECT_TRUE(got.Body.empty());
}

TEST_F(NetTest, AScreenKilledBeforeItsReplyGetsNothing) {
  // The server holds its answer 200 ms, long enough to kill and free the listener first.
  server->Mode = RankMode::Slow;
  server->SlowMs = 200;
  TListener* l = Listener();
  TObjectRef<TListener> ref(l);
  TPostThread::Create(l, EpisodeBody(0), RankingBaseUrl() + "returnscore.cgi");
  l->Kill();
  world->FreeDeadObjects();
  // The reference reads false once the listener is freed, so the reply has no target.
  EXPECT_FALSE(ref);
  // The request still completes and leaves the pending count even with nobody to receive it.
  ASSERT_TRUE(Pump([&] { return RankingRequestsPending() == 0; }));
  // A second listener made in the freed one's place sees nothing either.
  TListener* other = Listener();
  Pump([] { return false; }, 100);
  EXPECT_EQ(other->Replies, 0);
}

TEST_F(NetTest, ShutDownWithASilentRequestEndsAtOnce) {
  server->Mode = RankMode::Silent;
  // 30 s total time-out, so only the cancel, not the time-out, can end the request within the 1000
  // ms bound.
  plat::net::DefaultOptions().TotalTimeoutMs = 30000;
  TListener* l = Listener();
  TPostThread::Create(l, EpisodeBody(0), RankingBaseUrl() + "returnscore.cgi");
  WaitForRequest();
  const auto start = std::chrono::steady_clock::now();
  CancelRankingRequests();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(RankingRequestsPending(), 0u);
  // A hand-out after the cancel has nothing left for the listener.
  DeliverRankingReplies();
  EXPECT_EQ(l->Replies, 0);
}

TEST_F(NetTest, TheAddressComesFromTheEnvironment) {
  // An address with a path is kept and gets a final '/'.
  setenv(RankingUrlVariable, "http://127.0.0.1:9/arcade/varnolith/ranking/v028", 1);
  EXPECT_EQ(RankingBaseUrl(), "http://127.0.0.1:9/arcade/varnolith/ranking/v028/");
  unsetenv(RankingUrlVariable);
  // Without the variable the built-in address is used, and it must end in RankingBasePath.
  EXPECT_EQ(RankingBaseUrl(), RankingBaseUrlBuiltIn);
  const std::string builtIn = RankingBaseUrlBuiltIn;
  ASSERT_GT(builtIn.size(), std::string(RankingBasePath).size());
  EXPECT_EQ(builtIn.substr(builtIn.size() - std::string(RankingBasePath).size()), RankingBasePath);
}

// An address that names only the server (with or without the final "/")
// gets the fixed path; one that names a path is taken as it stands. Every
// form reaches the server's handlers: the list request is answered with the
// stored run.
TEST_F(NetTest, AnAddressWithoutAPathGetsTheFixedPath) {
  // One stored record, so each list reply is exactly RankingRecordSize bytes.
  server->Store.Add(0, RankingRecord{}, {});
  const std::string base = server->BaseUrl();
  ASSERT_EQ(std::string(vlfix::RankBasePath), RankingBasePath);
  // base is host followed by RankingBasePath, so cutting the path's length off leaves the host.
  const std::string host = base.substr(0, base.size() - std::string(RankingBasePath).size());  // http://127.0.0.1:N
  // Four forms: the host, the host with '/', the full base, and the base without its final '/';
  // each must come out as base.
  const std::string forms[] = {host, host + "/", base, base.substr(0, base.size() - 1)};
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    setenv(RankingUrlVariable, form.c_str(), 1);
    EXPECT_EQ(RankingBaseUrl(), base);
    const size_t before = server->RequestCount();
    TListener* l = Listener();
    TPostThread::Create(l, EpisodeBody(0), RankingBaseUrl() + "returnscore.cgi");
    ASSERT_TRUE(Pump([&] { return l->Replies == 1; }));
    ASSERT_EQ(server->RequestCount(), before + 1);
    EXPECT_EQ(server->Requests().back().Path, std::string(vlfix::RankBasePath) + "returnscore.cgi");
    EXPECT_FALSE(l->Failed);
    EXPECT_EQ(l->Bytes.size(), size_t(RankingRecordSize));
  }
  // A path of its own stays.
  setenv(RankingUrlVariable, (host + "/elsewhere").c_str(), 1);
  EXPECT_EQ(RankingBaseUrl(), host + "/elsewhere/");
}

}  // namespace
