// Helpers of the player-ship tests: a bare world in the playing phase with
// one ship, input set directly (pad direction and logical buttons), and
// counters over the world's objects.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "actors/Jiki.h"
#include "actors/Jiki2.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/input/JoyScan.h"
#include "tests/core/world_fixture.h"

namespace vltest {

class ShipTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    BoostState = BoostNormal;
    SoundOn = 0;
    StartPlaying();
  }
  void TearDown() override {
    BoostState = BoostNormal;
    WorldTest::TearDown();
  }

  template <class T = TJiki>
  T* MakeShip(int x = 320, int y = 240) {
    auto* s = new T(world.get(), x, y);
    world->Add(s);
    world->Player = s;
    return s;
  }

  // This step's input as the pad and the logical buttons give it.
  void Input(int h, int v, bool shot = false, bool missile = false, bool boost = false) {
    world->JoyPad->AxisX = int8_t(h);
    world->JoyPad->AxisY = int8_t(v);
    for (auto& b : ButtonsNow) b = 0;
    ButtonsNow[0] = shot;
    ButtonsNow[1] = missile;
    ButtonsNow[2] = boost;
  }

public:
  int Count(const std::string& name, bool liveOnly = true) const {
    int n = 0;
    for (int i = 0; i < world->Count(); ++i) {
      TOBJ* o = world->GetObject(i);
      if (o->Name == name && (!liveOnly || !o->Dead)) ++n;
    }
    return n;
  }

protected:
  static float BodyX(const TOBJ* s) { return s->Parts[1]->Sprite->X; }
  static float BodyY(const TOBJ* s) { return s->Parts[1]->Sprite->Y; }
};

}  // namespace vltest
