// Helpers of the world tests: a probe object that records what the world
// does to it, a bare world on the null graphics backend, and registration of
// stand-in classes for names the world creates through the creation table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"

namespace vltest {

// What probes saw, in order.
struct ProbeLog {
  std::vector<std::string> Events;
  void Add(const std::string& e) { Events.push_back(e); }
  std::string Joined(const char* sep = " ") const {
    std::string s;
    for (size_t i = 0; i < Events.size(); ++i) s += (i ? sep : "") + Events[i];
    return s;
  }
};

// A game object that logs its Move, Hit, Draw and Teardown, and runs
// optional actions in them.
class TProbe : public TOBJ {
 public:
  TProbe(TOBJList* owner, std::string name, uint8_t group, ProbeLog* log = nullptr)
      : TOBJ(owner), Log(log) {
    Name = std::move(name);
    Group = group;
  }
  // One collidable w x h part centred at (x, y).
  TProbe& WithBox(int x, int y, int w = 16, int h = 16) {
    TJoint* j = AddBlankPart(PartCount, x - w / 2, y - h / 2, w, h, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, h}, {w, h}, {w, 0}, 2);
    j->Sprite->Collidable = 1;
    X = x;
    Y = y;
    return *this;
  }
  // One plain (not collidable) part at (x, y).
  TProbe& WithPart(int x, int y) {
    AddBlankPart(PartCount, x, y, 8, 8, 1000, 1);
    return *this;
  }
  float RootX() const { return Parts[0] ? Parts[0]->Sprite->X : 0; }
  float RootY() const { return Parts[0] ? Parts[0]->Sprite->Y : 0; }

  void Move() override {
    TOBJ::Move();
    if (Log) Log->Add("M:" + Name);
    if (OnMove) OnMove(*this);
  }
  void Hit(TOBJ* other) override {
    if (Log) Log->Add("H:" + Name + "<" + other->Name);
    if (OnHit) OnHit(*this, other);
  }
  int Draw() override {
    if (Log) Log->Add("D:" + Name);
    return TOBJ::Draw();
  }
  void Teardown() override {
    if (Log) Log->Add("T:" + Name);
    if (OnTeardown) OnTeardown(*this);
  }

  ProbeLog* Log;
  std::function<void(TProbe&)> OnMove;
  std::function<void(TProbe&, TOBJ*)> OnHit;
  std::function<void(TProbe&)> OnTeardown;
};

// A ship stand-in (the ships' common base) that records its Reset.
class TProbeShip : public TJikiBase {
 public:
  TProbeShip(TOBJList* owner, const std::string& name, int x, int y) : TJikiBase(owner) {
    Name = name;
    Group = GroupPlayer;
    X = x;
    Y = y;
  }
  void Reset() override { Resets += 1; }
  void SetBoostPose(bool) override {}
  void SetBoostActive(bool) override {}
  int Resets = 0;
};

// Registers a class for the life of the object, then puts back whatever
// was registered under the name before (the real class, when it exists).
class ScopedRegistration {
 public:
  // A stand-in that takes any arguments.
  ScopedRegistration(std::string name, TObjectConstructor ctor)
      : ScopedRegistration(std::move(name), TObjectSignature::Any(), std::move(ctor)) {}
  ScopedRegistration(std::string name, TObjectSignature signature, TObjectConstructor ctor)
      : name_(std::move(name)), previous_(FindObjectClass(name_)) {
    RegisterObjectClass(name_, std::move(signature), std::move(ctor));
  }
  ~ScopedRegistration() {
    if (previous_) RegisterObjectClass(name_, previous_);
    else UnregisterObjectClass(name_);
  }
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;

 private:
  std::string name_;
  TObjectClass previous_;
};

// Hides a registration for the life of the object.
class ScopedUnregistered {
 public:
  explicit ScopedUnregistered(std::string name) : name_(std::move(name)), previous_(FindObjectClass(name_)) {
    UnregisterObjectClass(name_);
  }
  ~ScopedUnregistered() {
    if (previous_) RegisterObjectClass(name_, previous_);
  }

 private:
  std::string name_;
  TObjectClass previous_;
};

// Registers stand-ins for the given class names: each creates a TProbe of
// GroupOverlay whose name is the class name, and records "name(args)" in
// the log.
class ScopedStandIns {
 public:
  ScopedStandIns(std::vector<std::string> names, ProbeLog* log) {
    for (const auto& n : names)
      regs_.push_back(std::make_unique<ScopedRegistration>(n, [n, log](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
        std::string e = n + "(";
        for (size_t i = 0; i < a.Count(); ++i) e += (i ? "," : "") + std::to_string(a.Int(i));
        if (log) log->Add(e + ")");
        return new TProbe(&w, n, GroupOverlay);
      }));
  }

 private:
  std::vector<std::unique_ptr<ScopedRegistration>> regs_;
};

// A bare world on the null backend, with injected input and no log noise
// from the creation table.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
    ResetButtons();
    ExEffects = 1;
    world = std::make_unique<TOBJList>(nullptr);
  }
  void TearDown() override {
    world.reset();
    SetObjectFactoryLog(nullptr);
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
  }
  // Adds a probe and returns it.
  TProbe& Probe(const std::string& name, uint8_t group) {
    auto* p = new TProbe(world.get(), name, group, &log);
    world->Add(p);
    return *p;
  }
  // A world in the playing phase, as after a stage start.
  void StartPlaying() {
    world->Stage = 0;
    world->ResetStage();
    world->Phase = PhasePlaying;
  }

  std::unique_ptr<TOBJList> world;
  ProbeLog log;
  std::vector<std::string> factoryLog;
};

}  // namespace vltest
