// Shared helpers of the sound tests: a component on the null backend, a
// temporary working folder, and reading the component's log.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/Sound.h"
#include "support/LogText.h"
#include "tools/fixtures/TempDir.h"

namespace soundtest {

// Enters a fresh temporary folder for the test's lifetime.
class WorkFolder {
 public:
  WorkFolder() : dir_("vlsound") {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  ~WorkFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  const vlfix::TempDir& Dir() const { return dir_; }
  std::string File(const std::string& n) const { return dir_.File(n); }

 private:
  vlfix::TempDir dir_;
  std::filesystem::path old_;
};

// A started component the way the main form sets it up (16 channels, no
// debug options), on the given backend.
inline std::unique_ptr<TVocrin> MakeVocrin(plat::audio::Backend b = plat::audio::Backend::Null, int channels = 16,
                                           TVocrinDebugOptions opts = {}) {
  auto v = std::make_unique<TVocrin>();
  v->ChannelCount = channels;
  v->DeviceBackend = b;
  v->SetDebugOption(opts);
  v->Loaded();
  return v;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::stringstream ss(vltest::LogAsShiftJis(ReadText("Vocrin_DebugLog.txt")));
  std::string l;
  while (std::getline(ss, l)) lines.push_back(l);
  return lines;
}

// Shift-JIS texts of the component's messages, as the log must hold them.
// "が、見つかりません"
inline const std::string kNotFound = "\x82\xAA\x81\x41\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "は、WAVEファイルではありません"
inline const std::string kNotWave =
    "\x82\xCD\x81\x41WAVE\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "には、fmtチャンクが有りません"
inline const std::string kNoFmt =
    "\x82\xC9\x82\xCD\x81\x41\x66mt\x83`\x83\x83\x83\x93\x83N\x82\xAA\x97L\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "のfmtチャンクが不正です"
inline const std::string kBadFmt = "\x82\xCC\x66mt\x83`\x83\x83\x83\x93\x83N\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
// "には、dataチャンクが有りません"
inline const std::string kNoData =
    "\x82\xC9\x82\xCD\x81\x41\x64\x61ta\x83`\x83\x83\x83\x93\x83N\x82\xAA\x97L\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "のdataチャンクが不正です"
inline const std::string kBadData = "\x82\xCC\x64\x61ta\x83`\x83\x83\x83\x93\x83N\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
// "サウンドバッファの作成に失敗しました"
inline const std::string kCreateBuffer =
    "\x83T\x83\x45\x83\x93\x83h\x83o\x83\x62\x83t\x83@\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// "DirectSoundBufferのロックに失敗しました"
inline const std::string kLockFailed =
    "DirectSoundBuffer\x82\xCC\x83\x8D\x83\x62\x83N\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// "プライマリ・バッファのフォーマットの設定に失敗しました"
inline const std::string kPrimaryFormat =
    "\x83v\x83\x89\x83\x43\x83}\x83\x8A\x81\x45\x83o\x83\x62\x83t\x83@\x82\xCC\x83t\x83H\x81[\x83}\x83\x62\x83g"
    "\x82\xCC\x90\xDD\x92\xE8\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

}  // namespace soundtest
