// The frame's passes as a measuring tool sees them. The world and the sprite
// manager name the pass they start before its first device call; a probe set
// by a benchmark is told each change (it may wait for the device there and
// read a clock), and the sprite manager counts the pixels each pass covers
// while counting is on. Without a probe nothing is called and nothing counted.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TRenderPass : uint8_t {
  Scene3D,        // the 3D scene on the back buffer (its clear included)
  SceneTexture,   // the 3D layer drawn into the scene texture
  AlphaLayer,     // sprites drawn into the alpha effect layer (its clear included)
  AdditiveLayer,  // sprites drawn into the additive effect layer (its clear included)
  BackSprites,    // sprites drawn on the back buffer, the composites excepted
  Composites,     // the effect layers drawn over the back buffer
  Bloom,          // the bloom pass
  Captures,       // the back-buffer copies the screen effects read
  Backdrop,       // the requested screen capture (the pause backdrop)
  Present,        // end of scene and present
  Done,           // the frame is over
};
inline constexpr size_t kRenderPassCount = size_t(TRenderPass::Done);
inline constexpr const char* kRenderPassNames[kRenderPassCount] = {
    "3d", "scenetex", "alphalayer", "addlayer", "back", "composite", "bloom", "captures", "backdrop", "present"};

using TRenderProbe = void (*)(void* Context, TRenderPass Pass);

struct TRenderProbeSlot {
  TRenderProbe Probe = nullptr;
  void* Context = nullptr;
};
inline TRenderProbeSlot& RenderProbeSlot() {
  static TRenderProbeSlot slot;
  return slot;
}
// Sets (or with null clears) the probe.
inline void SetRenderProbe(TRenderProbe Probe, void* Context) { RenderProbeSlot() = {Probe, Context}; }
inline bool RenderProbeOn() { return RenderProbeSlot().Probe != nullptr; }
inline void RenderProbeEnter(TRenderPass Pass) {
  const TRenderProbeSlot& s = RenderProbeSlot();
  if (s.Probe) s.Probe(s.Context, Pass);
}
