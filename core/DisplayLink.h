// How the configuration screen reaches the main form's display-mode switch.
// The form implements it and publishes itself; tests put a recording
// stand-in in its place. Without a host the display stays as it is.
#pragma once

#include <cstdint>

class TDisplayHost {
 public:
  virtual ~TDisplayHost() = default;
  // Switches to the resolution (0..3), full screen or a window, and the
  // colour mode (0 16-bit, 1 32-bit), releasing the world's device objects
  // before the change and restoring them after it.
  virtual void SwitchDisplayMode(int ResolutionIndex, uint8_t FullScreen, int ColorMode) = 0;
};

// The host in use (null: none).
TDisplayHost* DisplayHost();
void SetDisplayHost(TDisplayHost* Host);
