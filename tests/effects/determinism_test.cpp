// Episode 1 from its start to the end of the descent, on the program's own
// event table (read from the program folder's episode file as the game
// reads it, fired by distance by the world's step; the waves stood in):
// the climb, the sun and its flares, the storm tunnel to its flash, the
// descent, explosions on the way, with the scroll speeding up and slowing
// down as boosts do. Run twice it gives the same world after every step;
// the state that moves the game (the vertical offset that carries the
// enemies, the sky flag, the tunnel's waves and end, the events fired) does
// not depend on the library generator at all; and the stretch comes in the
// episode's order: the tunnel's flash before the descent, the sun's death in
// the descent, the boss only after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "effects/Climb.h"
#include "effects/Explosions.h"
#include "effects/Sky.h"
#include "support/Stage1Timeline.h"
#include "tests/effects/effects_fixture.h"
#include "tools/fixtures/TempDir.h"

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

// The steps at which the stretch's moments came (-1 never).
struct Moments {
  int Climb = -1, Flash = -1, Descent = -1, SunDeath = -1, DescentEnd = -1, Boss = -1;
  int SunPhase = -1;  // the highest phase the sun reached
  int FlashDistance = -1;
};

class Determinism : public fxtest::EffectsTest {
 protected:
  std::vector<Step> Run(uint32_t seed) {
    std::vector<std::string> log;
    std::vector<std::string> standIns = {"TBoxContrl", "TRain", "TWaterControl", "TRainFilter", "TKageExp"};
    for (const std::string& n : vltest::Stage1WaveClasses()) standIns.push_back(n);
    ScopedStandIns s(standIns, &log);
    vltest::ScopedStage1Hooks hooks;
    world = std::make_unique<TOBJList>(nullptr);
    RandSeed = seed;
    CloudPriorityCounter = 0;
    NextObjectId = 0;
    InitStageLimits();
    const std::string loaded = vltest::LoadProgramStage1(*world, folder.Path());
    EXPECT_EQ(loaded, "");
    world->Stage = 0;
    world->NextStage1Event = 0;
    world->Phase = PhasePlaying;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = 5;
    world->SkyFlag = 1;
    world->ScrollDistance = 0;
    world->Add(new TSky2(world.get()));
    world->Add(new TCloudMaker(world.get(), 0));
    world->Add(new TCloudMaker4(world.get(), 0));
    auto* enemy = new TEnemy(world.get());
    world->Add(enemy);
    std::vector<Step> out;
    moments = {};
    bool descent = false, sun = false;
    for (int i = 0; i < 20000 && (moments.DescentEnd < 0 || i < moments.DescentEnd + 60); ++i) {
      if (i % 97 == 10) world->Add(new TExplarge(world.get(), 200 + i % 300, 240, int16_t(i % 2), true));
      if (i % 41 == 3) world->Add(new TExpmiddle(world.get(), 400, 100 + i % 200, 1024, 2, 0));
      // The scroll speeds up and slows down as the ship's boosts make it.
      world->FixedScrollSpeed = (i / 150) % 2 ? 9 : 5;
      const size_t logged = log.size();
      world->Step();
      for (size_t k = logged; k < log.size(); ++k) {
        if (log[k] == "TBoxContrl(5)" && moments.Flash < 0) {
          moments.Flash = i;
          moments.FlashDistance = world->ScrollDistance;
        }
        if (log[k].rfind("TBoss(", 0) == 0 && moments.Boss < 0) moments.Boss = i;
      }
      Step st;
      st.Gameplay = Mix(Mix(Mix(Mix(Mix(14695981039346656037ull, uint64_t(world->ScrollOffsetY)), world->SkyFlag),
                                uint64_t(world->ScrollDistance)),
                            Bits(enemy->Parts[0]->Sprite->Y)),
                        uint64_t(world->NextStage1Event));
      uint64_t full = st.Gameplay;
      int index = 0;
      bool descentNow = false, sunNow = false;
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
        if (auto* v = dynamic_cast<TVScroll*>(o)) {
          st.Gameplay = Mix(Mix(st.Gameplay, v->Phase), v->Travel);
          if (moments.Climb < 0) moments.Climb = i;
        }
        if (auto* t = dynamic_cast<TCloudMaker2*>(o))
          st.Gameplay = Mix(Mix(st.Gameplay, t->Wave[0]), t->Wave[1]);
        if (dynamic_cast<TDownScroll*>(o) && !o->Dead) descentNow = true;
        if (auto* u = dynamic_cast<TSun2*>(o); u && !u->Dead) {
          sunNow = true;
          moments.SunPhase = std::max(moments.SunPhase, u->Phase);
        }
        ++index;
      }
      if (descentNow && moments.Descent < 0) moments.Descent = i;
      if (descent && !descentNow && moments.DescentEnd < 0) moments.DescentEnd = i;
      if (sun && !sunNow && moments.SunDeath < 0) moments.SunDeath = i;
      descent = descentNow;
      sun = sunNow;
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
  vlfix::TempDir folder{"vl-determinism"};
  int flashes = 0;
  Moments moments;
};

std::string FirstDifference(const std::vector<Step>& a, const std::vector<Step>& b, bool gameplay) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if ((gameplay ? a[i].Gameplay != b[i].Gameplay : a[i].Full != b[i].Full))
      return "step " + std::to_string(i) + ": " + a[i].Where + " vs " + b[i].Where;
  return a.size() == b.size() ? "" : "runs of different length";
}

TEST_F(Determinism, EpisodeOneRunsTheSameTwiceThroughTheClimbTheStormAndTheDescent) {
  auto a = Run(7);
  const int flashesA = flashes;
  const Moments m = moments;
  auto b = Run(7);
  EXPECT_EQ(FirstDifference(a, b, false), "");
  // The run went through the climb, the tunnel's flash and the descent, in
  // the episode's order, and met the boss only after the descent.
  EXPECT_EQ(flashesA, 1);
  EXPECT_EQ(flashes, 1);
  EXPECT_GE(m.Climb, 0) << "no climb";
  EXPECT_GT(m.Flash, m.Climb) << "the tunnel's flash";
  EXPECT_GT(m.FlashDistance, 47300) << "the tunnel ends once the stage has travelled more than 47300";
  EXPECT_GT(m.Descent, m.Flash) << "the descent began during the storm";
  EXPECT_EQ(m.SunPhase, 4);
  EXPECT_GT(m.SunDeath, m.Descent) << "the sun's death";
  EXPECT_GT(m.DescentEnd, m.SunDeath) << "the descent's end";
  EXPECT_GT(m.Boss, m.DescentEnd) << "the boss came during the descent";
  // Another library seed moves clouds and sparks, not the game.
  auto c = Run(99);
  EXPECT_EQ(FirstDifference(a, c, true), "");
  EXPECT_NE(FirstDifference(a, c, false), "");
}

}  // namespace
