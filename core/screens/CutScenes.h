// The game's non-interactive sequences, each an overlay object:
//  - TDemoManager plays a scripted cut scene of its own free sprites: the
//    opening cut scene of episode 2 (kind 0) and the ending (kind 1). Its
//    script makes, moves, turns, scales, tints and frees the sprites through
//    the sprite operations; button 0 skips it.
//  - TMovieManager shows the opening movie through the main form and returns
//    to the title when it ends or a button stops it.
//  - TEndingStarter fades the screen and the music after the last result and
//    four seconds later asks for the ending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/ScriptCommands.h"
#include "core/screens/ScreenInput.h"

class TBXTexture;
class TSpriteEX;

class TDemoManager : public TOBJ, public TDemoSpriteLink {
 public:
  static constexpr int32_t MaxSlot = 1023;
  // Kind 0: the episode-2 opening cut scene, else the ending. The manager
  // starts itself.
  TDemoManager(TOBJList* Owner, int32_t Kind);
  ~TDemoManager() override;
  void Move() override;
  // Every sprite that is set, then the letterbox bars; returns the number
  // of sprite slots.
  int Draw() override;
  // Kind 0 leads on to the episode-2 starting cut scene, kind 1 to the title.
  void Kill() override;

  void Start();

  // The texture list of a kind's archive member split at line ends (CR, LF
  // or both); a last line without text is no entry.
  static std::vector<std::string> SplitTextureList(const std::string& Text);

  // --- the sprite operations of the script ---
  void MakeSprite(int32_t Slot, int32_t Texture, int32_t X, int32_t Y, int32_t Priority, int32_t Width,
                  int32_t Height, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH, int32_t PivotX,
                  int32_t PivotY, int32_t Blend) override;
  void SprMove(int32_t Slot, float X, float Y) override;
  void SprMoveR(int32_t Slot, float DX, float DY) override;
  void SprSlideMoveR(int32_t Slot, float DX, float DY) override;
  void SprZoom(int32_t Slot, float ScaleX, float ScaleY) override;
  void SprZoomR(int32_t Slot, float ScaleX, float ScaleY) override;
  void SprRotate(int32_t Slot, int32_t Angle) override;
  void SprRotateR(int32_t Slot, int32_t Delta) override;
  void SprColor(int32_t Slot, int32_t Value) override;
  void SprColorR(int32_t Slot, int32_t Delta) override;
  void SprAlpha(int32_t Slot, int32_t Alpha) override;
  void SprAlphaR(int32_t Slot, int32_t Delta) override;
  void SprRelease(int32_t Slot) override;

  // The sprite in a slot; null for an empty slot or one outside the array.
  TSpriteEX* Sprite(int32_t Slot) const;

  int32_t Kind = 0;
  int32_t ScriptIndex = 6;
  bool Started = false;
  std::vector<std::unique_ptr<TBXTexture>> Textures;
  std::vector<std::unique_ptr<TSpriteEX>> Sprites;

 private:
  void LoadTextures();
};

class TMovieManager : public TOBJ {
 public:
  // Value plays no part (the world passes 0).
  TMovieManager(TOBJList* Owner, int32_t Value);
  void Move() override;

  bool Stopped = false;
  TScreenInput Input;
};

class TEndingStarter : public TOBJ {
 public:
  explicit TEndingStarter(TOBJList* Owner);
  void Move() override;
};
