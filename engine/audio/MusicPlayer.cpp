#include "engine/audio/MusicPlayer.h"

#include <algorithm>

namespace {
// A volume setting of 0..10 as a gain. Dividing gives the nearest double to
// n/10 (7 * 0.1 would be 0.70000000000000007 and round 178.5 up to 179).
double Tenths(int32_t setting) { return setting / 10.0; }
}  // namespace

const char* const TMusicPlayer::TrackNames[TMusicPlayer::TrackCount] = {
    "MurdDes.AO",  "MD_kelm_Mix96.AO", "MD_surol_mix96.AO", "MDSlow.AO", "FallAp.AO",
    "Stage2a.AO",  "Stage2b.AO",       "Stage4a.AO",        "Stage4b.AO", "Stage5a.AO",
    "Stage5b.AO",  "Stage3.AO",        "ending.AO",
};

TMusicPlayer::TMusicPlayer(TVocrin* Device, std::function<int32_t()> BgmVolume, std::string MusicFolder,
                           std::string DecoderLibrary)
    : device_(Device), bgmVolume_(std::move(BgmVolume)), folder_(std::move(MusicFolder)) {
  currentTrack_ = 0;
  // A binding that misses exports is kept: its unresolved entries refuse
  // every call, so the music simply stays silent.
  if (!DecoderLibrary.empty()) LoadVorbisDLL(DecoderLibrary);

  mixer_ = std::make_unique<TOggPlayer>(BufferSize, SlotCount);
  mixer_->Clear();
  for (auto& s : streams_) {
    s = std::make_unique<TOggData>(BufferSize);
    s->Reset();
  }
  mainHalf_.resize(mixer_->HalfSize());
  streamHalf_.resize(mixer_->HalfSize());

  if (device_) {
    wave_ = TVocrinWaveData::CreateStream(device_, 44100, 16, true, BufferSize, false);
    wave_->SetOnNeedData([this](TVocrinGenWave* sender, TVocrinChannel* channel, uint32_t offset, uint32_t length) {
      OnStream(sender, channel, offset, length);
    });
    if (TVocrinChannel* ch = Channel()) {
      ch->SetWaveData(wave_.get());
      ch->PlayLoop();
    }
  }

  // The start-up music. A file the decoder refuses leaves its stream
  // closed (silent) rather than failing the whole player.
  try {
    LoadInto(0, StartupFile0);
  } catch (const EOggError&) {
  }
  mixer_->SetSlot(0, streams_[0].get());
  try {
    LoadInto(2, StartupFile2);
  } catch (const EOggError&) {
  }
  mixer_->SetSlot(2, streams_[2].get());

  playing_.fill(0);
  muted_ = 0;
  StopAll();
}

TMusicPlayer::~TMusicPlayer() {
  if (TVocrinChannel* ch = Channel()) {
    ch->Stop();
    if (ch->WaveData() == wave_.get()) ch->SetWaveData(nullptr);
  }
  if (wave_) wave_->SetOnNeedData(nullptr);  // waits for a running OnStream
  wave_.reset();
  for (auto& s : streams_) s.reset();
  mixer_.reset();
  FreeVorbisDLL();
}

TVocrinChannel* TMusicPlayer::Channel() const {
  // A component with fewer channels has no music channel (asking for it
  // would be logged as an error and may halt).
  if (!device_ || !device_->Initialized || device_->ChannelCount <= MusicChannel) return nullptr;
  return device_->GetChannel(MusicChannel);
}

int32_t TMusicPlayer::Bgm() const {
  int32_t v = bgmVolume_ ? bgmVolume_() : 10;
  return std::clamp<int32_t>(v, 0, 10);
}

bool TMusicPlayer::LoadInto(int Slot, const std::string& File) {
  return streams_[Slot]->LoadFromFile(folder_.empty() ? File : folder_ + "/" + File);
}

void TMusicPlayer::LoadTrack(int Slot, int Track) {
  if (Slot < 0 || Slot >= SlotCount || Track < 0 || Track >= TrackCount) return;
  LoadInto(Slot, TrackNames[Track]);  // a missing file returns false: the stream keeps its music
  mixer_->SetSlot(Slot, nullptr);
  mixer_->SetSlot(Slot, streams_[Slot].get());
  currentTrack_ = Track;
}

void TMusicPlayer::Begin(int Slot, bool Looped, bool SetGain) {
  if (Slot < 0 || Slot >= SlotCount) return;
  const int32_t bgm = Bgm();
  if (playing_[Slot] || bgm <= 0) return;
  mixer_->RewindSlot(Slot);
  if (SetGain) mixer_->SetSlotGain(Slot, currentTrack_ == 2 ? 0.7 : 1.0);
  mixer_->SetMasterGain(Tenths(bgm));
  mixer_->SetSlotVolume(Slot, 1.0);
  // This half holds only the other slots' music; the started stream comes
  // in with the next half the notify thread asks for.
  int n = mixer_->MixNextHalfInto(mainHalf_.data(), mainHalf_.size());
  if (wave_) {
    wave_->WriteData(0, mainHalf_.data(), uint32_t(n));
    wave_->SetPlayPosition(0);
  }
  mixer_->StartSlot(Slot, Looped);
  playing_[Slot] = 1;
}

void TMusicPlayer::PlayLooped(int Slot) { Begin(Slot, true, true); }

void TMusicPlayer::PlayOnce(int Slot) { Begin(Slot, false, false); }

void TMusicPlayer::FadeIn(int Slot, double Volume, double Seconds) {
  if (Slot < 0 || Slot >= SlotCount) return;
  const int32_t bgm = Bgm();
  if (playing_[Slot] || bgm <= 0) return;
  mixer_->RewindSlot(Slot);
  mixer_->SetMasterGain(Tenths(bgm));
  mixer_->SetSlotVolume(Slot, 0.0);
  // The fade is set before the start: a fill between a start at volume 0
  // and the fade would find volume and target silent and stop the stream.
  mixer_->FadeSlotVolume(Slot, Volume, Seconds);
  mixer_->StartSlot(Slot, true);
  playing_[Slot] = 1;
}

void TMusicPlayer::FadeOut(int Slot, double Volume, double Seconds) {
  if (Slot < 0 || Slot >= SlotCount) return;
  if (mixer_->SlotEstimatedTime(Slot) != 0) mixer_->FadeSlotVolume(Slot, Volume, Seconds);
  playing_[Slot] = 0;
}

void TMusicPlayer::SetVolume(int32_t Setting) { mixer_->SetMasterGain(Tenths(std::clamp<int32_t>(Setting, 0, 10))); }

void TMusicPlayer::StopAll() {
  mixer_->RewindAll();
  if (wave_) {
    std::vector<uint8_t> zeros(BufferSize, 0);
    wave_->WriteData(0, zeros.data(), BufferSize);
  }
  playing_.fill(0);
}

void TMusicPlayer::SetMute(bool Muted) {
  if (Muted && !muted_) {
    mixer_->SetMasterGain(0.0);
    muted_ = 1;
  } else if (!Muted && muted_) {
    mixer_->SetMasterGain(Tenths(Bgm()));
    muted_ = 0;
  }
}

void TMusicPlayer::OnStream(TVocrinGenWave* Sender, TVocrinChannel*, uint32_t Offset, uint32_t Length) {
  int n = mixer_->MixNextHalfInto(streamHalf_.data(), streamHalf_.size());
  TVocrinGenWave* target = Sender ? Sender : wave_.get();
  if (target) target->WriteData(Offset, streamHalf_.data(), std::min<uint32_t>(Length, uint32_t(n)));
}
