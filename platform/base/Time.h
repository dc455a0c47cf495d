// Millisecond clock and sleeping. The clock can be replaced for tests, so
// that pacing rules can be checked against scripted time.
#pragma once

#include <cstdint>
#include <functional>

namespace plat::time {

// Milliseconds since an arbitrary start, wrapping at 2^32 (like timeGetTime).
uint32_t NowMs();
// Sleeps about ms milliseconds (or advances an injected clock).
void SleepMs(uint32_t ms);

// Timer resolution requests: kept for the shape of the original calls; the
// Linux scheduler already sleeps with ~1 ms accuracy.
void BeginPeriod(uint32_t ms);
void EndPeriod(uint32_t ms);

// Test hook: replaces the clock and the sleep. Pass empty functions to
// return to the real clock.
void SetClockForTesting(std::function<uint32_t()> now, std::function<void(uint32_t)> sleep);

}  // namespace plat::time
