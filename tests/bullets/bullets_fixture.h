// Helpers of the projectile tests: a bare world on the null graphics
// backend in the playing phase, with the stage counters reset, and a
// stand-in ship (part 0 the 64 x 64 graze box, part 1 the 2 x 2 core) that
// publishes its position and records the damage its core takes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/WorldLinks.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"

namespace bullettest {

class TStandInShip : public TJikiBase {
 public:
  TStandInShip(TOBJList* owner, int x, int y) : TJikiBase(owner) {
    Name = "TStandInShip";
    Group = GroupPlayer;
    X = x;
    Y = y;
    HP = 7000;
    Box(0, 64);
    Box(1, 2);
  }
  void Reset() override {}
  void SetBoostPose(bool) override {}
  void SetBoostActive(bool) override {}
  void Move() override {
    TOBJ::Move();
    Owner->PlayerX = X;
    Owner->PlayerY = Y;
  }
  void Hit(TOBJ* other) override {
    if (PartHit[1]) {
      DamageTaken += other->Damage;
      CoreHits += 1;
    }
  }
  // Moves the ship (and its boxes) to (x, y).
  void Place(int x, int y) {
    for (int i = 0; i < 2; ++i) Parts[size_t(i)]->MoveTo(float(x), float(y));
    X = x;
    Y = y;
    Owner->PlayerX = x;
    Owner->PlayerY = y;
  }

  int32_t DamageTaken = 0;
  int CoreHits = 0;

 private:
  void Box(int index, int size) {
    TJoint* j = AddBlankPart(index, X - size / 2, Y - size / 2, size, size, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, size}, {size, size}, {size, 0}, 1);
    j->Sprite->Collidable = 1;
    j->Sprite->X += float(size) / 2;
    j->Sprite->Y += float(size) / 2;
  }
};

// Stands in for the lock-on marker while it lives: each one made is a plain
// effect object, listed in Made.
class ScopedMarker {
 public:
  explicit ScopedMarker(std::vector<TOBJ*>& made) : previous_(FindObjectClass("TEnemyLockMarker")) {
    RegisterObjectClass("TEnemyLockMarker", TObjectSignature::Any(), [&made](TOBJList& w, const TObjectArgs&) -> TOBJ* {
      auto* o = new TOBJ(&w);
      o->Name = "TEnemyLockMarker";
      o->Group = GroupOverlay;
      made.push_back(o);
      return o;
    });
  }
  ~ScopedMarker() {
    if (previous_) RegisterObjectClass("TEnemyLockMarker", previous_);
    else UnregisterObjectClass("TEnemyLockMarker");
  }

 private:
  TObjectClass previous_;
};

class BulletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
    saved_ = {EffectLevel, SoundOn, CollisionOn, ExEffects};
    EffectLevel = 2;
    SoundOn = 0;
    CollisionOn = 1;
    ExEffects = 0;
    RandSeed = 4242;
    InitStageLimits();
    world = std::make_unique<TOBJList>(nullptr);
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->Stage = 0;
  }
  void TearDown() override {
    world.reset();
    SetObjectFactoryLog(nullptr);
    std::tie(EffectLevel, SoundOn, CollisionOn, ExEffects) = saved_;
  }

  template <class T>
  T* Add(T* obj) {
    world->Add(obj);
    return obj;
  }
  TStandInShip* MakeShip(int x = 320, int y = 240) {
    auto* s = Add(new TStandInShip(world.get(), x, y));
    world->Player = s;
    world->PlayerX = x;
    world->PlayerY = y;
    return s;
  }
  // One playing step of the world: collisions, the free pass and every Move.
  void WorldStep() {
    world->Phase = PhasePlaying;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = world->ScrollSpeed;
    world->Step();
  }
  int CountLive(const std::string& name) const {
    int n = 0;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) ++n;
    return n;
  }
  std::vector<TOBJ*> All(const std::string& name) const {
    std::vector<TOBJ*> r;
    for (TOBJ* o : world->Items)
      if (o->Name == name) r.push_back(o);
    return r;
  }
  static TSpriteEX& Spr(TOBJ* o, int part = 0) { return *o->Parts[size_t(part)]->Sprite; }

  std::unique_ptr<TOBJList> world;
  std::vector<std::string> factoryLog;

 private:
  std::tuple<int32_t, uint8_t, uint8_t, uint8_t> saved_;
};

}  // namespace bullettest
