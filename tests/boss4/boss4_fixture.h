// Helpers of the episode-4 boss tests: the set-piece tests' world on the
// null device (with its scene manager, so the core can be projected) in
// episode 4, with the program folder's sprite and motion definitions, the
// stand-in ship, and a scene camera under which the core stands right of
// x 200 at the halt and passes left of it as the drift carries the camera on
// (the shipped script turns its camera instead; these tests need a fixed
// pose under which the core's rules show).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bosses/Stage4Boss1.h"
#include "bosses/Stage4Boss2.h"
#include "core/ObjectFactory.h"
#include "effects/effects_fixture.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/QMScene.h"
#include "playfield/playfield_fixture.h"
#include "support/ProgramDefinitions.h"

namespace boss4test {

using playtest::TStandInShip;

// Counts the objects of some classes made through the creation table, the
// real classes still made (for the life of the object).
class ScopedMadeCounter {
 public:
  explicit ScopedMadeCounter(std::vector<std::string> names) {
    for (const auto& n : names) {
      TObjectClass real = FindObjectClass(n);
      previous_.emplace_back(n, real);
      RegisterObjectClass(n, real.Signature, [this, n, real](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
        counts_[n] += 1;
        return real.Construct(w, a);
      });
    }
  }
  ~ScopedMadeCounter() {
    for (auto& [n, c] : previous_) RegisterObjectClass(n, c);
  }
  int operator[](const std::string& name) const {
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  std::vector<std::pair<std::string, TObjectClass>> previous_;
  std::map<std::string, int> counts_;
};

class Boss4Test : public playtest::PlayfieldTest {
 protected:
  void SetUp() override {
    PlayfieldTest::SetUp();
    world->Stage = 3;
    world->TimeLeft = LimitTimeMs;
    world->MotherShipHP = FullMotherShipHP;
    vltest::LoadProgramDefinitions(*world);
  }

  // The tests' fixed camera pose, with x where the drift puts it at that
  // stage distance.
  void PutCamera(int32_t Distance) {
    Scene()->SetCameraAngles(0, 3789, 0);
    Scene()->SetCameraPosition(float(RoundToInt(double(Distance) / 5.0)) * 0.1f, -5.0f, -210.0f);
  }
  // The core's point on screen through the camera as it is now.
  std::pair<int32_t, int32_t> CorePoint() {
    int32_t x = 0, y = 0;
    Scene()->ProjectToScreen(MakeVector3(TStage4Boss1::PointX, TStage4Boss1::PointY, TStage4Boss1::PointZ), x, y);
    return {x, y};
  }

  // A player shot or missile (outside the world) of that damage and
  // multiplier.
  TOBJ* Weapon(uint8_t group, int damage, int multiplier = 1) {
    auto* a = new fxtest::TStandIn(world.get(), "TWeapon");
    a->Group = group;
    a->Damage = damage;
    a->ScoreMultiplier = multiplier;
    weapons_.emplace_back(a);
    return a;
  }

  // Every live object moves once and the dead are freed, n times.
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      MoveAll();
      world->FreeDeadObjects();
    }
  }

  template <class T>
  T* Add(T* o) {
    world->Add(o);
    return o;
  }
  std::vector<TOBJ*> Live(const std::string& name) const {
    std::vector<TOBJ*> r;
    for (TOBJ* o : world->Items)
      if (!o->Dead && o->Name == name) r.push_back(o);
    return r;
  }
  int SoundsScaled(int id, int percent) const {
    int n = 0;
    const std::string what = "sound-scaled-" + std::to_string(percent);
    for (const auto& [w, a, b] : sounds) n += w == what && a == id;
    return n;
  }

 private:
  std::vector<std::unique_ptr<TOBJ>> weapons_;
};

}  // namespace boss4test
