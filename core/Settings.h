// Game-wide settings and the settings file "Config.BIN".
//
// The settings are plain globals: the start-up code, the world, the ships,
// the effects and the configuration screen read and write them directly.
// "Config.BIN" keeps them between runs: exactly 93 bytes, little-endian,
// starting with the version byte 26:
//
//   offset size  setting                offset size  setting
//    0     1     version (26)            62    1     CollisionOn
//    1     32    PlayerName (8 x int32)  63    1     InfiniteTime
//   33     16    JoyButtonMap (4 x int32)64    1     SlowSpeed
//   49     4     BoostType               65    4     EffectLevel
//   53     1     CloudsOn                69    4     ColorMode
//   54     1     Smoothing               73    4     HitBlinkSetting
//   55     1     FullScreen              77    4     SeVolume
//   56     4     StartupMusicTrack       81    4     BgmVolume
//   60     1     InfiniteShield          85    1     MusicOn
//   61     1     InfiniteMotherShip      86    4     ResolutionIndex
//                                        90    1     SoundOn
//                                        91    1     ExEffects
//                                        92    1     AutoUpload
//
// A file of another version is ignored as a whole. A file shorter than 93
// bytes is read as far as it goes: the fields it holds completely are taken,
// the others keep their values. Every value taken from a file is checked
// against its range once, here; a value out of range is replaced by the
// setting's default, so the rest of the game can index tables with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// File format constants.
inline constexpr uint8_t ConfigVersion = 26;
inline constexpr size_t ConfigFileSize = 93;
inline constexpr const char* ConfigFileName = "Config.BIN";

// Offsets of the fields in "Config.BIN".
namespace ConfigOffset {
inline constexpr size_t Version = 0;
inline constexpr size_t PlayerName = 1;
inline constexpr size_t JoyButtonMap = 33;
inline constexpr size_t BoostType = 49;
inline constexpr size_t CloudsOn = 53;
inline constexpr size_t Smoothing = 54;
inline constexpr size_t FullScreen = 55;
inline constexpr size_t StartupMusicTrack = 56;
inline constexpr size_t InfiniteShield = 60;
inline constexpr size_t InfiniteMotherShip = 61;
inline constexpr size_t CollisionOn = 62;
inline constexpr size_t InfiniteTime = 63;
inline constexpr size_t SlowSpeed = 64;
inline constexpr size_t EffectLevel = 65;
inline constexpr size_t ColorMode = 69;
inline constexpr size_t HitBlinkSetting = 73;
inline constexpr size_t SeVolume = 77;
inline constexpr size_t BgmVolume = 81;
inline constexpr size_t MusicOn = 85;
inline constexpr size_t ResolutionIndex = 86;
inline constexpr size_t SoundOn = 90;
inline constexpr size_t ExEffects = 91;
inline constexpr size_t AutoUpload = 92;
}  // namespace ConfigOffset

// Name alphabet index of the blank; a fresh name is eight blanks.
inline constexpr int32_t NameBlankIndex = 47;
inline constexpr int NameLength = 8;
using TPlayerName = std::array<int32_t, NameLength>;

// Valid ranges of the settings that index tables.
inline constexpr int32_t JoystickButtonCount = 16;   // JoyButtonMap entries: 0..15
inline constexpr int32_t MusicTrackCount = 13;       // StartupMusicTrack: 0..12
inline constexpr int32_t ResolutionCount = 4;        // ResolutionIndex: 0..3
inline constexpr int32_t MaxVolume = 10;             // SeVolume, BgmVolume: 0..10
inline constexpr int32_t MaxEffectLevel = 2;         // EffectLevel: 0..2
inline constexpr int32_t MaxHitBlinkSetting = 255;   // HitBlinkSetting: 0..255

// ---- The settings ---------------------------------------------------------
// The player's name as eight name-alphabet indexes (the world's PlayerName).
extern TPlayerName PlayerName;
// Joystick buttons used for shot, missile, boost and pause.
extern int32_t JoyButtonMap[4];
extern int32_t BoostType;          // 0 the boost button toggles, 1 boost while held
extern uint8_t CloudsOn;           // cloud layers drawn (key B toggles)
extern uint8_t Smoothing;          // linear filtering of sprites (key F toggles)
extern uint8_t FullScreen;         // 1 full screen, 0 window
extern int32_t StartupMusicTrack;  // track loaded into slot 0 when the world is created
extern uint8_t InfiniteShield;
extern uint8_t InfiniteMotherShip;
extern uint8_t CollisionOn;        // 0: enemy shots do not hurt the ship
extern uint8_t InfiniteTime;
extern uint8_t SlowSpeed;          // the game runs at half rate
extern int32_t EffectLevel;        // 0 low, 1 middle, 2 high
extern int32_t ColorMode;          // 0 16-bit, 1 32-bit back buffer
extern int32_t HitBlinkSetting;    // invincibility blink period less one
extern int32_t SeVolume;           // 0..10
extern int32_t BgmVolume;          // 0..10
extern uint8_t MusicOn;            // the music object exists
extern int32_t ResolutionIndex;    // 0 320x240, 1 640x480, 2 1024x768, 3 1280x960
extern uint8_t SoundOn;            // the sound-effect object exists and effects play
extern uint8_t ExEffects;          // extra effects (render targets, bloom, heat haze)
extern uint8_t AutoUpload;         // finished runs are uploaded to the online ranking

// Not stored: whether the extra effects run in this session (the device may
// lack what they need even when ExEffects asks for them).
extern uint8_t ExEffectsActive;

// ---- A snapshot of all stored settings ------------------------------------
// Member defaults are the defaults of a fresh installation.
struct TConfigValues {
  TPlayerName PlayerName{47, 47, 47, 47, 47, 47, 47, 47};
  int32_t JoyButtonMap[4]{0, 1, 2, 3};
  int32_t BoostType = 0;
  uint8_t CloudsOn = 1;
  uint8_t Smoothing = 1;
  uint8_t FullScreen = 1;
  int32_t StartupMusicTrack = 0;
  uint8_t InfiniteShield = 0;
  uint8_t InfiniteMotherShip = 0;
  uint8_t CollisionOn = 1;
  uint8_t InfiniteTime = 0;
  uint8_t SlowSpeed = 0;
  int32_t EffectLevel = 2;
  int32_t ColorMode = 1;
  int32_t HitBlinkSetting = 0;
  int32_t SeVolume = 8;
  int32_t BgmVolume = 10;
  uint8_t MusicOn = 1;
  int32_t ResolutionIndex = 1;
  uint8_t SoundOn = 1;
  uint8_t ExEffects = 1;
  uint8_t AutoUpload = 0;

  bool operator==(const TConfigValues&) const = default;
};

// The globals as a snapshot, and back.
TConfigValues CaptureSettings();
void ApplySettings(const TConfigValues& v);
// Every stored setting (and PlayerName) to its default; ExEffectsActive := 1.
void ResetSettingsToDefaults();

// Replaces every out-of-range number (name letters, buttons, boost type,
// music track, effect level, colour mode, blink, volumes, resolution) by its
// default. Flag bytes are not numbers with a range: any value but 0 is on,
// and the byte is kept as it was read. Returns the number of values replaced.
int SanitizeConfig(TConfigValues& v);

// Decodes the bytes of a settings file into v. Returns false, leaving v
// untouched, when the data is empty or its version byte is not 26. Otherwise
// reads every field the data holds completely (a field cut short and the ones
// after it keep their values in v), range-checks them and returns true.
bool DecodeConfig(const uint8_t* data, size_t size, TConfigValues& v);
// The 93 bytes of a settings file holding v.
std::array<uint8_t, ConfigFileSize> EncodeConfig(const TConfigValues& v);

// Reads the settings file into the globals (the world's LoadConfig). A missing
// file or another version leaves every setting unchanged and returns false.
bool LoadConfig(const std::string& path = ConfigFileName);
// Writes the globals to the settings file (the world's SaveConfig), replacing
// the old file atomically: a failed write leaves the previous file whole.
bool SaveConfig(const std::string& path = ConfigFileName, std::string* err = nullptr);

// Start-up pre-read of the display settings, before the device exists: when
// the file exists and its version byte is 26, FullScreen (offset 55), the low
// byte of ColorMode (offset 69), ResolutionIndex (4 bytes at 86) and
// ExEffects (offset 91) are taken from it, each only when the file holds it
// and range-checked like LoadConfig. Any other version leaves them as they
// are. Returns true when the file was of version 26.
bool PreReadConfig(const std::string& path = ConfigFileName);
// The same on the bytes of a file.
bool PreReadConfigBytes(const uint8_t* data, size_t size);
