/*
 * Holds the free helpers the bosses share: angle arithmetic on a circle of 4096 steps, the skip to
 * the result screen during a last boss's death, and the check of sprite and motion definitions
 * that a boss's factory runs before it builds anything.
 */
#include "bosses/BossCommon.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScoreFile.h"
#include "core/SettingsButtons.h"
#include "effects/EffectCommon.h"
#include "engine/base/Numeric.h"

int32_t BossHeading(double X1, double Y1, double X2, double Y2) {
  // The truncating % keeps the sign: from (0, 0) to (0, -10) the heading is -1024, not 3072.
  return RoundToInt(double(fx::ArcAngle(Y2 - Y1, X2 - X1))) % 4096;
}

int32_t BossTurnStep(int32_t Angle, int32_t Target, int32_t Divisor) {
  const int32_t t = Target & 4095;
  const int32_t d = t - Angle;
  // A zero divisor means no turn; it is tested before any division.
  if (Divisor == 0) return 0;
  const int32_t sign = d > 0 ? 1 : (d < 0 ? -1 : 0);
  // Short way: Angle 100 to Target 300 with Divisor 10 steps 20 + 1 = 21. The added sign keeps the
  // step nonzero whenever d is nonzero.
  if (std::abs(d) < 2048) return Ceil(double(d) / double(Divisor)) + sign;
  // Across 0: Angle 4000 to Target 100 with Divisor 10 gives d -3900, remainder 195 and step 20 +
  // 1 = 21, carrying Angle past 4095. Only Target is reduced; Angle is used as given.
  return -sign * (Ceil(double(4095 - std::abs(d)) / double(Divisor)) + 1);
}

bool BossSkipToResult(TOBJList& World, int Episode) {
  // Releasing the button clears the latch, so one held press can open at most one result.
  if (ButtonsNow[0] == 0) ButtonsLatched[0] = 0;
  if (ButtonsLatched[0] != 0 || ButtonsNow[0] == 0 || World.ResultShown) return false;
  if (Episode < 0 || Episode >= int(TimeRanking.size())) return false;
  if (TimeRanking[size_t(Episode)][0].TimeLeft <= 0) return false;
  // Latched at once, so the same press does not open a second result in the next step.
  SpawnObject(World, "TResult2");
  ButtonsLatched[0] = 1;
  return true;
}

bool BossDefinitionsFit(const TOBJList& World, std::string_view Class, int SprIndex, int Parts, int FirstRow,
                        int LastRow, bool WithGlow, std::string_view Made) {
  const std::string who = std::string(Class) + ": ";
  const std::string no = "; no " + std::string(Made) + " made";
  if (SprIndex < 0 || size_t(SprIndex) >= World.SpriteDefs.size()) {
    ReportObjectFactoryProblem(who + "sprite definition " + std::to_string(SprIndex) + " is missing (" +
                               std::to_string(World.SpriteDefs.size()) + " loaded)" + no);
    return false;
  }
  const size_t have = World.SpriteDefs[size_t(SprIndex)].Parts.size();
  if (have < size_t(Parts)) {
    ReportObjectFactoryProblem(who + "sprite definition " + std::to_string(SprIndex) + " has " +
                               std::to_string(have) + " parts, needs " + std::to_string(Parts) + no);
    return false;
  }
  // The glow copies double the slots needed, counted over every part of the definition rather than
  // just Parts: 20 parts with glow need 40 slots.
  if (have * (WithGlow ? 2 : 1) > size_t(MaxObjectParts)) {
    ReportObjectFactoryProblem(who + "sprite definition " + std::to_string(SprIndex) + " has " +
                               std::to_string(have) + " parts, more than the " + std::to_string(MaxObjectParts) +
                               " part slots hold" + (WithGlow ? " with their glow copies" : "") + no);
    return false;
  }
  // Checking stops at the first shortfall, so one call logs at most one line; when LastRow is
  // below FirstRow, no row is checked.
  for (int row = FirstRow; row <= LastRow; ++row) {
    if (row < 0 || size_t(row) >= World.MotionDefs.size()) {
      ReportObjectFactoryProblem(who + "motion row " + std::to_string(row) + " is missing (" +
                                 std::to_string(World.MotionDefs.size()) + " loaded)" + no);
      return false;
    }
    const size_t entries = World.MotionDefs[size_t(row)].Rows.size();
    if (entries < size_t(Parts)) {
      ReportObjectFactoryProblem(who + "motion row " + std::to_string(row) + " has " + std::to_string(entries) +
                                 " entries, needs " + std::to_string(Parts) + no);
      return false;
    }
  }
  return true;
}
