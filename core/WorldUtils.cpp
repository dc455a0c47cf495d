// Small services of the world: the deterministic generator, the screen
// shake, the screenshot, the glyph text of the score line, the text forms of
// scores, names, dates and times, and the bloom filter's setters.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScoreRecord.h"
#include "core/ScriptCommands.h"
#include "core/Settings.h"
#include "engine/graphics/Brennox9.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"

// Counts GameRandom calls made during drawing. A build without NDEBUG aborts at the first such
// call, so this counter only grows when NDEBUG is defined.
uint64_t GameRandomCallsInDraw = 0;

namespace {
// Shake offsets: X reads index k = Frame mod 9 (0..8) and Y reads 9 - k (9..1). At k = 0 both
// offsets are -1 times the amplitude.
constexpr int32_t kQuakePattern[10] = {-1, -1, 0, 1, 1, 0, -1, 0, 1, -1};

}  // namespace

// Each call mixes RandomSeed with the ship's position and the frame, then applies the step *214013
// + 2531011. The result depends only on world state, so a call made while drawing would advance
// RandomSeed and tie the game's sequence to drawing.
int32_t GameRandom(TOBJList* World, int32_t N) {
  if (World->InDraw) {
    GameRandomCallsInDraw += 1;
#ifndef NDEBUG
    std::fprintf(stderr, "GameRandom called while drawing: drawing must not use gameplay randomness\n");
    std::abort();
#endif
  }
  // The ship's position; once it is freed, the last one it had.
  const TIntPos pos = World->PlayerPosition();
  const uint32_t x = uint32_t(pos.X), y = uint32_t(pos.Y);
  uint32_t s = ((x + 1u) * World->RandomSeed * (y + 1u) * (uint32_t(World->Frame) + 1u)) * 214013u + 2531011u;
  // The top 16 bits become the new seed, so RandomSeed stays in 0..65535. This still works when
  // the seed is 0, because the added 2531011 gives 38.
  World->RandomSeed = s >> 16;
  // Scales the seed to 0..N. For example, seed 32768 with N 9 gives 32768 * 10 / 65536 = 5, and N
  // itself is reached only for seeds of 65536 * N / (N + 1) or more.
  return Trunc(double(World->RandomSeed) * (double(N) + 1.0) / 65536.0);
}

// A new call restarts the shake from the current frame, replacing any shake already running.
void Quake(TOBJList* World, int32_t Amplitude, int32_t Duration) {
  World->QuakeActive = true;
  World->QuakeStart = World->Frame;
  World->QuakeAmplitude = Amplitude;
  World->QuakeDuration = Duration;
}

void TOBJList::UpdateQuake() {
  if (QuakeActive) {
    int k = int(Mod(Frame, 9));
    // If Frame is negative, Mod can return a negative value; adding 9 keeps k in 0..8 for the
    // pattern.
    if (k < 0) k += 9;
    const int32_t a = QuakeAmplitude;
    if (Sprites) Sprites->ScrollBy(float(kQuakePattern[k] * a), float(kQuakePattern[9 - k] * a));
    // The camera is turned only while the game is not paused. Both camera axes use the same X
    // offset.
    if (!Paused && SceneManager) SceneManager->RotateCamera(kQuakePattern[k] * a, kQuakePattern[k] * a, 0);
  }
  // The shake ends once Frame - QuakeStart exceeds QuakeDuration. With start 100 and duration 30,
  // frame 131 still applies its offset above and then resets the scroll to 0 here.
  if (Frame - QuakeStart > QuakeDuration && QuakeActive) {
    QuakeActive = false;
    if (Sprites) Sprites->SetScroll(0, 0);
  }
  // While paused, the scroll goes back to 0 on every step, even during a shake, so the paused
  // picture stays still.
  if (Paused && Sprites) Sprites->SetScroll(0, 0);
}

std::string NextScreenshotName(const std::string& Folder) {
  // One listing of the folder instead of a look-up per number.
  std::set<std::string> taken;
  for (const std::string& n : plat::fs::ListDirectory(Folder)) taken.insert(plat::fs::AsciiLower(n));
  // The first free name wins: if VL000000.BMP and VL000001.BMP exist, the result is VL000002.BMP.
  // Names are compared in lower case, so differences in case do not matter.
  for (uint64_t n = 0;; ++n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "VL%06llu.BMP", static_cast<unsigned long long>(n));
    if (!taken.count(plat::fs::AsciiLower(buf))) return Folder + "/" + buf;
  }
}

void SaveScreenshot(TOBJList* World) {
  namespace fs = plat::fs;
  if (!fs::DirectoryExists("Screenshots")) fs::MakeDirectory("Screenshots");
  const std::string name = NextScreenshotName("Screenshots");
  // The sprite manager saves it at the end of the frame's Render.
  if (World->Sprites) World->Sprites->RequestScreenshot(name);
  fs::EnterProgramFolder();
  // The request flag is cleared even when there is no sprite manager to take the screenshot.
  World->ScreenshotRequest = false;
}

void DrawText(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style) {
  const int32_t n = int32_t(Text.size());
  if (n == 0) return;
  // Each glyph is 16 wide and separated by Spacing. For "ab" with Spacing 0, w = 32, and the glyph
  // offsets ox are 16 and 0.
  const int32_t w = 16 * n + Spacing * (n - 1);
  int32_t g = 0;
  for (int32_t i = 1; i <= n; ++i) {
    for (int k = 0; k < NameAlphabetSize; ++k)
      if (NameAlphabet[k] == Text[size_t(i - 1)]) {
        g = k;
        break;
      }
    int32_t ox = Trunc(double(w) / 2.0 - double(i - 1) * double(16 + Spacing));
    SpawnObject(*World, "TMoji", {double(g), double(X), double(Y + 16), double(ox), 16, double(Style)});
  }
}

void DrawTextLeft(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style) {
  const int32_t n = int32_t(Text.size());
  const int32_t w = 16 * n + Spacing * (n - 1);
  // Moves X right by half the width before centring. For "score" (5 glyphs, Spacing 0), w = 80, so
  // DrawText gets X + 40.
  DrawText(World, Text, X + Trunc(double(w) / 2.0), Y, Spacing, Style);
}

void DrawTextRight(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style) {
  const int32_t n = int32_t(Text.size());
  const int32_t w = 16 * n + Spacing * (n - 1);
  DrawText(World, Text, X - Trunc(double(w) / 2.0), Y, Spacing, Style);
}

void DrawNumber(TOBJList* World, int32_t Value, int32_t X, int32_t Y, bool Highlight) {
  int64_t v = Value;
  int64_t p = 100000000;
  // Draws exactly nine digits, starting with the most significant (p = 10^8). The digit for n = 8
  // lands at X and the last one at X + 128; 1234 shows as 000001234.
  for (int n = 8; n >= 0; --n, p /= 10) {
    int64_t d = v / p;
    SpawnObject(*World, "TMoji", {double(d), double(X - 16 * n + 128), double(Y), 0, 0, Highlight ? 4.0 : 3.0});
    v -= d * p;
  }
}

void DrawScoreLine(TOBJList* World) {
  DrawTextLeft(World, "hiscore", 360, 8, 0, 0);
  DrawTextLeft(World, "score", 392, 32, 0, 0);
  DrawNumber(World, World->HiScore, 488, 8, false);
  DrawNumber(World, World->Score, 488, 32, false);
}

// ---------------------------------------------------------------------------
// Text forms

std::string PadScore(int32_t Value) {
  std::string s = std::to_string(Value);
  // Zero-pads to nine characters, so 1234 becomes "000001234". Longer texts are left as they are.
  if (s.size() < 9) s.insert(0, 9 - s.size(), '0');
  return s;
}

std::string NameToText(const TPlayerName& Name, int LastIndex) {
  std::string s;
  for (int i = 0; i <= LastIndex && i < int(Name.size()); ++i) {
    const int32_t k = Name[size_t(i)];
    // An index outside the alphabet (a damaged record) shows as the blank.
    s += (k >= 0 && k < NameAlphabetSize) ? NameAlphabet[k] : NameAlphabet[NameAlphabetSize - 1];
  }
  return s;
}

std::string DateToText(int32_t Year, int32_t Month, int32_t Day) {
  char buf[48];
  // The order is month/day/year: 2024, 3, 7 gives "03/07/2024".
  std::snprintf(buf, sizeof buf, "%02d/%02d/%d", int(Month), int(Day), int(Year));
  return buf;
}

std::string MsToText2(int32_t Ms) {
  // Seconds with two truncated decimals: 12345 ms gives "12.34".
  return std::to_string(Ms / 1000) + "." + std::to_string((Ms / 100) % 10) + std::to_string((Ms / 10) % 10);
}

std::string MsToText3(int32_t Ms) {
  char buf[8];
  // Seconds with three decimals: 12345 ms gives "12.345", and 5 ms gives "0.005".
  std::snprintf(buf, sizeof buf, "%03d", int(Ms % 1000));
  return std::to_string(Ms / 1000) + "." + buf;
}

// ---------------------------------------------------------------------------
// Bloom

void SetBloomColor(TOBJList* World, int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) {
  if (!ExEffects) return;
  // If ExEffects is off, or the bloom object is not a TBloomLink, nothing happens. The only
  // difference from SetBloomColor is that this calls SetTargetNow instead of SetTarget.
  if (auto* b = dynamic_cast<TBloomLink*>(World->Bloom.Get())) b->SetTarget(Level, Alpha, R, G, B);
}

void SetBloomParams(TOBJList* World, int32_t Level, int32_t Alpha, int32_t R, int32_t G, int32_t B) {
  if (!ExEffects) return;
  if (auto* b = dynamic_cast<TBloomLink*>(World->Bloom.Get())) b->SetTargetNow(Level, Alpha, R, G, B);
}
