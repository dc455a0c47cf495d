/*
 * Serves milliseconds from a steady clock whose start is fixed at static initialisation, unless
 * SetClockForTesting has installed functions; the clock and the sleep are checked separately, so a
 * test may replace only one.
 */
#include "platform/base/Time.h"

#include <chrono>
#include <thread>

namespace plat::time {

namespace {
std::function<uint32_t()> g_now;
std::function<void(uint32_t)> g_sleep;
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

uint32_t NowMs() {
  if (g_now) return g_now();
  auto d = std::chrono::steady_clock::now() - g_start;
  // The cast keeps the low 32 bits, so the value wraps after about 49.7 days.
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void SleepMs(uint32_t ms) {
  if (g_sleep) {
    g_sleep(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void BeginPeriod(uint32_t) {}
void EndPeriod(uint32_t) {}

void SetClockForTesting(std::function<uint32_t()> now, std::function<void(uint32_t)> sleep) {
  g_now = std::move(now);
  g_sleep = std::move(sleep);
}

}  // namespace plat::time
