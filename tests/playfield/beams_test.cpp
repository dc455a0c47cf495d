// Beams of the 3D background: the battleship's strands, straight beams and
// the control that fires them in turn, and the homing-laser pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effects/SetPieceBeams.h"
#include "playfield_fixture.h"

namespace {

using namespace playtest;

// Fixture for the beam tests, adding two readers on top of the playfield test base.
class Beams : public PlayfieldTest {
 protected:
  // Position of a strand's object frame relative to its own parent frame, so each strand's offset
  // can be checked without the placement position.
  static TVector3 Local(const TPolyLine& l) { return l.Object->Frame->GetPosition(l.Object->Frame->Parent); }
  // Counts the quads in the scene's translucent queue; the tests read it after DrawAll to count
  // the flares drawn at the strands' feet.
  int Glows() const { return Scene()->Scene->TranslucentQueue->QuadCount(); }
};

// ---------------------------------------------------------------------------
// TBattleShipBeam

TEST_F(Beams, EachBeamVariantHasItsStrands) {
  // One row per type 512 to 515: strand count, segments per strand, half width and the V of each
  // strand's first vertex; for example 514 has 2 strands of 10 segments at half width 0.6, and 515
  // starts its texture band at V 0.25.
  const struct {
    int32_t Type;
    size_t Lines;
    int32_t Segments;
    float Width, Top;
  } cases[] = {{512, 6, 20, 1.0f, 0.0f}, {513, 3, 20, 1.0f, 0.0f}, {514, 2, 10, 0.6f, 0.0f}, {515, 6, 20, 1.0f, 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    // The five parameters read as phase, UScroll, Curve 1.5, Amplitude 0.5 and Spacing 3, as the
    // expectations below use them.
    auto* beam = static_cast<TBattleShipBeam*>(Place(c.Type, {0, 0.01f, 1.5f, 0.5f, 3}));
    EXPECT_EQ(beam->Variant, c.Type - 512);
    ASSERT_EQ(beam->Lines.size(), c.Lines);
    // Each strand starts at half the flicker of the one before it: 1, 0.5, 0.25 and so on.
    float flicker = 1;
    for (size_t i = 0; i < c.Lines; ++i) {
      const TPolyLine& l = *beam->Lines[i];
      EXPECT_EQ(l.SegmentCount, c.Segments);
      EXPECT_FLOAT_EQ(l.HalfWidth, c.Width);
      EXPECT_FLOAT_EQ(Vertices(l)[1].V - Vertices(l)[0].V, 0.25f);
      EXPECT_FLOAT_EQ(Vertices(l)[0].V, c.Top);
      EXPECT_FLOAT_EQ(beam->Flicker[i], flicker);
      flicker /= 2;
      const TVector3 p = Local(l);
      // Points are indexed from 0 to Segments, so a strand of 20 segments has 21 points.
      const TVector3 last = l.Points[size_t(c.Segments)];
      // Point j lies at Curve × j² in Z: with Curve 1.5 and 20 segments, 1.5 × 400 = 600.
      EXPECT_FLOAT_EQ(last.Z, 1.5f * float(c.Segments * c.Segments)) << "Curve x j^2";
      if (c.Type == 514) {
        // Side by side; their points keep to the axis.
        EXPECT_FLOAT_EQ(p.X, i == 0 ? 2.0f : -2.0f);
        EXPECT_FLOAT_EQ(p.Z, 0.3f);
        EXPECT_FLOAT_EQ(last.X, 0.0f);
      } else {
        // One behind the other, bending out by up to 20 x Amplitude.
        EXPECT_FLOAT_EQ(p.Z, -3.0f * float(i));
        // The far end bends out to 20 × Amplitude = 20 × 0.5 = 10.
        EXPECT_NEAR(last.X, 10.0f, 0.01f);
        // Point 10's X is 10 times the table's sine at 10 × (1024 / Segments); with 20 segments
        // 1024 / 20 is 51 in integer division, giving angle 510.
        EXPECT_FLOAT_EQ(l.Points[10].X, 10.0f * SinTable[Angle12(10 * (1024 / c.Segments))]);
      }
    }
  }
}

TEST_F(Beams, ANewPhaseMovesTheTexturesByTheDifference) {
  // Placed with phase 0.25 and UScroll 0.01.
  auto* beam = static_cast<TBattleShipBeam*>(Place(512, {0.25f, 0.01f, 1, 1, 3}));
  // Reads the U of a strand's first vertex.
  auto u = [&](size_t line) { return Vertices(*beam->Lines[line])[0].U; };
  // The placed phase moves line i from its start 0.16 i by 0.25.
  EXPECT_NEAR(u(0), 0.25f, 1e-6f);
  // Strand 2 starts at 0.16 × 2 = 0.32, plus the phase 0.25.
  EXPECT_NEAR(u(2), 0.32f + 0.25f, 1e-6f);
  const float before[2] = {u(0), u(5)};
  const float same[5] = {0.25f, 0.01f, 1, 1, 3};
  // Repeating the same phase must leave U unchanged, so SetParams shifts by the difference from
  // the previous phase rather than adding the phase again.
  beam->SetParams(same);
  EXPECT_EQ(u(0), before[0]) << "the same phase does not move it";
  EXPECT_EQ(u(5), before[1]);
  const float later[5] = {0.75f, 0.01f, 1, 1, 3};
  // Phase 0.25 to 0.75 moves every strand by 0.5, strand 0 and strand 5 alike.
  beam->SetParams(later);
  EXPECT_NEAR(u(0) - before[0], 0.5f, 1e-6f);
  EXPECT_NEAR(u(5) - before[1], 0.5f, 1e-6f);
  // Each step scrolls by UScroll.
  const float now = u(0);
  MoveAll();
  EXPECT_NEAR(u(0) - now, 0.01f, 1e-6f);
}

TEST_F(Beams, StrandsFlickerAndFlareAtTheirFeet) {
  // UScroll 0 here, placed at (4, 5, 6).
  auto* beam = static_cast<TBattleShipBeam*>(Place(512, {0, 0, 1, 1, 3}, MakeVector3(4, 5, 6)));
  // One step multiplies each flicker by 0.9: 1 becomes 0.9 and 0.5 becomes 0.45, while strand 5's
  // 1/32 = 0.03125 goes to about 0.028.
  MoveAll();
  EXPECT_FLOAT_EQ(beam->Flicker[0], 0.9f);
  EXPECT_FLOAT_EQ(beam->Flicker[1], 0.45f);
  EXPECT_FLOAT_EQ(beam->Flicker[5], 1.0f) << "1/32 fell below 0.05 and starts over";
  DrawAll();
  // After that step strand 0 (0.9) and strand 5 (1.0) are above 0.5 and strand 1 (0.45) is not, so
  // two flares are queued.
  ASSERT_EQ(Glows(), 2) << "only strands above half brightness flare";
  const TQMQuadItem& q = Scene()->Scene->TranslucentQueue->Quads[0];
  // The first flare is anchored 1.5 along X and 0.5 along Z from the placement point (4, 5, 6).
  EXPECT_NEAR(q.Anchor.X, 5.5f, 1e-5f);
  EXPECT_NEAR(q.Anchor.Y, 5.0f, 1e-5f);
  EXPECT_NEAR(q.Anchor.Z, 6.5f, 1e-5f);
  // 0.9^28 is still above 0.05; the next step starts again at 1.
  for (int i = 0; i < 27; ++i) MoveAll();
  EXPECT_GT(beam->Flicker[0], 0.05f);
  // The 29th step takes 0.9 to 0.9^29 ≈ 0.047, below 0.05, and the same step resets it to 1.
  MoveAll();
  EXPECT_FLOAT_EQ(beam->Flicker[0], 1.0f);
  // A hidden beam rests.
  beam->Root()->Frame->HiddenMode = 1;
  MoveAll();
  EXPECT_FLOAT_EQ(beam->Flicker[0], 1.0f);
  DrawAll();
  EXPECT_EQ(Glows(), 0);
}

TEST_F(Beams, TheLateBandRestsInEpisodeThreeUntilItsDistance) {
  const struct {
    int Stage;
    int32_t Distance;
    bool Moves;
  } cases[] = {{2, 14819, false}, {2, 14820, true}, {3, 0, true}, {2, 20000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.Stage << " at " << c.Distance);
    world->Stage = c.Stage;
    world->ScrollDistance = c.Distance;
    auto* beam = static_cast<TBattleShipBeam*>(Place(515, {0, 0, 1, 1, 3}));
    MoveAll();
    // Movement shows as strand 0's flicker having left its starting value of 1.
    EXPECT_EQ(beam->Flicker[0] != 1.0f, c.Moves);
    DrawAll();
    EXPECT_EQ(Glows() > 0, c.Moves);
    // Killed so the next case places and counts only its own beam.
    beam->Kill();
  }
}

// ---------------------------------------------------------------------------
// TStraightBeam

TEST_F(Beams, AStraightBeamGrowsThroughItsStretchAndThenGoes) {
  const struct {
    int32_t Type;
    float Scale;
    int32_t Distance;
    bool Shown;
    // Shown while the distance is in [Start, Start + Duration) = [100, 150); the expected lengths
    // grow by 0.2 per unit past Start at scale 1: 125 gives 25 × 0.2 = 5, 149 gives 9.8, and at
    // scale 2, 140 gives 40 × 0.2 × 2 = 16.
    float Length;
  } cases[] = {
      {524, 1, 99, false, 0},  {524, 1, 100, true, 0},    {524, 1, 125, true, 5},
      {524, 1, 149, true, 9.8f}, {524, 1, 150, false, 0}, {525, 2, 140, true, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << " at " << c.Distance);
    world->ScrollDistance = c.Distance;
    // Parameters read as Start 100, Speed 1 and Duration 50.
    auto* beam = static_cast<TStraightBeam*>(Place(c.Type, {100, 1, 50}, MakeVector3(0, 0, 10), c.Scale));
    EXPECT_EQ(beam->Start, 100);
    EXPECT_EQ(beam->Duration, 50);
    // Type 525 takes the texture band from V 0.25, type 524 the one from V 0.
    EXPECT_FLOAT_EQ(Vertices(*beam->Ribbon)[0].V, c.Type == 525 ? 0.25f : 0.0f);
    MoveAll();
    // The root and the ribbon's own frame are hidden and shown together.
    EXPECT_EQ(beam->Root()->Frame->HiddenMode, c.Shown ? 0 : 1);
    EXPECT_EQ(beam->Ribbon->Object->Frame->HiddenMode, c.Shown ? 0 : 1);
    if (c.Shown) {
      EXPECT_NEAR(beam->Ribbon->Points[1].X, c.Length, 1e-5f);
      // The ribbon's half width follows the placement scale.
      EXPECT_FLOAT_EQ(beam->Ribbon->HalfWidth, c.Scale);
    }
    beam->Kill();
  }
}

// ---------------------------------------------------------------------------
// TStraightBeamControl

class Control : public Beams {
 protected:
  void SetUp() override {
    Beams::SetUp();
    // Placed at scale 2, as a stage would; the beams keep the scale the
    // root had when the parameters arrived.
    control = static_cast<TStraightBeamControl*>(
        Place(542, {1000, 3000, 1, 200, 30, 10, 500}, MakeVector3(5, 1, 20), 2.0f));
  }
  // The control's i-th beam, taken from its handle in Beams.
  TStraightBeam* Beam(int i) const { return control->Beams[size_t(i)].Get(); }
  TStraightBeamControl* control = nullptr;
};

TEST_F(Control, EightBeamsListedBeforeItWithTheirRibbonsUnderItsRoot) {
  const auto beams = All<TStraightBeam>("TStraightBeam");
  ASSERT_EQ(beams.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(Beam(i), beams[size_t(i)]);
    EXPECT_EQ(Beam(i)->Ribbon->Object->Frame->Parent, control->Root()->Frame);
    // The beam roots stay at scale 1 although the control sits at scale 2.
    EXPECT_FLOAT_EQ(Beam(i)->FRoot->ScaleX, 1.0f);
    EXPECT_FLOAT_EQ(Beam(i)->FRoot->ScaleY, 1.0f);
  }
  // The control is added after its eight beams, so it is last in the world's item list.
  EXPECT_EQ(world->Items.back(), control);
  EXPECT_EQ(control->NextShot, 1000);
  EXPECT_EQ(control->Interval, 500);
}

TEST_F(Control, ItFiresInTurnFromStartToEnd) {
  world->ScrollDistance = 999;
  MoveAll();
  // Before the first shot at 1000 the control's root is hidden.
  EXPECT_EQ(control->Root()->Frame->HiddenMode, 1);
  std::vector<int32_t> shots;
  int32_t next = control->NextShot;
  // Distance advances by 10; a change in NextShot marks a shot fired in that step.
  for (int32_t d = 1000; d <= 3200; d += 10) {
    world->ScrollDistance = d;
    MoveAll();
    if (control->NextShot != next) {
      // NextBeam has already advanced past the fired beam, so the one before it modulo 8 is taken:
      // NextBeam 0 gives beam 7.
      const int fired = (control->NextBeam + 7) % 8;
      EXPECT_EQ(Beam(fired)->Start, next);
      EXPECT_EQ(Beam(fired)->Duration, 200);
      // Jittered round the control's root: x within 15, y within 5.
      const TVector3 at = Beam(fired)->Ribbon->Object->Frame->GetPosition(Scene()->RootFrame);
      EXPECT_LE(std::fabs(at.X - 5), 15.0f);
      EXPECT_LE(std::fabs(at.Y - 1), 5.0f);
      EXPECT_FLOAT_EQ(at.Z, 20.0f);
      // The next shot comes Interval 500 plus a random extra below 150 later.
      EXPECT_GE(control->NextShot - next, 500);
      EXPECT_LT(control->NextShot - next, 650);
      shots.push_back(next);
      next = control->NextShot;
    }
    EXPECT_EQ(control->Root()->Frame->HiddenMode, d >= 3000 ? 1 : 0) << d;
  }
  // Gaps of 500 to 649 from 1000 fit 4 or 5 shots: at the widest 1000, 1649, 2298 and 2947.
  ASSERT_GE(shots.size(), 4u);
  EXPECT_EQ(shots[0], 1000);
  EXPECT_LE(shots.size(), 5u);
}

TEST_F(Control, AFinishedBeamHidesItsRibbonUnderTheShowingRoot) {
  world->ScrollDistance = 1000;
  MoveAll();
  TStraightBeam* first = Beam(0);
  EXPECT_EQ(first->Start, 1000);
  world->ScrollDistance = 1100;
  MoveAll();
  EXPECT_EQ(first->Ribbon->Object->Frame->HiddenMode, 0);
  // At 1100 the first beam has run 100 past its Start: 100 × 0.2 = 20.
  EXPECT_NEAR(first->Ribbon->Points[1].X, 20.0f, 1e-5f);
  world->ScrollDistance = 1250;
  MoveAll();
  // At 1250 the beam is past its 200 Duration; its ribbon is hidden while the control's root stays
  // shown.
  EXPECT_EQ(control->Root()->Frame->HiddenMode, 0);
  EXPECT_EQ(first->Ribbon->Object->Frame->HiddenMode, 1) << "its ribbon still hangs, shown, under the control";
}

// ---------------------------------------------------------------------------
// THomingLaserGen

class Lasers : public Beams {
 protected:
  void SetUp() override {
    Beams::SetUp();
    // Tests below read these as Start 500, target base (10, 20, 30), speed 0.5, half spacing 2 and
    // RowStep 1, with the generator at (1, 2, 3).
    gen = static_cast<THomingLaserGen*>(Place(544, {500, 0.05f, 10, 20, 30, 0.5f, 2, 1}, MakeVector3(1, 2, 3)));
  }
  // All live homing lasers, in world order.
  std::vector<TButtleShipHomingLaser*> Flying() const { return All<TButtleShipHomingLaser>("TButtleShipHomingLaser"); }
  THomingLaserGen* gen = nullptr;
};

TEST_F(Lasers, NinePairsTenStepsApartOncePastStart) {
  world->ScrollDistance = 499;
  for (int i = 0; i < 5; ++i) MoveAll();
  EXPECT_TRUE(Flying().empty());
  // Nine pairs use 18 ribbons, all hidden before the start.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(gen->Ribbon(i)->Object->Frame->HiddenMode, 1) << i;
  world->ScrollDistance = 500;
  std::vector<size_t> counts;
  for (int i = 0; i < 100; ++i) {
    MoveAll();
    counts.push_back(Flying().size());
  }
  // counts[i] is taken after i + 1 steps from 500: pair k appears at index 10 k, so the ninth pair
  // is in by index 80.
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(counts[9], 2u);
  EXPECT_EQ(counts[10], 4u);
  EXPECT_EQ(counts[80], 18u);
  EXPECT_EQ(counts[99], 18u);
  std::set<int32_t> ribbons;
  for (auto* l : Flying()) ribbons.insert(l->RibbonIndex);
  EXPECT_EQ(ribbons.size(), 18u);
}

TEST_F(Lasers, APairStartsMirroredAndAimsAtOnePoint) {
  world->ScrollDistance = 500;
  // 31 steps give pairs at indices 0, 10, 20 and 30: 4 pairs, 8 lasers.
  for (int i = 0; i < 31; ++i) MoveAll();
  const auto l = Flying();
  ASSERT_EQ(l.size(), 8u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const TButtleShipHomingLaser& a = *l[size_t(2 * k)];
    const TButtleShipHomingLaser& b = *l[size_t(2 * k + 1)];
    EXPECT_EQ(a.RibbonIndex, 2 * k);
    // Launch X is the generator's 1 plus or minus 2; launch Z is 3 + k × RowStep 1.
    EXPECT_FLOAT_EQ(a.LaunchPoint.X, 3.0f);
    EXPECT_FLOAT_EQ(b.LaunchPoint.X, -1.0f);
    EXPECT_FLOAT_EQ(a.LaunchPoint.Z, 3.0f + float(k));
    EXPECT_FLOAT_EQ(b.LaunchPoint.Z, a.LaunchPoint.Z);
    EXPECT_EQ(Dist(a.Target, b.Target), 0.0f);
    // Each target coordinate is its base plus a value in [0, 100).
    for (float t : {a.Target.X - 10, a.Target.Y - 20, a.Target.Z - 30}) {
      EXPECT_GE(t, 0.0f);
      EXPECT_LT(t, 100.0f);
    }
  }
  // Fresh pair: their first velocities are mirror images across the
  // generator's YZ plane.
  world->KillAll();
  world->FreeDeadObjects();
  gen = static_cast<THomingLaserGen*>(Place(544, {500, 0.05f, 10, 20, 30, 0.5f, 2, 1}, MakeVector3(1, 2, 3)));
  // 21 steps give three pairs, born at indices 0, 10 and 20.
  for (int i = 0; i < 21; ++i) MoveAll();
  const auto p = Flying();
  ASSERT_EQ(p.size(), 6u);
  for (int k = 0; k < 3; ++k) {
    const TVector3 va = p[size_t(2 * k)]->Velocity, vb = p[size_t(2 * k + 1)]->Velocity;
    if (p[size_t(2 * k)]->Age >= 2) continue;  // steering has begun
    EXPECT_NEAR(va.X, -vb.X, 1e-6f);
    EXPECT_NEAR(va.Y, vb.Y, 1e-6f);
    // The first velocity has the speed parameter 0.5 as its length.
    EXPECT_NEAR(Vec3Length(va), 0.5f, 1e-6f);
  }
}

TEST_F(Lasers, EveryRibbonPointComesFromTheRing) {
  world->ScrollDistance = 500;
  for (int i = 0; i < 40; ++i) MoveAll();
  const TButtleShipHomingLaser& l = *Flying().at(0);
  // 40 steps; the laser keeps one stored head position per ribbon point, 49 of each.
  ASSERT_EQ(l.Points.size(), 49u) << "one entry per ribbon point";
  const TPolyLine& r = *l.Ribbon();
  ASSERT_EQ(r.Points.size(), 49u);
  // Every point of the ribbon is a position the head had; the last is the
  // newest.
  for (size_t i = 0; i < r.Points.size(); ++i) {
    bool found = false;
    // Matched exactly, with distance 0, against any stored position.
    for (const TVector3& q : l.Points) found = found || Dist(q, r.Points[i]) == 0.0f;
    EXPECT_TRUE(found) << "point " << i;
  }
  EXPECT_EQ(Dist(r.Points[48], l.HeadPoint), 0.0f);
  // The head has moved more than 1 from its launch point by now.
  EXPECT_GT(Dist(r.Points[48], l.LaunchPoint), 1.0f);
}

TEST_F(Lasers, ALaserFadesInFliesAndFadesOutLeavingAnExplosion) {
  world->ScrollDistance = 500;
  MoveAll();
  TButtleShipHomingLaser* l = Flying().at(0);
  TPolyLine* r = l->Ribbon();
  // Cleared so that Sounds(13) counts only what the loop below plays.
  sounds.clear();
  int age = 0;
  int exploded = -1, dead = -1;
  while (age < 400 && dead < 0) {
    MoveAll();
    ++age;
    // By age 64 the laser is fully opaque, and the ribbon's first vertex carries that alpha in its
    // top byte.
    if (age == 64) {
      EXPECT_EQ(l->Alpha, 255);
      EXPECT_EQ(Vertices(*r)[0].Diffuse >> 24, 255u);
    }
    // Records the laser's Age in the step where the first explosion appears.
    if (exploded < 0 && !All<TBattleShipExplosion>("TBattleShipExplosion").empty()) exploded = l->Age;
    if (l->Dead) dead = l->Age;
  }
  EXPECT_EQ(exploded, 241) << "added in the step of age 240";
  EXPECT_GE(Sounds(13), 1);
  EXPECT_NEAR(dead, 365, 1);
  EXPECT_EQ(r->Object->Frame->HiddenMode, 0) << "left shown";
  EXPECT_EQ(Vertices(*r)[0].Diffuse >> 24, 0u) << "at alpha 0";
  auto* e = All<TBattleShipExplosion>("TBattleShipExplosion").at(0);
  // The explosion sits on the laser's target, at size 40.
  EXPECT_EQ(Dist(e->Position, l->Target), 0.0f);
  EXPECT_FLOAT_EQ(e->Size, 40.0f);
}

TEST_F(Lasers, ARibbonIsLentOnlyWhenNoLiveLaserHoldsIt) {
  world->ScrollDistance = 500;
  // After 100 steps all nine pairs fly, holding all 18 ribbons.
  for (int i = 0; i < 100; ++i) MoveAll();
  ASSERT_EQ(Flying().size(), 18u);
  // The stage goes back below the start and forward again: the generator
  // re-arms, but every ribbon is still in use.
  world->ScrollDistance = 499;
  MoveAll();
  // Dropping below Start re-arms the generator with Pairs back at 0.
  EXPECT_EQ(gen->Pairs, 0);
  world->ScrollDistance = 500;
  for (int i = 0; i < 100; ++i) MoveAll();
  // Re-armed but with every ribbon held, it adds no laser: the count stays 18.
  EXPECT_EQ(Flying().size(), 18u);
  std::set<int32_t> ribbons;
  for (auto* l : Flying()) ribbons.insert(l->RibbonIndex);
  EXPECT_EQ(ribbons.size(), 18u) << "no ribbon written by two lasers";
  // Once the first lasers are gone their ribbons are lent again.
  for (int i = 0; i < 300; ++i) {
    MoveAll();
    world->FreeDeadObjects();
  }
  world->ScrollDistance = 499;
  MoveAll();
  world->ScrollDistance = 500;
  MoveAll();
  const auto fresh = Flying();
  ASSERT_FALSE(fresh.empty());
  ASSERT_NE(gen->Holder(0), nullptr);
  // Ribbon 0 now has a holder of age 0: a laser made in this step.
  EXPECT_EQ(gen->Holder(0)->Age, 0);
}

}  // namespace
