// The streaming wave: its notify rule (ask for the half both cursors have
// left, once per crossing), driven step by step on the null backend, the
// real 10 ms polling thread, and an end-to-end feed through the mix.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/Sound.h"
#include "sound_test_util.h"
#include "support/Process.h"

using namespace soundtest;
using namespace plat::audio;

namespace {

struct Request {
  TVocrinGenWave* sender;
  TVocrinChannel* channel;
  uint32_t offset, length;
};

class VocrinStream : public ::testing::Test {
 protected:
  void SetUp() override {
    v = MakeVocrin();
    dev = v->DirectSound();
    // The game's music buffer: half a second of 44.1 kHz 16-bit stereo.
    s = TVocrinWaveData::CreateStream(v.get(), 44100, 16, true, 88200, false);
    ASSERT_NE(s->Buffer(), nullptr);
    s->SetOnNeedData([this](TVocrinGenWave* w, TVocrinChannel* c, uint32_t o, uint32_t l) {
      std::lock_guard<std::mutex> g(lock);
      got.push_back({w, c, o, l});
    });
    ch = v->GetChannel(15);
    ch->SetWaveData(s.get());
  }
  void TearDown() override {
    s.reset();
    v.reset();
  }
  std::vector<Request> Take() {
    std::lock_guard<std::mutex> g(lock);
    auto r = got;
    got.clear();
    return r;
  }
  // Pumps n frames and runs one poll (serialised with the thread's own).
  void Step(uint32_t frames) {
    dev->Pump(frames);
    s->PollNotify();
  }
  std::pair<uint32_t, uint32_t> Cursors() {
    uint32_t p, w;
    s->GetCursors(p, w);
    return {p, w};
  }

  WorkFolder folder;
  std::unique_ptr<TVocrin> v;
  Device* dev = nullptr;
  std::unique_ptr<TVocrinWaveData> s;
  TVocrinChannel* ch = nullptr;
  std::mutex lock;
  std::vector<Request> got;
};

}  // namespace

TEST_F(VocrinStream, AsksForEachHalfOncePerCrossing) {
  // Not started: both cursors at 0, nothing happens.
  s->PollNotify();
  EXPECT_TRUE(Take().empty());

  ch->PlayLoop();
  // Play 0, write 1764 (441 frames ahead): both in the first half -> the second half.
  EXPECT_EQ(Cursors(), std::make_pair(0u, 1764u));
  s->PollNotify();
  auto r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].sender, s.get());
  EXPECT_EQ(r[0].channel, ch);
  EXPECT_EQ(r[0].offset, 44100u);
  EXPECT_EQ(r[0].length, 44100u);
  EXPECT_EQ(s->NextHalf(), 1);

  Step(10000);  // still both in the first half: asked once only
  EXPECT_TRUE(Take().empty());
  Step(1024);   // play 44096, write past the half: not yet
  EXPECT_EQ(Cursors(), std::make_pair(44096u, 45860u));
  EXPECT_TRUE(Take().empty());
  Step(1);      // play exactly on the half: waits
  EXPECT_EQ(Cursors().first, 44100u);
  EXPECT_TRUE(Take().empty());
  Step(1);      // both past the half -> the first half
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].offset, 0u);
  EXPECT_EQ(r[0].length, 44100u);
  EXPECT_EQ(s->NextHalf(), 0);

  Step(11000);  // wraps: play 44104 -> 88104 -> 88 after the wrap of the 22050-frame buffer
  r = Take();
  EXPECT_TRUE(r.empty());  // write cursor wrapped, play cursor not yet
  Step(30);
  r = Take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].offset, 44100u);
}

TEST_F(VocrinStream, StoppedBufferFollowsTheCursorsButIsNeverAsked) {
  ch->PlayLoop();
  s->PollNotify();
  ASSERT_EQ(Take().size(), 1u);
  ch->Stop();
  s->SetPlayPosition(60000);  // into the second half while stopped
  s->PollNotify();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(s->NextHalf(), 0);  // the state moved on
  s->SetPlayPosition(4);
  s->PollNotify();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(s->NextHalf(), 1);
  // Playing again from the first half: the second half was "asked" already.
  ch->PlayLoop();
  s->PollNotify();
  EXPECT_TRUE(Take().empty());
  Step(11100);
  ASSERT_EQ(Take().size(), 1u);
}

TEST_F(VocrinStream, OddSizeSplitsIntoHalfAndRest) {
  auto odd = TVocrinWaveData::CreateStream(v.get(), 44100, 16, false, 1002, false);
  ASSERT_NE(odd->Buffer(), nullptr);
  EXPECT_EQ(odd->HalfSize(), 501u);
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  odd->SetOnNeedData([&](TVocrinGenWave*, TVocrinChannel* c, uint32_t o, uint32_t l) {
    EXPECT_EQ(c, nullptr);  // attached to no channel
    asked.push_back({o, l});
  });
  dev->SetWriteLeadFrames(0);
  odd->Buffer()->Play(DSBPLAY_LOOPING);
  dev->Pump(1);
  odd->PollNotify();
  dev->Pump(300);
  odd->PollNotify();
  odd->SetOnNeedData(nullptr);
  EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, uint32_t>>{{501, 501}, {0, 501}}));
}

TEST_F(VocrinStream, TheThreadPollsByItself) {
  ch->PlayLoop();
  ASSERT_TRUE(vltest::WaitFor([&] { return !Take().empty(); }, std::chrono::seconds(5)));
  dev->Pump(11100);  // both cursors into the second half
  ASSERT_TRUE(vltest::WaitFor(
      [&] {
        for (auto& r : Take())
          if (r.offset == 0) return true;
        return false;
      },
      std::chrono::seconds(5)));
  // After SetOnNeedData(nullptr) returns, no handler call runs or follows.
  s->SetOnNeedData(nullptr);
  Take();
  dev->Pump(11100);
  s->PollNotify();
  EXPECT_TRUE(Take().empty());
}

TEST_F(VocrinStream, AFailingHandlerIsAskedAgain) {
  std::atomic<int> calls{0};
  s->SetOnNeedData([&](TVocrinGenWave*, TVocrinChannel*, uint32_t, uint32_t) {
    if (++calls == 1) throw EVocrin("decoder failed");
  });
  ch->PlayLoop();
  // The thread swallows the failure and asks again at its next poll; after
  // a call that succeeds it waits for the next crossing.
  ASSERT_TRUE(vltest::WaitFor([&] { return calls >= 2; }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  s->SetOnNeedData(nullptr);
  EXPECT_EQ(calls, 2);
}

TEST_F(VocrinStream, FeedingHalvesGivesAnUnbrokenSignal) {
  // The handler writes a running frame counter into each half it is asked
  // for; once the stream has started, the mix must carry the counter with no
  // gap and no repeat, across many refills and buffer wraps.
  std::atomic<int> next{1};
  s->SetOnNeedData([&](TVocrinGenWave* w, TVocrinChannel*, uint32_t o, uint32_t l) {
    std::vector<int16_t> frames(l / 2);
    for (size_t i = 0; i < frames.size(); i += 2) {
      int16_t value = int16_t(next++ % 30000);
      frames[i] = value;
      frames[i + 1] = int16_t(-value);
    }
    w->WriteData(o, frames.data(), l);
  });
  ch->SetVolume(0);
  ch->PlayLoop();
  std::vector<int16_t> out;
  for (int i = 0; i < 300; ++i) {  // 300 x 441 frames: three seconds, six wraps
    dev->Pump(441, &out);
    s->PollNotify();
  }
  // The first half was never written (silence); the counter starts after it.
  size_t first = 0;
  while (first < out.size() && out[first] == 0) first += 2;
  ASSERT_EQ(first, 2u * 11025);
  int expect = 1;
  for (size_t i = first; i < out.size(); i += 2, ++expect) {
    ASSERT_EQ(out[i], expect % 30000) << "frame " << i / 2;
    ASSERT_EQ(out[i + 1], -(expect % 30000)) << "frame " << i / 2;
  }
  EXPECT_GT(expect, 100000);
}
