// Numeric helpers used by every layer of the game.
//
// Conversions from floating point to integers never invoke undefined
// behaviour: a NaN or a value whose result does not fit gives the "integer
// indefinite" value 0x80000000 (INT32_MIN), the value the x87 and SSE
// conversion instructions produce for the same inputs.
//
// Integer division and remainder truncate towards zero (a negative remainder
// stays negative); 12-bit angles are reduced with "& 4095" before they index
// a table, so negative angles wrap.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

// ---------------------------------------------------------------------------
// Float to integer conversions
// ---------------------------------------------------------------------------

inline constexpr int32_t kIntIndefinite = std::numeric_limits<int32_t>::min();
inline constexpr int64_t kInt64Indefinite = std::numeric_limits<int64_t>::min();

namespace numeric_detail {

template <typename F>
inline constexpr bool kIsFloat = std::is_floating_point_v<F>;

// Truncation of a value already known to lie strictly inside (-2^63, 2^63).
constexpr int64_t TruncSmall(long double x) { return static_cast<int64_t>(x); }

constexpr bool InInt64Range(long double x) {
  // -2^63 is representable and converts exactly; 2^63 does not fit.
  return x >= -9223372036854775808.0L && x < 9223372036854775808.0L;
}

constexpr int32_t NarrowOrIndefinite(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return kIntIndefinite;
  return static_cast<int32_t>(v);
}

// Round to nearest, ties to even, as int64 (caller checked the range).
constexpr int64_t RoundEvenSmall(long double x) {
  int64_t t = TruncSmall(x);
  long double frac = x - static_cast<long double>(t);  // exact: |frac| < 1
  if (frac > 0.5L || (frac == 0.5L && (t & 1) != 0)) return t + 1;
  if (frac < -0.5L || (frac == -0.5L && (t & 1) != 0)) return t - 1;
  return t;
}

}  // namespace numeric_detail

// Truncation towards zero. NaN and out-of-range values give INT32_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int32_t Trunc(F x) {
  long double v = static_cast<long double>(x);
  if (!(v > -2147483649.0L && v < 2147483648.0L)) return kIntIndefinite;
  return static_cast<int32_t>(v);
}

// Truncation towards zero into 64 bits. NaN and out-of-range values give INT64_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int64_t Trunc64(F x) {
  long double v = static_cast<long double>(x);
  if (!numeric_detail::InInt64Range(v)) return kInt64Indefinite;
  return numeric_detail::TruncSmall(v);
}

// Largest integer not above x. NaN and out-of-range values give INT32_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int32_t Floor(F x) {
  long double v = static_cast<long double>(x);
  if (!(v >= -2147483648.0L && v < 2147483648.0L)) return kIntIndefinite;
  int64_t t = numeric_detail::TruncSmall(v);
  if (static_cast<long double>(t) > v) --t;
  return static_cast<int32_t>(t);
}

// Smallest integer not below x. NaN and out-of-range values give INT32_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int32_t Ceil(F x) {
  long double v = static_cast<long double>(x);
  if (!(v > -2147483649.0L && v <= 2147483647.0L)) return kIntIndefinite;
  int64_t t = numeric_detail::TruncSmall(v);
  if (static_cast<long double>(t) < v) ++t;
  return static_cast<int32_t>(t);
}

// Nearest integer, halves to even (the rounding of the FPU's default mode:
// 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2). NaN and out-of-range give INT32_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int32_t RoundEven(F x) {
  long double v = static_cast<long double>(x);
  if (!(v > -4294967296.0L && v < 4294967296.0L)) return kIntIndefinite;
  return numeric_detail::NarrowOrIndefinite(numeric_detail::RoundEvenSmall(v));
}

// Nearest integer into 64 bits, halves to even. NaN and out-of-range give INT64_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int64_t RoundEven64(F x) {
  long double v = static_cast<long double>(x);
  // Values of magnitude 2^62 and more are integers already in every type
  // we take (long double has a 64-bit mantissa), so truncation is exact.
  if (!numeric_detail::InInt64Range(v)) return kInt64Indefinite;
  if (v >= 4611686018427387904.0L || v <= -4611686018427387904.0L)
    return numeric_detail::TruncSmall(v);
  return numeric_detail::RoundEvenSmall(v);
}

// Nearest integer, halves away from zero: Trunc(x + 0.5) for x >= 0,
// Trunc(x - 0.5) otherwise. The sum is formed in extended precision, so a
// value just below one half is not pushed up to 1 by the addition.
// NaN and out-of-range values give INT32_MIN.
template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
constexpr int32_t RoundToInt(F x) {
  long double v = static_cast<long double>(x);
  if (v >= 0.0L) return Trunc(v + 0.5L);
  return Trunc(v - 0.5L);  // NaN also lands here and gives INT32_MIN
}
// Integers are already whole.
constexpr int32_t RoundToInt(int32_t x) { return x; }

// ---------------------------------------------------------------------------
// Integer arithmetic
// ---------------------------------------------------------------------------

// Truncating division (C++ "/"). A zero divisor gives 0 and INT_MIN / -1
// wraps to INT_MIN instead of trapping.
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
constexpr I Div(I a, I b) {
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<I>) {
    if (b == -1) return static_cast<I>(static_cast<std::make_unsigned_t<I>>(0) - static_cast<std::make_unsigned_t<I>>(a));
  }
  return a / b;
}

// Truncating remainder (C++ "%"): the sign follows the dividend, so
// Mod(-7, 4) is -3. A zero divisor gives 0 and INT_MIN % -1 gives 0.
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
constexpr I Mod(I a, I b) {
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<I>) {
    if (b == -1) return 0;
  }
  return a % b;
}

// Two's-complement wrapping arithmetic on int32 (signed overflow wraps
// instead of being undefined).
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// ---------------------------------------------------------------------------
// 12-bit angles (4096 steps per turn)
// ---------------------------------------------------------------------------

inline constexpr int32_t kAngleSteps = 4096;
inline constexpr int32_t kAngleMask = 4095;

// Reduces an angle to 0..4095; negative angles wrap (-1 -> 4095).
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
constexpr int32_t Angle12(I a) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) & 4095u));
}

// Reduces an angle and takes it as a signed value in -2048..2047.
template <typename I, typename = std::enable_if_t<std::is_integral_v<I>>>
constexpr int32_t SignedAngle12(I a) {
  int32_t r = Angle12(a);
  return r >= 2048 ? r - 4096 : r;
}
