// Helpers of the enemy tests: the effects' bare world (scroll speed 5, a
// full mothership), attackers standing in for the ship's parts, shots and
// missiles, and the enemies' releases recorded by spawner steps.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "actors/Enemy.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "engine/base/Define.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/effects/effects_fixture.h"

namespace entest {

class EnemyTest : public fxtest::EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    ShotPriorityCounter = 3000;
    world->PlayerX = 320;
    world->PlayerY = 240;
  }
  void TearDown() override {
    attackers_.clear();
    EffectsTest::TearDown();
  }

  // An attacker outside the world: group, position, damage and the parts
  // of it that touch.
  TOBJ* Attacker(uint8_t group, int x, int y, int damage, std::initializer_list<int> parts = {}, int multiplier = 1,
                 int serial = 0) {
    auto a = std::make_unique<fxtest::TStandIn>(world.get(), "TAttacker");
    a->Group = group;
    a->X = x;
    a->Y = y;
    a->Damage = damage;
    a->ScoreMultiplier = multiplier;
    a->AttackSerial = serial;
    for (int p : parts) a->PartHit[size_t(p)] = true;
    attackers_.push_back(std::move(a));
    return attackers_.back().get();
  }
  TOBJ* Shot(int damage = 5) { return Attacker(GroupPlayerShot, 0, 0, damage); }
  TOBJ* Missile(int x, int y, int damage, int multiplier = 1) {
    return Attacker(GroupPlayerMissile, x, y, damage, {}, multiplier);
  }
  TOBJ* Blade(int x, int y, int damage, int serial = 1) { return Attacker(GroupPlayer, x, y, damage, {17}, 1, serial); }
  TOBJ* ShipParts(std::initializer_list<int> parts) { return Attacker(GroupPlayer, 320, 240, 0, parts); }

  // Live objects of a class.
  std::vector<TOBJ*> Live(const std::string& name) const {
    std::vector<TOBJ*> r;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) r.push_back(o);
    return r;
  }
  // Whether a gauge shows: 1 every part visible, 0 every part hidden, -1
  // some of each (or no gauge).
  static int GaugeShown(const TOBJ* gauge) {
    if (!gauge || gauge->PartCount == 0) return -1;
    int visible = 0;
    for (int i = 0; i < gauge->PartCount; ++i) visible += gauge->Parts[size_t(i)]->Sprite->Visible ? 1 : 0;
    return visible == gauge->PartCount ? 1 : visible == 0 ? 0 : -1;
  }
  // Root sprite pivot.
  static float RX(TOBJ* o) { return o->Parts[0]->Sprite->X; }
  static float RY(TOBJ* o) { return o->Parts[0]->Sprite->Y; }

 private:
  std::vector<std::unique_ptr<TOBJ>> attackers_;
};

}  // namespace entest
