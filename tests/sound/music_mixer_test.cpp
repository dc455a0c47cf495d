// The music mixer: slots, summing with clamping, halves, forwarding, and a
// slot change waiting for a running mix.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/audio/OggPlayerLib.h"
#include "music_test_util.h"

namespace {

using musictest::Constant;
using musictest::FakeStream;
using musictest::kUnityVolume;

// One half of the 88200-byte buffer every mixer here is built with. At 4 bytes per stereo 16-bit
// frame that is 11025 frames, so a Mix of kHalf bytes fills kHalf / 2 int16 values.
constexpr int kHalf = 44100;

class MusicMixer : public ::testing::Test {
 protected:
  // The fake decoder must be bound before any TOggData loads. TearDown unbinds it and clears the
  // fake's counters so the next case starts from nothing.
  void SetUp() override { ASSERT_TRUE(musictest::InstallFakeDecoder()); }
  void TearDown() override {
    FreeVorbisDLL();
    vlfix::FakeDecoderReset();
  }

  // A stream playing a constant frame, looped, at unity volume.
  static std::unique_ptr<TOggData> Playing(int16_t left, int16_t right) {
    // 44100 constant frames, looped, so every half the tests mix is full of the same value.
    auto s = std::make_unique<TOggData>(88200);
    EXPECT_TRUE(s->LoadFromStream(FakeStream(Constant(44100, left, right))));
    s->SetVolume(kUnityVolume);
    s->Start(true);
    return s;
  }

  static std::vector<int16_t> Samples(const uint8_t* p, size_t bytes) {
    std::vector<int16_t> v(bytes / 2);
    // The bytes are copied rather than cast, so the alignment of the mixer's half buffer does not
    // matter.
    std::memcpy(v.data(), p, bytes);
    return v;
  }
};

// Putting a stream into a second slot moves it there, so the slot it left is empty. Here a goes
// from slot 0 to slot 2 and slot 0 reads null. DetachSlot then empties slot 1.
TEST_F(MusicMixer, AStreamIsInAtMostOneSlot) {
  TOggPlayer mixer(88200, 4);
  TOggData a(88200), b(88200);
  mixer.SetSlot(0, &a);
  mixer.SetSlot(1, &b);
  mixer.SetSlot(2, &a);
  EXPECT_EQ(mixer.Slot(0), nullptr);
  EXPECT_EQ(mixer.Slot(1), &b);
  EXPECT_EQ(mixer.Slot(2), &a);
  mixer.DetachSlot(1);
  EXPECT_EQ(mixer.Slot(1), nullptr);

  // Slots outside the range are ignored; the count is at most 8.
  mixer.SetSlot(4, &b);
  mixer.SetSlot(-1, &b);
  EXPECT_EQ(mixer.Slot(4), nullptr);
  // The slot count is clamped to 0..8: 12 gives 8 and -3 gives 0.
  EXPECT_EQ(TOggPlayer(1024, 12).SlotCount(), 8);
  EXPECT_EQ(TOggPlayer(1024, -3).SlotCount(), 0);

  mixer.Clear();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mixer.Slot(i), nullptr);
}

TEST_F(MusicMixer, SumsClampToSymmetricRange) {
  TOggPlayer mixer(88200, 4);
  // Two unity streams at 20000 and -20000 sum to 40000 and -40000. These clamp to 32767 and
  // -32767.
  auto a = Playing(20000, -20000);
  auto b = Playing(20000, -20000);
  auto c = Playing(-7, 11);
  mixer.SetSlot(0, a.get());
  mixer.SetSlot(3, b.get());
  std::vector<int16_t> out(kHalf / 2);
  EXPECT_EQ(mixer.Mix(out.data(), kHalf), kHalf);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32767) << "the low end clamps at -32767, not -32768";
  EXPECT_EQ(out[kHalf / 2 - 2], 32767);

  // Slot 3 now holds c, so the sum is 20000 - 7 = 19993. That is inside the range, which shows
  // unclamped values pass through unchanged at unity volume.
  mixer.SetSlot(3, c.get());
  mixer.Mix(out.data(), kHalf);
  EXPECT_EQ(out[0], 20000 - 7);
  EXPECT_EQ(out[1], -20000 + 11);
}

TEST_F(MusicMixer, SilentSourcesAddNothing) {
  TOggPlayer mixer(88200, 4);
  // The buffer is prefilled with 0x1234, so the all-zero check proves that Mix writes silence and
  // does not leave the old contents.
  std::vector<int16_t> out(kHalf / 2, 0x1234);
  EXPECT_EQ(mixer.Mix(out.data(), kHalf), kHalf) << "every slot empty";
  EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));

  auto playing = Playing(1000, 2000);
  auto stopped = Playing(5000, 5000);
  stopped->Stop();
  TOggData closed(88200);
  mixer.SetSlot(0, stopped.get());
  mixer.SetSlot(1, playing.get());
  mixer.SetSlot(2, &closed);
  // Of the three slots only the playing stream adds anything. The stopped one and the never-loaded
  // one add nothing, so the sums equal 1000 and 2000.
  mixer.Mix(out.data(), kHalf);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], 2000);
}

TEST_F(MusicMixer, HalvesAlternateStartingWithTheSecond) {
  TOggPlayer mixer(88200, 4);
  auto a = Playing(300, 300);
  mixer.SetSlot(0, a.get());
  // The first half mixed is the second one, at offset kHalf. Later calls alternate back to offset
  // 0.
  EXPECT_EQ(mixer.MixNextHalf(), kHalf);
  EXPECT_EQ(mixer.CurrentHalf(), size_t(kHalf));
  auto second = Samples(mixer.CurrentHalfData(), kHalf);
  EXPECT_EQ(second[0], 300);
  EXPECT_EQ(mixer.MixNextHalf(), kHalf);
  EXPECT_EQ(mixer.CurrentHalf(), 0u);

  std::vector<uint8_t> copy(kHalf);
  // MixNextHalfInto also copies the half it mixed into the caller's buffer. The memcmp shows the
  // copy matches the internal half.
  EXPECT_EQ(mixer.MixNextHalfInto(copy.data(), copy.size()), kHalf);
  EXPECT_EQ(mixer.CurrentHalf(), size_t(kHalf));
  EXPECT_EQ(0, std::memcmp(copy.data(), mixer.CurrentHalfData(), kHalf));
}

TEST_F(MusicMixer, ForwardsToFilledSlotsOnly) {
  TOggPlayer mixer(88200, 4);
  TOggData a(88200), loose(88200);
  ASSERT_TRUE(a.LoadFromStream(FakeStream(Constant(44100, 1, 1))));
  mixer.SetSlot(1, &a);

  // Gains are stored as round(gain * 255). 0.5 gives 127.5, which becomes 128, and 0.7 gives 178.
  // Only streams in a slot receive a gain, so loose keeps 255.
  mixer.SetMasterGain(0.5);
  EXPECT_EQ(a.MasterGain(), 128);
  EXPECT_EQ(loose.MasterGain(), 255) << "a stream outside the mixer keeps its gain";
  mixer.SetSlotGain(1, 0.7);
  EXPECT_EQ(a.SlotGain(), 178);
  mixer.SetSlotVolume(1, 0.25);
  EXPECT_DOUBLE_EQ(a.GetVolume(), 0.25);
  mixer.FadeSlotVolume(1, 1.0, 1.0);
  EXPECT_DOUBLE_EQ(a.GetTargetVolume(), 1.0);
  mixer.StartSlot(1, true);
  EXPECT_TRUE(a.Playing());
  EXPECT_TRUE(a.Looped());
  mixer.RewindAll();
  EXPECT_FALSE(a.Playing());

  // Empty slots: nothing happens, and an empty slot's time is 0.
  mixer.SetSlotGain(0, 0.1);
  mixer.SetSlotVolume(2, 0.1);
  mixer.FadeSlotVolume(3, 0.1, 1);
  mixer.StartSlot(0, true);
  mixer.RewindSlot(3);
  mixer.SetSlotGain(9, 0.1);
  EXPECT_EQ(mixer.SlotEstimatedTime(0), 0.0);
  EXPECT_EQ(mixer.SlotEstimatedTime(7), 0.0);
}

TEST_F(MusicMixer, SlotChangeWaitsForARunningMix) {
  TOggPlayer mixer(88200, 4);
  auto a = Playing(100, 100);
  TOggData b(88200);
  mixer.SetSlot(0, a.get());
  std::thread streaming;
  {
    // The gate holds the streaming thread inside a fake decoder read, so a mix is known to be in
    // progress. A slot change and a second mix both have to wait for it.
    musictest::ReadGate gate;
    streaming = std::thread([&] { mixer.MixNextHalf(); });
    gate.WaitEntered();
    EXPECT_TRUE(mixer.Busy());
    auto change = std::async(std::launch::async, [&] { mixer.SetSlot(0, &b); });
    auto second = std::async(std::launch::async, [&] { mixer.MixNextHalf(); });
    // If SetSlot is still pending after 50 ms, it is blocked behind the running mix and has not
    // skipped it.
    EXPECT_EQ(change.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(mixer.Slot(0), a.get()) << "the slot still holds the stream being mixed";
    // Opening the gate lets the first mix finish. The pending SetSlot and the second mix then
    // complete.
    gate.Open();
    streaming.join();
    change.get();
    second.get();
  }
  EXPECT_FALSE(mixer.Busy());
  EXPECT_EQ(mixer.Slot(0), &b);
}

}  // namespace
