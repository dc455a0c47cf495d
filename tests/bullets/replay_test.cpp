// A mix of every kind of enemy fire played twice from the same start, with
// the library generator (visual variety only) seeded differently: the
// gameplay objects must follow the same paths step by step.
#include <cstdint>
#include <string>

#include "actors/EnemyBullets.h"
#include "actors/HomingShots.h"
#include "actors/Lasers.h"
#include "actors/ParticleBeams.h"
#include "actors/StraightBeams.h"
#include "tests/bullets/bullets_fixture.h"

namespace bullettest {
namespace {

// Names of the objects whose positions are gameplay (the sparks, lights and
// rings are visual and may differ).
bool IsGameplay(const std::string& n) {
  return n != "TFunBeamPart" && n != "TLight" && n != "TBLight" && n != "TFF" && n != "TParticle" &&
         n != "TSRControl" && n != "TMissileFlash" && n != "TLightCircle" && n != "TFCircle" && n != "TExpSS" &&
         n.rfind("TSR", 0) != 0 && n.rfind("TMoji", 0) != 0 && n != "TSplash" && n != "TSplashBasic";
}

class FireReplayTest : public BulletTest {
 protected:
  // Per step: a hash of every gameplay object's name, position, age and
  // part-0 pivot, plus the score and the mothership's hit points.
  TStandInShip* ship = nullptr;

  std::vector<uint64_t> Run(uint32_t visualSeed) {
    world = std::make_unique<TOBJList>(nullptr);
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->Stage = 1;
    InitStageLimits();
    RandSeed = visualSeed;
    ship = MakeShip(200, 300);
    TOBJList* w = world.get();
    w->Add(new TEnergyBallBurst(w, 260, 300, 4, 120, 3.0f));
    w->Add(new TBeamRain(w, 0, 0, 120, 5.0f));
    w->Add(new TSpreadBeam2(w, 300, 200, 0, 15.0f));
    w->Add(new TEraserCore(w, 500, 400));
    w->Add(new TZakoHomingCore(w, 600, 100, 210, 290, 2048, 1));
    w->Add(new TZakoHomingCore2(w, 600, 300, 2048, 3));
    w->Add(new TZakoHomingCore3(w, 600, 200, 2048, 5.0f, 0.2f, 0));
    w->Add(new TBoss3Beam(w, 600, 50, 250, 250));
    w->Add(new TOrthLaser(w, 600, 260, -5, 50));
    w->Add(new TFunBeamCore(w, 600, 280, 2048, 1));
    std::vector<uint64_t> hashes;
    for (int step = 0; step < 150; ++step) {
      w->Frame = step;
      WorldStep();
      uint64_t h = 1469598103934665603ull;
      auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
      for (TOBJ* o : w->Items) {
        if (!IsGameplay(o->Name)) continue;
        for (char c : o->Name) mix(uint8_t(c));
        mix(uint32_t(o->X));
        mix(uint32_t(o->Y));
        mix(uint32_t(o->Age));
        mix(o->Dead);
        if (o->Parts[0]) {
          mix(uint32_t(RoundToInt(o->Parts[0]->Sprite->X * 16)));
          mix(uint32_t(RoundToInt(o->Parts[0]->Sprite->Y * 16)));
          mix(o->Parts[0]->Sprite->Collidable);
          // The placed hit quads: the eraser piece's angle turns its quad.
          for (const THitArea& a : o->Parts[0]->Sprite->GetHitAreas())
            for (const TVector2& p : {a.P1, a.P2, a.P3, a.P4}) {
              mix(uint32_t(RoundToInt(p.X * 16)));
              mix(uint32_t(RoundToInt(p.Y * 16)));
            }
        }
      }
      mix(uint32_t(w->Score));
      mix(uint32_t(ship->DamageTaken));
      mix(uint32_t(w->MotherShipHP));
      hashes.push_back(h);
    }
    return hashes;
  }
};

TEST_F(FireReplayTest, EveryKindOfFireRepeatsStepByStep) {
  const auto first = Run(1);
  const auto second = Run(987654321);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "first difference at step " << i + 1;
  EXPECT_LT(world->MotherShipHP, FullMotherShipHP) << "the eraser reached the left edge";
}

}  // namespace
}  // namespace bullettest
