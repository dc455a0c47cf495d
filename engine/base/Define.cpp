/*
 * Fills the shared sine and cosine tables during static initialization and implements the
 * geometry, text and random helpers declared alongside them. RotateAround and QuadEdgeNormal read
 * the tables, while AngleTo uses atan2 with full-precision pi. The priority counters and RandSeed
 * are plain globals that callers read and advance. InitStageLimits resets the counters and
 * Randomize reseeds the generator.
 */
#include "engine/base/Define.h"

#include <chrono>
#include <cmath>

float SinTable[4097];
float CosTable[4097];

void InitSinCosTables() {
  for (int i = 0; i < 4096; ++i) {
    // The constant is 3.141592, not full pi: the tables are slightly short of
    // a whole turn, and everything that uses them expects exactly that.
    long double a = static_cast<long double>(i * 360) / 4096.0L * 3.141592L / 180.0L;
    SinTable[i] = static_cast<float>(std::sin(a));
    CosTable[i] = static_cast<float>(std::cos(a));
  }
  // Duplicating entry 0 lets an index of exactly 4096 read a full-turn value.
  SinTable[4096] = SinTable[0];
  CosTable[4096] = CosTable[0];
}

namespace {
struct TableFiller {
  TableFiller() { InitSinCosTables(); }
} g_tableFiller;
}  // namespace

void RotateAround(float& X, float& Y, int32_t Angle, float CX, float CY) {
  int32_t a = Angle12(Angle);
  if (a == 0) return;
  float dx = X - CX;
  float dy = Y - CY;
  float c = CosTable[a];
  float s = SinTable[a];
  float rx = dx * c - dy * s;
  float ry = dx * s + dy * c;
  X = CX + rx;
  Y = CY + ry;
}

int32_t AngleTo(float X1, float Y1, float X2, float Y2) {
  long double dy = static_cast<long double>(Y2) - static_cast<long double>(Y1);
  long double dx = static_cast<long double>(X2) - static_cast<long double>(X1);
  constexpr long double kPi = 3.141592653589793238462643383279502884L;
  // Example: from (0,0) to (0,1) atan2 gives pi/2, which becomes 1024; to (-1,0) it gives pi,
  // which becomes 2048.
  return RoundToInt(std::atan2(dy, dx) / kPi * 2048.0L);
}

bool IsWithinDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t R) {
  if (R < 0) return false;
  // R >= sqrt(d2) is R^2 >= d2 for R >= 0; exact in 128 bits.
  __int128 dx = static_cast<__int128>(X1) - X2;
  __int128 dy = static_cast<__int128>(Y1) - Y2;
  __int128 r = R;
  // Example: (0,0) to (3,4) with R 5 compares 25 >= 25, so the points count as within distance.
  return r * r >= dx * dx + dy * dy;
}

TVector2 QuadEdgeNormal(const TVector2& Point, const std::array<TVector2, 4>& Quad) {
  int best = -1;
  float bestCos = 0;
  for (int i = 0; i < 4; ++i) {
    const TVector2& a = Quad[i];
    const TVector2& b = Quad[(i + 1) & 3];
    float ex = b.X - a.X, ey = b.Y - a.Y;
    float px = Point.X - a.X, py = Point.Y - a.Y;
    float le = std::sqrt(ex * ex + ey * ey);
    float lp = std::sqrt(px * px + py * py);
    float denom = le * lp;
    if (!(denom > 0) || !std::isfinite(denom)) continue;  // no direction to compare
    float c = (ex * px + ey * py) / denom;
    // The first usable edge is taken even when its cosine is negative; the initial bestCos of 0
    // only matters once best is set.
    if (best < 0 || c >= bestCos) {
      best = i;
      bestCos = c;
    }
  }
  if (best < 0) return TVector2{0, 0};
  const TVector2& a = Quad[best];
  const TVector2& b = Quad[(best + 1) & 3];
  float ex = b.X - a.X, ey = b.Y - a.Y;
  // Turns the edge a quarter turn. An edge along +x comes out close to +y but not exactly, because
  // the tables use the shortened pi.
  float c = CosTable[1024], s = SinTable[1024];
  float nx = ex * c - ey * s;
  float ny = ex * s + ey * c;
  float len = std::sqrt(nx * nx + ny * ny);
  if (!(len > 0)) return TVector2{0, 0};
  return TVector2{nx / len, ny / len};
}

std::string GetCSVField(std::string_view Text, int32_t N) {
  std::string out;
  if (N < 0) return out;
  int32_t field = 0;
  bool escaped = false;
  for (char ch : Text) {
    // An escaped character is kept even when it is a comma or a blank, so it never ends a field.
    if (escaped) {
      escaped = false;
      if (field == N) out.push_back(ch);
      // An escaped backslash escapes the next character as well.
      if (ch == '\\') escaped = true;
      continue;
    }
    if (ch == ',') {
      ++field;
      // Example: for "a, b\,c ,d" with N 1 this yields "b,c", and the unescaped comma before d
      // stops the scan.
      if (field > N) break;
      continue;
    }
    if (ch == ' ') continue;
    if (ch == '\\') {
      escaped = true;
      continue;
    }
    if (field == N) out.push_back(ch);
  }
  return out;
}

std::string MsToSecondsText(int32_t Ms) {
  // Example: 9999 gives "9" followed by the digits 9 and 9, so "9.99".
  std::string s = std::to_string(Div(Ms, 1000));
  s += '.';
  s += std::to_string(Mod(Div(Ms, 100), 10));
  s += std::to_string(Mod(Div(Ms, 10), 10));
  return s;
}

int32_t HazePriorityCounter = 0;
int32_t BeamPartPriorityCounter = 0;
int32_t VaporPriorityCounter = 0;
int32_t EffectPriorityCounter = 0;
int32_t CloudBurstPriorityCounter = 0;
int32_t ShotPriorityCounter = 0;
int32_t SplashPriorityCounter = 0;

void InitStageLimits() {
  HazePriorityCounter = 5000;
  BeamPartPriorityCounter = 2200;
  VaporPriorityCounter = 3000;
  EffectPriorityCounter = 19500;
  CloudBurstPriorityCounter = 12100;
  ShotPriorityCounter = 3000;
  SplashPriorityCounter = 18000;
}

uint32_t RandSeed = 0;

void Randomize() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  RandSeed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

static uint32_t NextRand() {
  // A linear congruential step modulo 2^32 that relies on unsigned wraparound; each Random call
  // advances it once.
  RandSeed = RandSeed * 134775813u + 1u;
  return RandSeed;
}

double Random() { return static_cast<double>(NextRand()) * (1.0 / 4294967296.0); }

int32_t Random(int32_t N) {
  uint32_t r = NextRand();
  // The seed advances before the N check, so a call with N <= 0 still uses up one step of the
  // sequence.
  if (N <= 0) return 0;
  // Takes the high 32 bits of r * N; for example, r = 2^31 and N = 10 give 5.
  return static_cast<int32_t>((static_cast<uint64_t>(r) * static_cast<uint32_t>(N)) >> 32);
}
