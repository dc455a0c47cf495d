// Small services of the world: the deterministic generator, the screen
// shake, the screenshot and the glyph text of the score line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScoreRecord.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/base/Fs.h"

uint64_t GameRandomCallsInDraw = 0;

namespace {
constexpr int32_t kQuakePattern[10] = {-1, -1, 0, 1, 1, 0, -1, 0, 1, -1};

template <class M>
bool RequestShot(M& m, const std::string& file) {
  if constexpr (requires { m.RequestScreenshot(file); }) {
    m.RequestScreenshot(file);
    return true;
  }
  return false;
}
}  // namespace

int32_t GameRandom(TOBJList* World, int32_t N) {
  if (World->InDraw) {
    GameRandomCallsInDraw += 1;
#ifndef NDEBUG
    std::fprintf(stderr, "GameRandom called while drawing: drawing must not use gameplay randomness\n");
    std::abort();
#endif
  }
  // Without a ship (menus) the position counts as (0, 0).
  uint32_t x = 0, y = 0;
  if (TOBJ* p = World->Player.Get()) {
    x = uint32_t(p->X);
    y = uint32_t(p->Y);
  }
  uint32_t s = ((x + 1u) * World->RandomSeed * (y + 1u) * (uint32_t(World->Frame) + 1u)) * 214013u + 2531011u;
  World->RandomSeed = s >> 16;
  return Trunc(double(World->RandomSeed) * (double(N) + 1.0) / 65536.0);
}

void Quake(TOBJList* World, int32_t Amplitude, int32_t Duration) {
  World->QuakeActive = true;
  World->QuakeStart = World->Frame;
  World->QuakeAmplitude = Amplitude;
  World->QuakeDuration = Duration;
}

void TOBJList::UpdateQuake() {
  if (QuakeActive) {
    int k = int(Mod(Frame, 9));
    if (k < 0) k += 9;
    const int32_t a = QuakeAmplitude;
    if (Sprites) Sprites->ScrollBy(float(kQuakePattern[k] * a), float(kQuakePattern[9 - k] * a));
    if (!Paused && SceneManager) SceneManager->RotateCamera(kQuakePattern[k] * a, kQuakePattern[k] * a, 0);
  }
  if (Frame - QuakeStart > QuakeDuration && QuakeActive) {
    QuakeActive = false;
    if (Sprites) Sprites->SetScroll(0, 0);
  }
  if (Paused && Sprites) Sprites->SetScroll(0, 0);
}

void SaveScreenshot(TOBJList* World) {
  namespace fs = plat::fs;
  if (!fs::DirectoryExists("Screenshots")) fs::MakeDirectory("Screenshots");
  std::string name;
  for (uint32_t n = 0; n < 100000000u; ++n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Screenshots/VL%06u.BMP", n);
    if (!fs::FileExists(buf)) {
      name = buf;
      break;
    }
  }
  if (!name.empty() && World->Sprites && !RequestShot(*World->Sprites, name))
    std::fprintf(stderr, "screenshots are not available yet; %s not saved\n", name.c_str());
  fs::EnterProgramFolder();
  World->ScreenshotRequest = false;
}

void DrawText(TOBJList* World, const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Style) {
  const int32_t n = int32_t(Text.size());
  if (n == 0) return;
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
