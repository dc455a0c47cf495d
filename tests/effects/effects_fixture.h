// Helpers of the effect tests: a bare world on the null graphics backend
// with the stage counters reset and the library generator seeded, and small
// queries over the objects an effect leaves in the world.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"

namespace fxtest {

// A plain object standing in for a class of another part of the game.
class TStandIn : public TOBJ {
 public:
  TStandIn(TOBJList* owner, const std::string& name) : TOBJ(owner) {
    Name = name;
    Group = GroupOverlay;
  }
};

// Registers stand-ins for the names for the life of the object (putting
// back what was registered before); each records "name(n1,n2,...)".
class ScopedStandIns {
 public:
  ScopedStandIns(std::vector<std::string> names, std::vector<std::string>* log) {
    for (const auto& n : names) {
      previous_.emplace_back(n, FindObjectClass(n));
      RegisterObjectClass(n, TObjectSignature::Any(), [n, log](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
        std::string e = n + "(";
        for (size_t i = 0; i < a.Count(); ++i) e += (i ? "," : "") + std::to_string(a.Int(i));
        if (log) log->push_back(e + ")");
        return new TStandIn(&w, n);
      });
    }
  }
  ~ScopedStandIns() {
    for (auto& [n, c] : previous_) {
      if (c) RegisterObjectClass(n, c);
      else UnregisterObjectClass(n);
    }
  }

 private:
  std::vector<std::pair<std::string, TObjectClass>> previous_;
};

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
    saved_ = {EffectLevel, ExEffects, SoundOn, MusicOn, CloudsOn};
    EffectLevel = 2;
    ExEffects = 1;
    SoundOn = 1;
    MusicOn = 1;
    CloudsOn = 1;
    RandSeed = 12345;
    InitStageLimits();
    world = std::make_unique<TOBJList>(nullptr);
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    fx::SetEffectAudioObserver([this](const std::string& what, int a, int b) {
      audio.push_back(what + ":" + std::to_string(a) + (what == "sound" ? "," + std::to_string(b) : ""));
    });
  }
  void TearDown() override {
    fx::SetEffectAudioObserver(nullptr);
    world.reset();
    SetObjectFactoryLog(nullptr);
    std::tie(EffectLevel, ExEffects, SoundOn, MusicOn, CloudsOn) = saved_;
  }

  template <class T>
  T* Add(T* obj) {
    world->Add(obj);
    return obj;
  }
  // Live objects of a class (by name).
  int CountLive(const std::string& name) const {
    int n = 0;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) ++n;
    return n;
  }
  // Objects of a class ever added since the last Mark (counted by list
  // position, dead or alive).
  std::vector<TOBJ*> Since(size_t mark, const std::string& name) const {
    std::vector<TOBJ*> r;
    for (size_t i = mark; i < world->Items.size(); ++i)
      if (world->Items[i]->Name == name) r.push_back(world->Items[i]);
    return r;
  }
  size_t Mark() const { return world->Items.size(); }
  // Steps one object (not the world) and returns the objects it added.
  std::vector<TOBJ*> StepObject(TOBJ* o, const std::string& name) {
    size_t m = Mark();
    o->Move();
    return Since(m, name);
  }
  // Runs the world's own object pass: the group shift then every Move, as
  // in a playing step, plus the free pass.
  void WorldStep() {
    world->Phase = PhasePlaying;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = world->ScrollSpeed;
    world->Step();
  }

  static TSpriteEX& Spr(TOBJ* o, int part = 0) { return *o->Parts[size_t(part)]->Sprite; }
  static int Alpha(TOBJ* o, int part = 0) { return Spr(o, part).GetColorComponent(0); }

  std::unique_ptr<TOBJList> world;
  std::vector<std::string> factoryLog;
  std::vector<std::string> audio;

 private:
  std::tuple<int32_t, uint8_t, uint8_t, uint8_t, uint8_t> saved_;
};

}  // namespace fxtest
