/*
 * Holds the game's settings as globals initialised from a default TConfigValues, converts them to
 * and from that snapshot, and reads and writes the fixed-layout settings file. Loading runs
 * ReadFileHead, then DecodeConfig onto a snapshot of the current globals (range-checked by
 * SanitizeConfig), then ApplySettings. Saving captures the globals and encodes every field.
 * PreReadConfigBytes is a separate path that changes only four display globals.
 */
#include "core/Settings.h"

#include <cstdio>

#include "core/SettingsBytes.h"
#include "platform/base/Fs.h"

// ---- The globals (values of a fresh installation) ---------------------------
// The defaults live in one place: the member initialisers of TConfigValues.
namespace {
constexpr TConfigValues kFresh{};
}
TPlayerName PlayerName = kFresh.PlayerName;
int32_t JoyButtonMap[4] = {kFresh.JoyButtonMap[0], kFresh.JoyButtonMap[1], kFresh.JoyButtonMap[2],
                           kFresh.JoyButtonMap[3]};
int32_t BoostType = kFresh.BoostType;
uint8_t CloudsOn = kFresh.CloudsOn;
uint8_t Smoothing = kFresh.Smoothing;
uint8_t FullScreen = kFresh.FullScreen;
int32_t StartupMusicTrack = kFresh.StartupMusicTrack;
uint8_t InfiniteShield = kFresh.InfiniteShield;
uint8_t InfiniteMotherShip = kFresh.InfiniteMotherShip;
uint8_t CollisionOn = kFresh.CollisionOn;
uint8_t InfiniteTime = kFresh.InfiniteTime;
uint8_t SlowSpeed = kFresh.SlowSpeed;
int32_t EffectLevel = kFresh.EffectLevel;
int32_t ColorMode = kFresh.ColorMode;
int32_t HitBlinkSetting = kFresh.HitBlinkSetting;
int32_t SeVolume = kFresh.SeVolume;
int32_t BgmVolume = kFresh.BgmVolume;
uint8_t MusicOn = kFresh.MusicOn;
int32_t ResolutionIndex = kFresh.ResolutionIndex;
uint8_t SoundOn = kFresh.SoundOn;
uint8_t ExEffects = kFresh.ExEffects;
uint8_t AutoUpload = kFresh.AutoUpload;
// ExEffectsActive has no field in TConfigValues, so the snapshot functions and the file never
// touch it; only ResetSettingsToDefaults sets it back to 1.
uint8_t ExEffectsActive = 1;

namespace settings_bytes {

// Reads at most maxBytes from the start of the file, looping because fread may return fewer bytes
// than asked. A path that does not resolve, an absent file or a failed open returns false with out
// empty. A shorter file still returns true, with out trimmed to what was read, e.g. 60 bytes of a
// 93-byte request.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  out.clear();
  auto real = plat::fs::FindPath(path);
  plat::fs::NoteOpen(path, real && plat::fs::FileExists(*real));
  if (!real || !plat::fs::FileExists(*real)) return false;
  std::FILE* f = std::fopen(real->c_str(), "rb");
  if (!f) return false;
  out.resize(maxBytes);
  size_t got = 0;
  while (got < maxBytes) {
    size_t n = std::fread(out.data() + got, 1, maxBytes - got, f);
    if (n == 0) break;
    got += n;
  }
  std::fclose(f);
  out.resize(got);
  return true;
}

}  // namespace settings_bytes

using namespace settings_bytes;

namespace {

// Returns true only when it replaced value, so callers can add results into a count; both bounds
// are inclusive. Example: value 5 with lo 0, hi 1, fallback 1 becomes 1 and returns true, while
// value 1 is kept and returns false.
template <typename T>
bool Check(T& value, T lo, T hi, T fallback) {
  if (value >= lo && value <= hi) return false;
  value = fallback;
  return true;
}

bool CheckColorMode(int32_t& v) { return Check<int32_t>(v, 0, 1, 1); }
// Both helpers fall back to 1, the TConfigValues default, so PreReadConfigBytes checks exactly as
// SanitizeConfig does.
bool CheckResolution(int32_t& v) { return Check<int32_t>(v, 0, ResolutionCount - 1, 1); }

}  // namespace

TConfigValues CaptureSettings() {
  TConfigValues v;
  v.PlayerName = PlayerName;
  for (int i = 0; i < 4; ++i) v.JoyButtonMap[i] = JoyButtonMap[i];
  v.BoostType = BoostType;
  v.CloudsOn = CloudsOn;
  v.Smoothing = Smoothing;
  v.FullScreen = FullScreen;
  v.StartupMusicTrack = StartupMusicTrack;
  v.InfiniteShield = InfiniteShield;
  v.InfiniteMotherShip = InfiniteMotherShip;
  v.CollisionOn = CollisionOn;
  v.InfiniteTime = InfiniteTime;
  v.SlowSpeed = SlowSpeed;
  v.EffectLevel = EffectLevel;
  v.ColorMode = ColorMode;
  v.HitBlinkSetting = HitBlinkSetting;
  v.SeVolume = SeVolume;
  v.BgmVolume = BgmVolume;
  v.MusicOn = MusicOn;
  v.ResolutionIndex = ResolutionIndex;
  v.SoundOn = SoundOn;
  v.ExEffects = ExEffects;
  v.AutoUpload = AutoUpload;
  return v;
}

void ApplySettings(const TConfigValues& v) {
  PlayerName = v.PlayerName;
  for (int i = 0; i < 4; ++i) JoyButtonMap[i] = v.JoyButtonMap[i];
  BoostType = v.BoostType;
  CloudsOn = v.CloudsOn;
  Smoothing = v.Smoothing;
  FullScreen = v.FullScreen;
  StartupMusicTrack = v.StartupMusicTrack;
  InfiniteShield = v.InfiniteShield;
  InfiniteMotherShip = v.InfiniteMotherShip;
  CollisionOn = v.CollisionOn;
  InfiniteTime = v.InfiniteTime;
  SlowSpeed = v.SlowSpeed;
  EffectLevel = v.EffectLevel;
  ColorMode = v.ColorMode;
  HitBlinkSetting = v.HitBlinkSetting;
  SeVolume = v.SeVolume;
  BgmVolume = v.BgmVolume;
  MusicOn = v.MusicOn;
  ResolutionIndex = v.ResolutionIndex;
  SoundOn = v.SoundOn;
  ExEffects = v.ExEffects;
  AutoUpload = v.AutoUpload;
}

void ResetSettingsToDefaults() {
  ApplySettings(TConfigValues{});
  ExEffectsActive = 1;
}

int SanitizeConfig(TConfigValues& v) {
  // Flag bytes are kept as they are: any value but 0 is on.
  const TConfigValues d;
  // d supplies the fallbacks, so a replaced value always becomes the fresh-installation value.
  // Example: SeVolume 12 is above MaxVolume 10, becomes 8 and adds 1 to fixed.
  int fixed = 0;
  // Each name letter is checked on its own; one below 0 or above NameBlankIndex becomes a blank.
  for (auto& c : v.PlayerName) fixed += Check<int32_t>(c, 0, NameBlankIndex, NameBlankIndex);
  for (int i = 0; i < 4; ++i)
    fixed += Check<int32_t>(v.JoyButtonMap[i], 0, JoystickButtonCount - 1, d.JoyButtonMap[i]);
  fixed += Check<int32_t>(v.BoostType, 0, 1, d.BoostType);
  fixed += Check<int32_t>(v.StartupMusicTrack, 0, MusicTrackCount - 1, d.StartupMusicTrack);
  fixed += Check<int32_t>(v.EffectLevel, 0, MaxEffectLevel, d.EffectLevel);
  fixed += CheckColorMode(v.ColorMode);
  fixed += Check<int32_t>(v.HitBlinkSetting, 0, MaxHitBlinkSetting, d.HitBlinkSetting);
  fixed += Check<int32_t>(v.SeVolume, 0, MaxVolume, d.SeVolume);
  fixed += Check<int32_t>(v.BgmVolume, 0, MaxVolume, d.BgmVolume);
  fixed += CheckResolution(v.ResolutionIndex);
  return fixed;
}

bool DecodeConfig(const uint8_t* data, size_t size, TConfigValues& out) {
  if (!data || size < 1 || data[ConfigOffset::Version] != ConfigVersion) return false;
  namespace O = ConfigOffset;
  // Working on a copy of out means out changes once, at the end, and a field the data does not
  // reach keeps the caller's value.
  TConfigValues v = out;
  // The fields are read in file order, as far as the data goes: once a
  // field is cut short, it and every later one keep their values.
  const uint8_t* d = data;
  bool ok = true;
  // ok is chained with &&, so after the first Take that fails no later Take runs. Example: with 60
  // bytes, StartupMusicTrack (56..59) is the last field read; InfiniteShield at 60 and everything
  // after keep their values.
  auto i32 = [&](size_t off, int32_t& dst) { ok = ok && TakeI32(d, size, off, dst); };
  auto u8 = [&](size_t off, uint8_t& dst) { ok = ok && TakeU8(d, size, off, dst); };
  for (int i = 0; i < NameLength; ++i) i32(O::PlayerName + 4 * size_t(i), v.PlayerName[size_t(i)]);
  for (int i = 0; i < 4; ++i) i32(O::JoyButtonMap + 4 * size_t(i), v.JoyButtonMap[i]);
  i32(O::BoostType, v.BoostType);
  u8(O::CloudsOn, v.CloudsOn);
  u8(O::Smoothing, v.Smoothing);
  u8(O::FullScreen, v.FullScreen);
  i32(O::StartupMusicTrack, v.StartupMusicTrack);
  u8(O::InfiniteShield, v.InfiniteShield);
  u8(O::InfiniteMotherShip, v.InfiniteMotherShip);
  u8(O::CollisionOn, v.CollisionOn);
  u8(O::InfiniteTime, v.InfiniteTime);
  u8(O::SlowSpeed, v.SlowSpeed);
  i32(O::EffectLevel, v.EffectLevel);
  i32(O::ColorMode, v.ColorMode);
  i32(O::HitBlinkSetting, v.HitBlinkSetting);
  i32(O::SeVolume, v.SeVolume);
  i32(O::BgmVolume, v.BgmVolume);
  u8(O::MusicOn, v.MusicOn);
  i32(O::ResolutionIndex, v.ResolutionIndex);
  u8(O::SoundOn, v.SoundOn);
  u8(O::ExEffects, v.ExEffects);
  u8(O::AutoUpload, v.AutoUpload);
  // The count is discarded; out-of-range fields are replaced in v before it reaches out.
  SanitizeConfig(v);
  out = v;
  return true;
}

std::array<uint8_t, ConfigFileSize> EncodeConfig(const TConfigValues& v) {
  namespace O = ConfigOffset;
  // Values are written as they are, without SanitizeConfig; the fields below cover every offset
  // from 0 to 92.
  std::array<uint8_t, ConfigFileSize> b{};
  uint8_t* p = b.data();
  p[O::Version] = ConfigVersion;
  for (int i = 0; i < NameLength; ++i) PutI32(p + O::PlayerName + 4 * size_t(i), v.PlayerName[size_t(i)]);
  for (int i = 0; i < 4; ++i) PutI32(p + O::JoyButtonMap + 4 * size_t(i), v.JoyButtonMap[i]);
  PutI32(p + O::BoostType, v.BoostType);
  p[O::CloudsOn] = v.CloudsOn;
  p[O::Smoothing] = v.Smoothing;
  p[O::FullScreen] = v.FullScreen;
  PutI32(p + O::StartupMusicTrack, v.StartupMusicTrack);
  p[O::InfiniteShield] = v.InfiniteShield;
  p[O::InfiniteMotherShip] = v.InfiniteMotherShip;
  p[O::CollisionOn] = v.CollisionOn;
  p[O::InfiniteTime] = v.InfiniteTime;
  p[O::SlowSpeed] = v.SlowSpeed;
  PutI32(p + O::EffectLevel, v.EffectLevel);
  PutI32(p + O::ColorMode, v.ColorMode);
  PutI32(p + O::HitBlinkSetting, v.HitBlinkSetting);
  PutI32(p + O::SeVolume, v.SeVolume);
  PutI32(p + O::BgmVolume, v.BgmVolume);
  p[O::MusicOn] = v.MusicOn;
  PutI32(p + O::ResolutionIndex, v.ResolutionIndex);
  p[O::SoundOn] = v.SoundOn;
  p[O::ExEffects] = v.ExEffects;
  p[O::AutoUpload] = v.AutoUpload;
  return b;
}

bool LoadConfig(const std::string& path) {
  std::vector<uint8_t> data;
  if (!ReadFileHead(path, ConfigFileSize, data)) return false;
  // Starting from the current globals lets a short file change only the fields it holds;
  // ApplySettings runs only after decoding succeeded.
  TConfigValues v = CaptureSettings();
  if (!DecodeConfig(data.data(), data.size(), v)) return false;
  ApplySettings(v);
  return true;
}

bool SaveConfig(const std::string& path, std::string* err) {
  auto bytes = EncodeConfig(CaptureSettings());
  return plat::fs::AtomicReplace(path, bytes.data(), bytes.size(), err);
}

bool PreReadConfig(const std::string& path) {
  std::vector<uint8_t> data;
  if (!ReadFileHead(path, ConfigFileSize, data)) return false;
  return PreReadConfigBytes(data.data(), data.size());
}

// Each of the four fields is written to its global only when its Take succeeds; FullScreen and
// ExEffects are flags and are stored unchecked.
bool PreReadConfigBytes(const uint8_t* d, size_t n) {
  if (!d || n < 1 || d[ConfigOffset::Version] != ConfigVersion) return false;
  uint8_t fullScreen = FullScreen;
  if (TakeU8(d, n, ConfigOffset::FullScreen, fullScreen)) FullScreen = fullScreen;
  uint8_t colorLow = 0;
  if (TakeU8(d, n, ConfigOffset::ColorMode, colorLow)) {
    // Only the low byte is taken; the upper bytes keep the current value.
    int32_t colorMode = int32_t((uint32_t(ColorMode) & 0xFFFFFF00u) | colorLow);
    CheckColorMode(colorMode);
    ColorMode = colorMode;
  }
  int32_t resolution = ResolutionIndex;
  if (TakeI32(d, n, ConfigOffset::ResolutionIndex, resolution)) {
    CheckResolution(resolution);
    ResolutionIndex = resolution;
  }
  uint8_t exEffects = ExEffects;
  if (TakeU8(d, n, ConfigOffset::ExEffects, exEffects)) ExEffects = exEffects;
  // True once the version matched, even when the data held none of the four fields.
  return true;
}
