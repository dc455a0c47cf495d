// Fuzz target of the WAV reader: the parser on its own, then the component
// loading the image into a buffer on the null backend and mixing a little of
// it, so that the sizes it takes from the file are exercised all the way to
// the mixer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/Sound.h"

namespace {

TVocrin& Component() {
  static TVocrin* v = [] {
    auto* c = new TVocrin();
    c->ChannelCount = 2;
    c->DeviceBackend = plat::audio::Backend::Null;
    c->SetDebugOption({});  // no log, no halt
    c->Loaded();
    return c;
  }();
  return *v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  TParsedWave w;
  if (VocrinParseWave(bytes.data(), bytes.size(), w) == TWaveParseError::None) {
    // The data must lie inside the image.
    if (w.Data < bytes.data() || w.Data + w.DataSize > bytes.data() + bytes.size()) __builtin_trap();
  }
  TVocrin& v = Component();
  auto wave = TVocrinWaveData::CreateFromMemory(&v, "fuzz.wav", bytes.data(), bytes.size(), false);
  if (wave->Buffer()) {
    TVocrinChannel* c = v.GetChannel(0);
    c->SetWaveData(wave.get());
    c->SetVolume(0);
    c->Play();
    std::vector<int16_t> out;
    v.DirectSound()->Pump(256, &out);
    c->SetWaveData(nullptr);
  }
  return 0;
}
