// What the bosses share beyond their base class: the heading toward a point,
// the turning step of jointed parts, and the skip from a last boss's death to
// the result screen.
#pragma once

#include <cstdint>
#include <string_view>

class TOBJ;
class TOBJList;
class TJoint;

// Heading from (X1, Y1) to (X2, Y2): RoundToInt(atan2 / pi * 2048) with the
// truncating mod 4096 (a heading upward comes out negative).
int32_t BossHeading(double X1, double Y1, double X2, double Y2);

// One turning step from Angle toward Target (reduced to 0..4095) with
// Divisor: the ceiling of the real quotient plus the sign while the short
// way does not cross 0, else the step across 0 measured against 4095.
int32_t BossTurnStep(int32_t Angle, int32_t Target, int32_t Divisor);

// The skip to the result screen, tested in every step of a last boss's
// death: a shot button that is up clears its latch; a fresh press opens the
// result when none is shown yet and the episode's best-time table has a
// first record with time left. Returns whether a result was opened.
bool BossSkipToResult(TOBJList& World, int Episode);

// Whether the world's definitions hold what a boss built from sprite
// definition SprIndex needs: at least Parts parts (room for all of them, and
// their glow copies WithGlow, in the object's part slots), and motion rows
// FirstRow..LastRow with an entry for each of the first Parts parts (none
// when LastRow < FirstRow). When not, the creation table's log gets one line
// naming the class and the definition or row that falls short, ending "no
// <Made> made", and the caller makes nothing.
bool BossDefinitionsFit(const TOBJList& World, std::string_view Class, int SprIndex, int Parts, int FirstRow,
                        int LastRow, bool WithGlow, std::string_view Made = "boss");
