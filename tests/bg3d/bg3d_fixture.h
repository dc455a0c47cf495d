// A world on the null device in a folder holding the program folder's
// "Data/map.bin" (members may be replaced), the 3D background manager made
// from it, and a set piece of the tests' own that records what the manager
// does to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/BG3D.h"
#include "effects/SetPiece.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Map3D.h"
#include "tools/fixtures/TempDir.h"

namespace bg3dtest {

inline ::testing::AssertionResult VecNear3(const TVector3& a, const TVector3& b, float tol = 1e-4f) {
  if (std::fabs(a.X - b.X) > tol || std::fabs(a.Y - b.Y) > tol || std::fabs(a.Z - b.Z) > tol)
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z << ") vs (" << b.X << ", "
                                         << b.Y << ", " << b.Z << ")";
  return ::testing::AssertionSuccess();
}

// What the test set piece saw.
struct PieceLog {
  int Made = 0;
  TSetPieceSource LastSource;
  std::vector<float> LastParams;
  // The root's position and whether the piece was in the world when its
  // parameters arrived.
  TVector3 RootAtParams{};
  bool InWorldAtParams = false;
};

// A set piece with an empty root; kills itself at KillAtAge (0: never).
class TTestPiece : public TSetPiece {
 public:
  TTestPiece(TOBJList& World, const TSetPieceSource& Source, PieceLog* Log) : TSetPiece(&World), FLog(Log) {
    Name = "TTestPiece";
    Group = GroupOverlay;
    FRoot = std::make_unique<TFrameManager>(World.SceneManager.get(), nullptr, nullptr, Source.Texture, 0, false,
                                            false, false);
    if (FLog) {
      FLog->Made += 1;
      FLog->LastSource = Source;
    }
  }
  void SetParams(std::span<const float> P) override {
    if (!FLog) return;
    FLog->LastParams.assign(P.begin(), P.end());
    FLog->RootAtParams = MakeVector3(FRoot->GetX(), FRoot->GetY(), FRoot->GetZ());
    FLog->InWorldAtParams = false;
    for (TOBJ* o : Owner->Items)
      if (o == this) FLog->InWorldAtParams = true;
  }
  TFrameManager* Root() override { return FRoot.get(); }
  void Move() override {
    TSetPiece::Move();
    if (KillAtAge > 0 && Age >= KillAtAge) Kill();
  }
  int KillAtAge = 0;

 private:
  PieceLog* FLog;
  std::unique_ptr<TFrameManager> FRoot;
};

// Registers the test piece for a range of types and puts the previous
// makers back afterwards.
class ScopedTestPiece {
 public:
  ScopedTestPiece(int32_t First, int32_t Last, PieceLog* Log) : first_(First), last_(Last) {
    for (int32_t t = First; t <= Last; ++t) {
      const TSetPieceMaker* m = FindSetPiece(t);
      previous_.push_back(m ? *m : TSetPieceMaker{});
    }
    RegisterSetPiece(First, Last, [Log](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
      return new TTestPiece(W, S, Log);
    });
  }
  ~ScopedTestPiece() {
    for (int32_t t = first_; t <= last_; ++t) RegisterSetPiece(t, t, previous_[size_t(t - first_)]);
  }

 private:
  int32_t first_, last_;
  std::vector<TSetPieceMaker> previous_;
};

// A stage with plain light and no materials, entries or keys.
inline vlfix::StageSpec EmptyStage() {
  vlfix::StageSpec s;
  s.fov = 60;
  return s;
}

inline vlfix::StageEntry Entry(int Type, int Start = -1, int End = -1, int Hide = -1) {
  vlfix::StageEntry e;
  e.type = Type;
  e.start = Start;
  e.end = End;
  e.hide = Hide;
  if (Type >= 512) e.params = std::vector<float>(size_t(SetPieceParamCount(Type)), 1.0f);
  return e;
}

inline vlfix::StageKey Key(int Frame, float X, float Y, float Z, float Speed, bool Spline = false, int AngleY = 0) {
  vlfix::StageKey k;
  k.frame = Frame;
  k.x = X;
  k.y = Y;
  k.z = Z;
  k.speed = Speed;
  k.spline = Spline;
  k.angleY = AngleY;
  return k;
}

class BG3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::gfx::Null().recordCalls = false;
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SetObjectFactoryLog([](const std::string&) {});
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->DebugOption = TBXDebugOptions();
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
    ASSERT_TRUE(world->SceneManager);
  }
  void TearDown() override {
    manager = nullptr;
    world.reset();
    brennox.reset();
    SetObjectFactoryLog(nullptr);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }

  // The program folder's members (made once), with some replaced or left out
  // (an empty optional).
  static const std::vector<std::pair<std::string, vlfix::Bytes>>& ProgramMembers() {
    static const auto members = vlfix::MapArchiveMembers();
    return members;
  }
  void WriteMap(const std::map<std::string, std::optional<std::string>>& Replace = {}) {
    vlfix::ArchiveWriter w(false);
    for (const auto& [name, data] : ProgramMembers()) {
      auto it = Replace.find(name);
      if (it == Replace.end()) w.Add(name, data);
      else if (it->second) w.AddText(name, *it->second);
    }
    for (const auto& added : Replace) {
      const std::string& name = added.first;
      if (added.second && std::none_of(ProgramMembers().begin(), ProgramMembers().end(),
                                       [&name](const auto& m) { return m.first == name; }))
        w.AddText(name, *added.second);
    }
    std::filesystem::create_directories(dir.File("Data"));
    w.Write(dir.File("Data/map.bin"));
  }
  // The world's manager, made as the world makes it at the first scene load.
  TBG3DManager& Manager() {
    if (!manager) {
      WriteMap();
      world->Background3D = std::make_unique<TBG3DManager>(*world);
      manager = static_cast<TBG3DManager*>(world->Background3D.get());
    }
    return *manager;
  }
  void Load(const vlfix::StageSpec& Spec) { Manager().ApplyStage(vlfix::StageText(Spec), "test.stg"); }
  TSceneManager& Scene() { return *world->SceneManager; }
  TVector3 Camera() { return Scene().GetCameraPosition(); }
  // World position of an entry's object.
  TVector3 WorldPos(size_t Index) {
    TFrameManager* o = Manager().Placed[Index].Object;
    return o && o->Frame ? o->Frame->GetPosition(Scene().RootFrame) : MakeVector3(NAN, NAN, NAN);
  }
  int LiveCount(const std::string& Name) const {
    int n = 0;
    for (const TOBJ* o : world->Items)
      if (!o->Dead && o->Name == Name) ++n;
    return n;
  }

  vlfix::TempDir dir{"vl-bg3d"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  TBG3DManager* manager = nullptr;
};

}  // namespace bg3dtest
