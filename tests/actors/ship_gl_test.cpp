// The gun ship on the gl device over the synthetic program folder: its
// placeholder parts show where the ship is, a fired shot shows ahead of it,
// and nothing is drawn far from both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/Jiki.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "engine/graphics/Brennox9.h"
#include "engine/input/JoyScan.h"
#include "platform/app/Window.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"
#include "support/GlWorld.h"

using namespace plat::gfx;

namespace {

int Luma(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

class ShipGl : public vltest::GlWorldTest {
 protected:
  ShipGl() { ShotsVariable = "VL_SHIP_SHOTS"; }
  void TearDown() override {
    plat::input::SetInjectionForTesting(false);
    GlWorldTest::TearDown();
  }
};

TEST_F(ShipGl, TheGunShipAndItsShotAreDrawnWhereTheyAre) {
  {
    ASSERT_NO_FATAL_FAILURE(StartWorld());
    ASSERT_NE(TexJiki, nullptr);
    // Play without a scene: only the ship and what it makes.
    world->KillAll();
    world->FreeDeadObjects();
    world->LoadingScreen = nullptr;
    world->SceneLoadPending = false;
    world->Stage = 0;
    world->Phase = PhasePlaying;
    world->ShootingEnabled = true;
    world->MissileStock = 8;
    world->TimeLeft = LimitTimeMs;
    world->MotherShipHP = FullMotherShipHP;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = 5;
    BoostState = BoostNormal;
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    ResetButtons();
    auto* ship = new TJiki(world.get(), 200, 240);
    world->Add(ship);
    world->Player = ship;
    ship->Reset();
    plat::input::InjectKey('Z', true);
    for (int i = 0; i < 3; ++i) {
      world->Step();
      world->Draw();
    }
    plat::input::InjectReleaseAllKeys();
    const vltest::GlFrame frame = Shot("ship");
    ASSERT_EQ(frame.W, 640u);
    auto at = [&](int x, int y) { return frame.At(x, y); };
    // The ship: lit pixels of several part colours within 40 px of its centre.
    std::set<uint32_t> colours;
    int lit = 0;
    for (int y = ship->Y - 40; y < ship->Y + 40; ++y)
      for (int x = ship->X - 40; x < ship->X + 40; ++x)
        if (Luma(at(x, y)) > 60) {
          ++lit;
          colours.insert(at(x, y) & 0xFFFFFFu);
        }
    EXPECT_GT(lit, 800);
    EXPECT_GT(colours.size(), 5u);
    // The first shot is ahead of the ship, on its line.
    int shotLit = 0;
    for (int y = ship->Y - 4; y < ship->Y + 20; ++y)
      for (int x = ship->X + 120; x < 640; ++x) shotLit += Luma(at(x, y)) > 200;
    EXPECT_GT(shotLit, 10);
    // Far from both (below the score line): nothing.
    for (int y = 80; y < 480; y += 7)
      for (int x = 0; x < 640; x += 11) {
        const bool nearShip = x > ship->X - 80 && x < ship->X + 80 && y > ship->Y - 80 && y < ship->Y + 80;
        const bool nearShot = y > ship->Y - 30 && y < ship->Y + 30 && x > ship->X;
        if (!nearShip && !nearShot) {
          ASSERT_LT(Luma(at(x, y)), 30) << x << "," << y;
        }
      }
  }
}

}  // namespace
