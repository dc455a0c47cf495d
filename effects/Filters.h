// Full-screen filter layers: each shows one off-screen render target as a
// 640 x 480 sprite. The two effect layers carry what the sprite manager drew
// into its alpha and additive targets during the frame; the rain layer and
// the glass-cube backdrop show the 3D scene texture through a distortion.
// Their textures are device resources, so each rebuilds its parts after a
// device reset (in place: the part count stays the same).
#pragma once

#include <cstdint>

#include "core/GameObject.h"

class TBXTexture;

// The ring of glass cubes behind a menu (made by name; it derives from this
// so the backdrop can ask it to close).
class TGlassCubeMakerLink {
 public:
  virtual ~TGlassCubeMakerLink() = default;
  virtual void StartClosing() = 0;
};

// Common part building of the filters: a 640 x 480 part at (0, 0) showing
// the texture less a one-pixel border; hidden while the texture is missing.
class TFilterBase : public TOBJ {
 public:
  explicit TFilterBase(TOBJList* Owner);
  void DeviceRestored() override;

 protected:
  // Builds (or rebuilds in place) every part of the filter.
  virtual void BuildParts() = 0;
  // Part Index on Texture at Priority with Blend.
  TJoint* BuildPart(int Index, TBXTexture* Texture, uint16_t Priority, uint8_t Blend);
};

// The alpha effect layer: two parts (19001, 19002).
class TAlphaEffectFilter : public TFilterBase {
 public:
  explicit TAlphaEffectFilter(TOBJList* Owner);

 protected:
  void BuildParts() override;
};

// The additive effect layer (its Name is "TAlphaEffectFilter" too).
class TAddEffectFilter : public TFilterBase {
 public:
  explicit TAddEffectFilter(TOBJList* Owner);

 protected:
  void BuildParts() override;
};

// The rain layer: the scene texture distorted by itself.
class TRainFilter : public TFilterBase {
 public:
  explicit TRainFilter(TOBJList* Owner);

 protected:
  void BuildParts() override;
};

// The glass-cube backdrop behind the configuration and name-entry screens.
class TGlassCubeFilter : public TFilterBase {
 public:
  TGlassCubeFilter(TOBJList* Owner, int32_t Mode);
  void Move() override;
  // Asks the cube maker to close and fades the backdrop out.
  void Close();

  TObjectRef<> CubeMaker;
  bool Closing = false;

 protected:
  void BuildParts() override;
};
