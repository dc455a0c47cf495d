// Shared helpers of the music tests: the stand-in decoder as the global
// binding, constant PCM, and a gate that holds decoder reads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/OggDataLib.h"
#include "tools/fixtures/Ogg.h"

namespace musictest {

// Both gains 1.0 make g = 254; a volume of 259/256 then gives v = 256, which
// leaves samples below 32766 unchanged.
inline constexpr double kUnityVolume = 259.0 / 256.0;

// Installs the stand-in decoder of the fixtures as the global binding.
inline bool InstallFakeDecoder() {
  vlfix::FakeDecoderReset();
  auto dll = std::make_shared<TVorbisFileDLL>();
  if (!dll->LoadFromResolver("fake", vlfix::FakeDecoderExport)) return false;
  InstallVorbisDLL(dll);
  return true;
}

inline std::vector<int16_t> Constant(int frames, int16_t left, int16_t right) {
  std::vector<int16_t> pcm;
  pcm.reserve(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    pcm.push_back(left);
    pcm.push_back(right);
  }
  return pcm;
}

inline std::unique_ptr<TMemoryStream> FakeStream(const std::vector<int16_t>& pcm, int channels = 2,
                                                 int rate = 44100) {
  return std::make_unique<TMemoryStream>(vlfix::FakeDecoderData(pcm, channels, rate));
}

// Holds every ov_read of the stand-in decoder until opened, so that a fill
// can be caught halfway.
class ReadGate {
 public:
  ReadGate() {
    vlfix::FakeDecoderSetReadHook([this] {
      std::unique_lock l(m_);
      entered_ = true;
      cv_.notify_all();
      cv_.wait(l, [this] { return open_; });
    });
  }
  ~ReadGate() {
    Open();
    vlfix::FakeDecoderSetReadHook(nullptr);
  }
  void WaitEntered() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, open_ = false;
};

}  // namespace musictest
