/*
 * Maps the 60 effect ids to archive members, loads every wave in the constructor, and plays the
 * waves on the sound device's effect channels. Play and PlayScaled read the volume setting through
 * the callback and check the id and channel. They then pass a level to Start, which converts it
 * with LevelVolume and restarts the channel. waves_ is indexed by effect id.
 */
#include "engine/audio/SoundEffect.h"

#include <algorithm>
#include <exception>

#include "engine/base/Numeric.h"

namespace {

// Indexed by effect id. The first FirstArchiveCount names are members of the first archive and the
// rest belong to the second, which is the split ArchiveOf uses.
const char* const kMembers[TSoundEffect::EffectCount] = {
    // "./Data/sound8.BIN"
    "graze.wav", "L_damage2.wav", "L_damage.wav", "gunshot.wav", "Missile.wav", "exp_s.wav", "exp_m.wav",
    "EDamage0.wav", "exp_L.wav", "lock.wav", "warning.wav", "VScroll.wav", "zako5appear.wav", "BossExp.wav",
    "Boost.wav", "Boost2.wav", "Charge.wav", "Beam.wav", "Edamage1.wav", "FunMove.wav", "FunAppear.wav",
    "L_beam.wav", "homing.wav", "homing2.wav", "bossshot.wav", "trans.wav", "Start.wav", "zako4appear.wav",
    "heart.wav", "deside.wav", "select.wav", "bonus2.wav", "boot.wav", "slash_a_2.wav", "slash_b.wav",
    "slash_c.wav", "swing_a.wav", "swing_b.wav",
    // "./Data/sound2.BIN"
    "alarm.wav", "base_exp.wav", "engine.wav", "flash.wav", "shutter_close.wav", "shutter_fullopen.wav",
    "shutter_open.wav", "shutter_unlock.wav", "spidereye.wav", "swing_enemy.wav", "tankdash.wav", "tankjump.wav",
    "tankshot.wav", "thunder.wav", "warp.wav", "warpout.wav", "warp2.wav", "shipcharge.wav", "submarine.wav",
    "Ship_exp.wav", "boss2laser.wav", "ShipDamage.wav"};

// Top of the volume setting range; level 10 maps to -500 in LevelVolume.
constexpr int kMaxSetting = 10;

}  // namespace

const char* TSoundEffect::MemberName(int Id) { return Id >= 0 && Id < EffectCount ? kMembers[Id] : nullptr; }

const char* TSoundEffect::ArchiveOf(int Id) {
  if (Id < 0 || Id >= EffectCount) return nullptr;
  return Id < FirstArchiveCount ? ArchiveName1 : ArchiveName2;
}

int TSoundEffect::LevelVolume(int Level) {
  // Level 10 gives -500, level 5 gives -1500 and level 0 gives -2500. The 64-bit arithmetic keeps
  // extreme levels from overflowing before the clamp.
  int64_t v = -500 - (int64_t(kMaxSetting) - Level) * 200;
  return int(std::clamp<int64_t>(v, plat::audio::DSBVOLUME_MIN, plat::audio::DSBVOLUME_MAX));
}

TSoundEffect::TSoundEffect(TVocrin* Device, std::function<int32_t()> SeVolume)
    : device_(Device), seVolume_(std::move(SeVolume)) {
  waves_.reserve(EffectCount);
  for (int id = 0; id < EffectCount; ++id) {
    try {
      waves_.push_back(TVocrinWaveData::CreateFromArchive(device_, ArchiveOf(id), kMembers[id], false));
    } catch (const ESoundArchiveError&) {
      // Errors that already carry an archive and member pass through as they are.
      throw;
    } catch (const std::exception& e) {
      // Any other std::exception is rewrapped with this id's archive and member, so the first id
      // that fails aborts construction.
      throw ESoundArchiveError(ArchiveOf(id), kMembers[id], e.what());
    }
  }
}

TSoundEffect::~TSoundEffect() { waves_.clear(); }

TVocrinWaveData* TSoundEffect::Wave(int Id) const {
  return Id >= 0 && size_t(Id) < waves_.size() ? waves_[size_t(Id)].get() : nullptr;
}

int TSoundEffect::Volume() const {
  int32_t v = seVolume_ ? seVolume_() : 0;
  return std::clamp<int32_t>(v, 0, kMaxSetting);
}

void TSoundEffect::Start(int Id, int Channel, int Level) {
  if (!device_->Initialized) return;  // silent without a device
  TVocrinChannel* ch = device_->GetChannel(Channel);
  if (!ch) return;
  ch->SetWaveData(Wave(Id));
  ch->SetVolume(LevelVolume(Level));
  // Stopping before Play makes a channel that is already sounding restart from the beginning with
  // the new wave.
  ch->Stop();
  ch->Play();
}

void TSoundEffect::Play(int Id, int Channel) {
  int se = Volume();
  if (se <= 0 || !device_ || !Wave(Id) || Channel < 0 || Channel >= EffectChannels) return;
  Start(Id, Channel, se);
}

void TSoundEffect::PlayScaled(int Id, int Channel, int Percent) {
  int se = Volume();
  if (se <= 0 || !device_ || !Wave(Id) || Channel < 0 || Channel >= EffectChannels) return;
  // Example: setting 8 at 50 percent gives level 4, which is -1700. Percent 0 gives level 0, which
  // still plays at -2500.
  Start(Id, Channel, RoundToInt(double(int64_t(se) * Percent) / 100.0));
}

void TSoundEffect::StopChannel(int Channel) {
  if (!device_ || !device_->Initialized || Channel < 0 || Channel >= EffectChannels) return;
  if (TVocrinChannel* ch = device_->GetChannel(Channel)) ch->Stop();
}

void TSoundEffect::StopAll() {
  for (int c = 0; c < EffectChannels; ++c) StopChannel(c);
}
