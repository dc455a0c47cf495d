// Shared set-up of the device-component tests: the null graphics backend,
// a fresh control block, the log redirected into a temporary folder and the
// unit-wide log state reset.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/Brennox9.h"
#include "platform/gfx/Gfx.h"
#include "support/LogText.h"
#include "tools/fixtures/TempDir.h"

namespace bxtest {

inline void ResetLogState() {
  TBrennoxLogState& st = BrennoxLogState();
  st = TBrennoxLogState{};
}

class BrennoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    ResetLogState();
    dir_ = std::make_unique<vlfix::TempDir>("vl-bx");
    BrennoxSetLogPath(dir_->File("Brennox_DebugLog.txt"));
  }
  void TearDown() override {
    device.reset();
    BrennoxSetLogPath({});
    ResetLogState();
    plat::gfx::ResetNullControl();
  }

  // A loaded component on the null backend, no window. Options are applied
  // before Loaded (the start-up lines follow them).
  TBrennox& MakeDevice(TBXDebugOptions options = {bxoDebugMessage, bxoDetailedLog}) {
    device = std::make_unique<TBrennox>(nullptr);
    device->DebugOption = options;
    device->RecoverIntervalMs = 0;
    device->Loaded();
    return *device;
  }

  std::string LogPath() const { return dir_->File("Brennox_DebugLog.txt"); }
  bool LogExists() const { return std::ifstream(LogPath()).good(); }
  std::string LogText() const {
    std::ifstream f(LogPath(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(vltest::LogAsShiftJis(LogText()));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Forgets what was logged so far (the next line starts a new file).
  void ClearLog() {
    BrennoxLogState().LogLineCount = 0;
    std::ofstream(LogPath(), std::ios::trunc);
  }
  // True when some line ends with text (the counter and indent stripped).
  bool LogHas(const std::string& text) const {
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int CallCount(const std::string& name) const {
    int n = 0;
    for (const auto& c : plat::gfx::Null().calls)
      if (c.name == name) ++n;
    return n;
  }

  std::unique_ptr<vlfix::TempDir> dir_;
  std::unique_ptr<TBrennox> device;
};

}  // namespace bxtest
