// The 2D sky of episode 1 and of the menu scene: the sky backdrops, six
// parallax rows of small cloud puffs, two rows of large cloud banks along the
// bottom edge, and the storm tunnel that follows the climb (a wall of cloud
// tiles, fast streaks, rain and lens drops, ending in a white flash).
//
// The makers fill the screen at once and then add a cloud each time the
// scroll has carried the last one by a spacing; the clouds end themselves
// when they leave the field.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"

// Program-wide rolling offset of the puffs' priorities: 0 at start, never
// reset; each puff takes it and moves it on (0..200).
extern int32_t CloudPriorityCounter;

// Menu scene rule: in the menu scene, the puffs, the banks and the menu sky
// show exactly while episode 1 (index 0) is selected on the menu backdrop;
// elsewhere the visibility is left as it is.
void ApplyMenuSceneRule(TOBJ& Obj, int Part = 0);

// Tuning of the layers.
namespace sky {
inline constexpr int32_t PuffSpacing[6] = {196, 160, 128, 96, 96, 96};
inline constexpr int32_t PuffBaseSpeed = 10;
inline constexpr int32_t SpeedGain = 5;  // per unit of scroll speed above 5
inline constexpr int32_t BankSpeed[3] = {13, 5, 10};
inline constexpr int32_t BankSpacing = 128;
inline constexpr int32_t BankAlpha[2] = {50, 100};
inline constexpr int32_t TileSpeed[3] = {10, 20, 10};
inline constexpr int32_t TileAlphaCap[3] = {160, 240, 144};
inline constexpr int32_t TileSpacing[2] = {64, 128};
inline constexpr int32_t TileStartAlpha[2] = {0, 0};
}  // namespace sky

struct TTileRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The episode-1 sky: today's sky (part 0) and the sky above the clouds
// (part 1, 1024 pixels above it), slid by the climb's vertical offset.
class TSky2 : public TOBJ {
 public:
  explicit TSky2(TOBJList* Owner);
  void Move() override;
};

class TSky_StageSelect : public TOBJ {
 public:
  explicit TSky_StageSelect(TOBJList* Owner);
  void Move() override;
};

class TCloud : public TOBJ {
 public:
  TCloud(TOBJList* Owner, int32_t X, int32_t Y, int32_t Layer);
  void Move() override;

  int32_t Layer = 0;
};

class TCloudMaker : public TOBJ {
 public:
  TCloudMaker(TOBJList* Owner, int32_t Y);
  void Move() override;

  std::array<int32_t, 6> Rows{480, 448, 416, 384, 368, 352};
  std::array<float, 6> Travel{};
};

class TCloudMaker4;

class TCloud3 : public TOBJ {
 public:
  TCloud3(TOBJList* Owner, int32_t X, int32_t Y, int32_t Layer, uint16_t Alpha, uint16_t X1, uint16_t Y1,
          uint16_t X2, uint16_t Y2, TCloudMaker4* Maker);
  void Move() override;

  int32_t Layer = 0;
  int32_t Speed = 0;
  uint16_t Alpha = 0;
  TObjectRef<TCloudMaker4> Maker;
  int32_t MakerY = 0;  // the maker's last height (kept should the maker go first)
};

class TCloudMaker4 : public TOBJ {
 public:
  TCloudMaker4(TOBJList* Owner, int32_t Y);
  void Move() override;

  std::array<int32_t, 2> Travel{};
  std::array<int32_t, 2> Next{};
  std::array<TTileRect, 4> Tiles{};

 private:
  void AddBank(int32_t X, int32_t Layer, const TTileRect& R);
};

class TCloud2 : public TOBJ {
 public:
  TCloud2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Layer, uint16_t Alpha, uint16_t X1, uint16_t Y1, uint16_t X2,
          uint16_t Y2);
  void Move() override;

  int32_t Layer = 0;
  int32_t Speed = 0;
  uint16_t Alpha = 0;
};

class TCloudMaker2 : public TOBJ {
 public:
  explicit TCloudMaker2(TOBJList* Owner);
  void Move() override;

  std::array<int32_t, 2> Travel{};
  std::array<int32_t, 2> Wave{1, 1};
  uint16_t Fade = 0;
  std::array<TTileRect, 96> Tiles{};
  bool Ended = false;

 private:
  void AddTile(int32_t X, int32_t Y, int32_t Layer, int32_t Alpha, int32_t Tile);
};

class TCloudFast : public TOBJ {
 public:
  TCloudFast(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;

  int32_t Angle = 0;
  int32_t Spin = 0;
  float Stretch = 1;
};
