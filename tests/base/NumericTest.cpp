/*
 * Checks the numeric helpers: float-to-integer conversions (truncate, floor, ceil, round half to
 * even, round half away from zero), integer division and modulo, wrapping arithmetic and 12-bit
 * angle reduction. The conversions return the int32 minimum, and the 64-bit ones the int64
 * minimum, for NaN, either infinity and any result that does not fit. Div and Mod truncate toward
 * zero and give 0 for a zero divisor. The static asserts prove the helpers work in constant
 * expressions. The table tests wrap each row in SCOPED_TRACE so a failure names its input.
 */
#include "engine/base/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Negating this below flips only the sign bit, so both NaN signs are covered.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The helpers are usable in constant expressions.
static_assert(RoundToInt(2.5) == 3);
// RoundToInt sends halves away from zero, so -2.5 gives -3, while RoundEven sends 2.5 to the even
// 2.
static_assert(RoundToInt(-2.5) == -3);
static_assert(RoundEven(2.5) == 2);
static_assert(Trunc(-1.75f) == -1);
static_assert(Floor(-1.25) == -2);
static_assert(Ceil(-1.25) == -1);
// Mod keeps the dividend's sign (-7 = -1*4 - 3), so the result is -3 and not the 1 of a floor
// modulo.
static_assert(Mod(-7, 4) == -3);
// Angle12, by contrast, always lands in 0..4095, so -1 becomes 4095.
static_assert(Angle12(-1) == 4095);

// One input with the expected result of each of the five conversions, in the column order of the
// table below.
struct ConvCase {
  double in;
  int32_t trunc, floor, ceil, roundEven, roundToInt;
};

TEST(NumericConversions, TableOfInRangeValues) {
  // In the last row, -2147483647.6 floors and rounds to -2147483648, which still fits. Truncation
  // and ceil give -2147483647 there.
  const ConvCase cases[] = {
      // in         trunc floor ceil even away
      {0.0, 0, 0, 0, 0, 0},
      {-0.0, 0, 0, 0, 0, 0},
      {0.5, 0, 0, 1, 0, 1},
      {-0.5, 0, -1, 0, 0, -1},
      {1.5, 1, 1, 2, 2, 2},
      {2.5, 2, 2, 3, 2, 3},
      {-2.5, -2, -3, -2, -2, -3},
      {-3.5, -3, -4, -3, -4, -4},
      {2.9, 2, 2, 3, 3, 3},
      {-2.9, -2, -3, -2, -3, -3},
      {2.4999, 2, 2, 3, 2, 2},
      {7.0, 7, 7, 7, 7, 7},
      {-7.0, -7, -7, -7, -7, -7},
      {2147483647.0, kMax, kMax, kMax, kMax, kMax},
      {2147483647.4, kMax, kMax, kMin, kMax, kMax},  // ceil would be 2^31
      {-2147483648.0, kMin, kMin, kMin, kMin, kMin},
      {-2147483647.6, -2147483647, kMin, -2147483647, kMin, kMin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Trunc(c.in), c.trunc);
    EXPECT_EQ(Floor(c.in), c.floor);
    EXPECT_EQ(Ceil(c.in), c.ceil);
    EXPECT_EQ(RoundEven(c.in), c.roundEven);
    EXPECT_EQ(RoundToInt(c.in), c.roundToInt);
  }
}

TEST(NumericConversions, NaNInfinityAndOverflowGiveIntegerIndefinite) {
  // These include 2^31 and -2^31-1, the first values just outside int32 on each side, and 2^32.
  const double bad[] = {kNaN, -kNaN, kInf, -kInf, 2147483648.0, -2147483649.0, 1e20, -1e20, 4294967296.0};
  for (double v : bad) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Trunc(v), kMin);
    EXPECT_EQ(Floor(v), kMin);
    EXPECT_EQ(Ceil(v), kMin);
    EXPECT_EQ(RoundEven(v), kMin);
    EXPECT_EQ(RoundToInt(v), kMin);
    EXPECT_EQ(Trunc(static_cast<float>(v)), kMin);
  }
  EXPECT_EQ(Trunc64(kNaN), std::numeric_limits<int64_t>::min());
  // 1e19 is above the int64 maximum of about 9.22e18, so the 64-bit truncation gives the
  // indefinite int64 minimum as well.
  EXPECT_EQ(Trunc64(1e19), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundEven64(-kInf), std::numeric_limits<int64_t>::min());
}

TEST(NumericConversions, EdgesJustInsideAndOutsideTheRange) {
  // Truncation keeps anything whose integer part fits.
  EXPECT_EQ(Trunc(2147483647.999), kMax);
  EXPECT_EQ(Trunc(-2147483648.999), kMin);  // fits: -2147483648
  EXPECT_EQ(Floor(-2147483648.5), kMin);     // -2147483649 does not fit (indefinite)
  EXPECT_EQ(Ceil(-2147483648.5), kMin);      // -2147483648 fits
  EXPECT_EQ(Ceil(2147483646.5), kMax);
  // Halves to even at the top: 2147483646.5 -> 2147483646, 2147483647.5 -> 2^31 (indefinite).
  EXPECT_EQ(RoundEven(2147483646.5), 2147483646);
  EXPECT_EQ(RoundEven(2147483647.5), kMin);
  EXPECT_EQ(RoundEven(-2147483648.5), kMin);  // ties to even: -2147483648
  EXPECT_EQ(RoundToInt(2147483647.5), kMin);  // away from zero: 2^31
  EXPECT_EQ(RoundToInt(-2147483648.4), kMin);
  EXPECT_EQ(RoundToInt(-2147483647.5), kMin);  // -2147483648 fits
}

TEST(NumericConversions, RoundToIntAddsOneHalfInExtendedPrecision) {
  // The largest double below 0.5: in plain double arithmetic x + 0.5 rounds
  // up to 1.0; the helper keeps it below 1.
  const double justBelowHalf = std::nextafter(0.5, 0.0);
  // The negative side is symmetric: the result is 0, not -1.
  EXPECT_EQ(RoundToInt(justBelowHalf), 0);
  EXPECT_EQ(RoundToInt(-justBelowHalf), 0);
  EXPECT_EQ(RoundToInt(0.5f), 1);
  EXPECT_EQ(RoundToInt(-0.5f), -1);
}

// The 1.50001f and 2.50001f rows lie just above a half, so they round up to 2 and 3. Only exact
// ties go to the even neighbour.
TEST(NumericConversions, RoundEvenWorksForFloatAndLongDouble) {
  const struct {
    float f;
    int32_t r;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {-1.5f, -2}, {4.5f, 4}, {5.5f, 6}, {1.50001f, 2}, {2.50001f, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundEven(c.f), c.r) << c.f;
    EXPECT_EQ(RoundEven(static_cast<long double>(c.f)), c.r) << c.f;
  }
  // The 64-bit variants go past int32: 4294967296.5 is a tie and keeps the even 4294967296, and
  // -4294967297.5 goes to the even -4294967298.
  EXPECT_EQ(RoundEven64(4294967296.5), 4294967296LL);
  EXPECT_EQ(RoundEven64(-4294967297.5), -4294967298LL);
  EXPECT_EQ(RoundEven64(9.0e18), 9000000000000000000LL);
  EXPECT_EQ(Trunc64(-5000000000.75), -5000000000LL);
}

// A zero divisor gives 0 for both Div and Mod. kMin / -1 is expected to give kMin with remainder 0
// rather than trap.
TEST(NumericIntegers, DivAndModTruncateTowardsZero) {
  const struct {
    int32_t a, b, q, r;
  } cases[] = {
      {7, 2, 3, 1},     {-7, 2, -3, -1}, {7, -2, -3, 1},  {-7, -2, 3, -1},
      {0, 5, 0, 0},     {-1, 4096, 0, -1}, {5, 0, 0, 0},  {kMin, -1, kMin, 0},
      {kMin, 1, kMin, 0}, {kMax, -1, -kMax, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Div(c.a, c.b), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(Mod(c.a, c.b), c.r) << c.a << " % " << c.b;
  }
  // An unsigned zero divisor also gives 0.
  EXPECT_EQ(Div<uint32_t>(7u, 0u), 0u);
  EXPECT_EQ(Mod<int64_t>(-10, 3), -1);
}

TEST(NumericIntegers, WrappingArithmetic) {
  EXPECT_EQ(WrapAdd(kMax, 1), kMin);
  EXPECT_EQ(WrapSub(kMin, 1), kMax);
  // 65536 * 65536 = 2^32, which wraps to exactly 0 in 32 bits.
  EXPECT_EQ(WrapMul(65536, 65536), 0);
  // -kMin does not fit, so the negation wraps back to kMin.
  EXPECT_EQ(WrapNeg(kMin), kMin);
  EXPECT_EQ(WrapNeg(5), -5);
}

// Angle12 reduces modulo 4096 into 0..4095. SignedAngle12 maps the same residue into -2048..2047,
// so 2048 and -2048 both give -2048. kMin (-2^31) is a multiple of 4096 and gives 0.
// -4096*1000000-3 leaves 4093, or -3 signed.
TEST(NumericAngles, ReductionWrapsNegativeAngles) {
  const struct {
    int64_t in;
    int32_t reduced, signedValue;
  } cases[] = {
      {0, 0, 0},           {4095, 4095, -1},     {4096, 0, 0},     {-1, 4095, -1},
      {-4096, 0, 0},       {2047, 2047, 2047},   {2048, 2048, -2048}, {-2048, 2048, -2048},
      {-2049, 2047, 2047}, {8192 + 5, 5, 5},     {kMin, 0, 0},     {kMax, 4095, -1},
      {-4096LL * 1000000 - 3, 4093, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Angle12(c.in), c.reduced) << c.in;
    EXPECT_EQ(SignedAngle12(c.in), c.signedValue) << c.in;
  }
}

}  // namespace
