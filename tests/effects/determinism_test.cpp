// A scripted stretch of episode 1 (the climb, the sun and its flares, the
// storm tunnel to its flash, the descent, explosions on the way) run twice
// gives the same world after every step; and the state that moves the game
// (the vertical offset that carries the enemies, the sky flag, the tunnel's
// waves and end) does not depend on the library generator at all.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "effects/Climb.h"
#include "effects/Explosions.h"
#include "effects/Sky.h"
#include "tests/effects/effects_fixture.h"

namespace {

using fxtest::ScopedStandIns;

// The classes of this family; other objects (text, screens) are left out of
// the comparison.
const std::set<std::string> kFamily = {
    "TSky2", "TCloud", "TCloudMaker", "TCloud3", "TCloudMaker4", "TCloud2", "TCloudMaker2", "TCloudFast",
    "TVScroll", "TDownScroll", "TSun2", "TFlare", "TSunShine", "TExpSmall", "TExpmiddle", "TExplarge",
    "TExpBasic3", "TExpSmoke2", "TParticle4", "TBrokenPiece", "TFCircle", "TFF2", "TParticle", "enemy"};

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }
uint64_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct Step {
  uint64_t Full = 0;      // every field of every object of the family
  uint64_t Gameplay = 0;  // what moves the game
  std::string Where;      // for messages
};

// An enemy stand-in: it only rides the world's shift of its group.
class TEnemy : public TOBJ {
 public:
  explicit TEnemy(TOBJList* w) : TOBJ(w) {
    Name = "enemy";
    Group = GroupEnemy;
    AddBlankPart(0, 600, 200, 16, 16, 1000, 1);
  }
};

class Determinism : public fxtest::EffectsTest {
 protected:
  std::vector<Step> Run(uint32_t seed) {
    std::vector<std::string> log;
    ScopedStandIns s({"TBoxContrl", "TRain", "TWaterControl", "TTransGene", "TRainFilter", "TKageExp"}, &log);
    world = std::make_unique<TOBJList>(nullptr);
    RandSeed = seed;
    CloudPriorityCounter = 0;
    NextObjectId = 0;
    InitStageLimits();
    world->Stage = 0;
    world->Phase = PhasePlaying;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = 5;
    world->SkyFlag = 1;
    world->ScrollDistance = 45000;
    world->Add(new TSky2(world.get()));
    world->Add(new TCloudMaker(world.get(), 0));
    world->Add(new TCloudMaker4(world.get(), 0));
    auto* enemy = new TEnemy(world.get());
    world->Add(enemy);
    std::vector<Step> out;
    for (int i = 0; i < 1000; ++i) {
      if (i == 5) world->Add(new TVScroll(world.get()));
      if (i == 600) world->Add(new TDownScroll(world.get()));
      if (i % 97 == 10) world->Add(new TExplarge(world.get(), 200 + i % 300, 240, int16_t(i % 2), true));
      if (i % 41 == 3) world->Add(new TExpmiddle(world.get(), 400, 100 + i % 200, 1024, 2, 0));
      // The scripted boost: the scroll speeds up and slows down.
      world->FixedScrollSpeed = (i / 150) % 2 ? 9 : 5;
      world->Step();
      Step st;
      st.Gameplay = Mix(Mix(Mix(Mix(14695981039346656037ull, uint64_t(world->ScrollOffsetY)), world->SkyFlag),
                            uint64_t(world->ScrollDistance)),
                        Bits(enemy->Parts[0]->Sprite->Y));
      uint64_t full = st.Gameplay;
      int index = 0;
      for (TOBJ* o : world->Items) {
        if (!kFamily.count(o->Name)) continue;
        full = Mix(full, std::hash<std::string>()(o->Name));
        full = Mix(Mix(Mix(Mix(full, uint64_t(o->X)), uint64_t(o->Y)), uint64_t(o->Age)), o->Dead);
        for (int p = 0; p < o->PartCount && p < MaxObjectParts; ++p)
          if (TJoint* j = o->Parts[size_t(p)]) {
            const TSpriteEX& sp = *j->Sprite;
            full = Mix(Mix(Mix(Mix(full, Bits(sp.X)), Bits(sp.Y)), sp.Color), sp.Visible);
            full = Mix(Mix(full, Bits(sp.Vertices[5].x)), Bits(sp.Vertices[5].y));
          }
        if (auto* v = dynamic_cast<TVScroll*>(o)) st.Gameplay = Mix(Mix(st.Gameplay, v->Phase), v->Travel);
        if (auto* t = dynamic_cast<TCloudMaker2*>(o)) st.Gameplay = Mix(Mix(st.Gameplay, t->Wave[0]), t->Wave[1]);
        ++index;
      }
      st.Full = full;
      std::ostringstream w;
      w << "offset " << world->ScrollOffsetY << " sky " << int(world->SkyFlag) << " objects " << index;
      st.Where = w.str();
      out.push_back(st);
    }
    flashes = int(std::count(log.begin(), log.end(), "TBoxContrl(5)"));
    world.reset();
    world = std::make_unique<TOBJList>(nullptr);
    return out;
  }
  int flashes = 0;
};

std::string FirstDifference(const std::vector<Step>& a, const std::vector<Step>& b, bool gameplay) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if ((gameplay ? a[i].Gameplay != b[i].Gameplay : a[i].Full != b[i].Full))
      return "step " + std::to_string(i) + ": " + a[i].Where + " vs " + b[i].Where;
  return a.size() == b.size() ? "" : "runs of different length";
}

TEST_F(Determinism, AnEpisodeOneStretchRunsTheSameTwice) {
  auto a = Run(7);
  const int flashesA = flashes;
  auto b = Run(7);
  EXPECT_EQ(FirstDifference(a, b, false), "");
  // The run went through the climb, the tunnel's flash and the descent.
  EXPECT_EQ(flashesA, 1);
  EXPECT_EQ(flashes, 1);
  // Another library seed moves clouds and sparks, not the game.
  auto c = Run(99);
  EXPECT_EQ(FirstDifference(a, c, true), "");
  EXPECT_NE(FirstDifference(a, c, false), "");
}

}  // namespace
