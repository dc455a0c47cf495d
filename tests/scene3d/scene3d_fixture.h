// Shared set-up of the 3D library tests on the null graphics backend: a
// fresh control block, a loaded device component without a window, the log
// in a temporary folder, and helpers to read the recorded device calls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Stream.h"
#include "support/LogText.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/QMlib9.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Mesh.h"
#include "tools/fixtures/TempDir.h"

namespace q3d {

using plat::gfx::NullCall;

class Scene3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    BrennoxLogState() = TBrennoxLogState{};
    dir_ = std::make_unique<vlfix::TempDir>("vl-q3d");
    BrennoxSetLogPath(dir_->File("Brennox_DebugLog.txt"));
  }
  void TearDown() override {
    device.reset();
    BrennoxSetLogPath({});
    BrennoxLogState() = TBrennoxLogState{};
    plat::gfx::ResetNullControl();
  }

  // A loaded component (640 x 480 unless switched) with a depth buffer and
  // the error log on (never halting).
  TBrennox& MakeDevice(int width = 640, int height = 480) {
    device = std::make_unique<TBrennox>(nullptr);
    device->DebugOption = {bxoDebugMessage};
    device->RecoverIntervalMs = 0;
    device->Loaded();
    device->ToWindowMode(width, height, FormatsDepth, 0, 1, 0, 0);
    return *device;
  }
  plat::gfx::Device* Dev() { return device->Device; }

  std::string LogText() const {
    std::ifstream f(dir_->File("Brennox_DebugLog.txt"), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool LogHas(const std::string& text) const {
    return vltest::LogAsShiftJis(LogText()).find(text) != std::string::npos;
  }

  static std::vector<NullCall>& Calls() { return plat::gfx::Null().calls; }
  static void ClearCalls() { plat::gfx::Null().calls.clear(); }
  static int Count(const std::string& name) {
    int n = 0;
    for (const NullCall& c : Calls())
      if (c.name == name) ++n;
    return n;
  }
  // Indices into Calls() of the calls of this name.
  static std::vector<size_t> Find(const std::string& name) {
    std::vector<size_t> out;
    for (size_t i = 0; i < Calls().size(); ++i)
      if (Calls()[i].name == name) out.push_back(i);
    return out;
  }
  // The value of a render state set most recently before call index `before`
  // (or -1 when it was not set in the recording).
  static int64_t StateBefore(size_t before, plat::gfx::RenderState state) {
    for (size_t i = before; i-- > 0;) {
      const NullCall& c = Calls()[i];
      if (c.name == "SetRenderState" && c.args.size() == 2 && c.args[0] == state) return int64_t(c.args[1]);
    }
    return -1;
  }
  static int64_t StageBefore(size_t before, uint32_t stage, plat::gfx::TextureStageState type) {
    for (size_t i = before; i-- > 0;) {
      const NullCall& c = Calls()[i];
      if (c.name == "SetTextureStageState" && c.args.size() == 3 && c.args[0] == stage && c.args[1] == type)
        return int64_t(c.args[2]);
    }
    return -1;
  }
  static int64_t SamplerBefore(size_t before, plat::gfx::SamplerState type) {
    for (size_t i = before; i-- > 0;) {
      const NullCall& c = Calls()[i];
      if (c.name == "SetSamplerState" && c.args.size() == 3 && c.args[0] == 0 && c.args[1] == type)
        return int64_t(c.args[2]);
    }
    return -1;
  }
  // The world matrix translation (row 3) in force for call index `at`.
  static TVector3 WorldTranslationAt(size_t at) {
    for (size_t i = at; i-- > 0;) {
      const NullCall& c = Calls()[i];
      if (c.name == "SetTransform" && c.args.size() == 17 && c.args[0] == plat::gfx::TS_WORLD)
        return MakeVector3(plat::gfx::BitsFloat(uint32_t(c.args[13])), plat::gfx::BitsFloat(uint32_t(c.args[14])),
                           plat::gfx::BitsFloat(uint32_t(c.args[15])));
    }
    return MakeVector3(NAN, NAN, NAN);
  }

  // A mesh loaded from encoded bytes.
  std::unique_ptr<TQMMesh> LoadMesh(const vlfix::MeshFile& file) {
    auto mesh = std::make_unique<TQMMesh>(device.get());
    TMemoryStream s(vlfix::EncodeMesh(file));
    mesh->LoadFromStream(s);
    return mesh;
  }

  std::unique_ptr<vlfix::TempDir> dir_;
  std::unique_ptr<TBrennox> device;
};

inline ::testing::AssertionResult MatrixNear(const TMatrix4& a, const TMatrix4& b, float tol = 1e-4f) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.M[i] - b.M[i]) > tol) {
      auto r = ::testing::AssertionFailure();
      r << "element " << i << ": " << a.M[i] << " vs " << b.M[i] << "\n";
      for (int k = 0; k < 16; ++k) r << a.M[k] << (k % 4 == 3 ? " | " : " ");
      r << "\nvs\n";
      for (int k = 0; k < 16; ++k) r << b.M[k] << (k % 4 == 3 ? " | " : " ");
      return r;
    }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult VecNear(const TVector3& a, const TVector3& b, float tol = 1e-4f) {
  if (std::fabs(a.X - b.X) > tol || std::fabs(a.Y - b.Y) > tol || std::fabs(a.Z - b.Z) > tol)
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z << ") vs (" << b.X << ", "
                                         << b.Y << ", " << b.Z << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace q3d
