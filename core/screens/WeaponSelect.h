// The weapon select: the ship (0 rifle, the gun ship; 1 blade, the blade
// ship) by left and right, shown by the pilot portraits and the weapon's
// name plate, and the episode by up and down, which the menu scene's
// backdrop follows. Confirming stores the ship in the world, flashes, and
// 121 steps later asks for the chosen episode to be loaded; button 1 goes
// back to the title.
#pragma once

#include <array>
#include <cstdint>

#include "core/GameObject.h"
#include "core/ScreenLinks.h"
#include "core/screens/ScreenInput.h"

class TStSelCursor;

class TWeaponSelect : public TOBJ {
 public:
  static constexpr int32_t WeaponCount = 2;
  static constexpr int32_t EpisodeCount = 5;
  // Steps from the confirmation to the load request (it comes when the age
  // exceeds the confirmation's by more than this).
  static constexpr int32_t LoadDelay = 120;

  explicit TWeaponSelect(TOBJList* Owner);
  void Move() override;
  // Kills both portraits and the episode marker.
  void Kill() override;

  int32_t Weapon = 0;
  int32_t Episode = 0;
  int32_t ChosenAge = -1;
  std::array<TObjectRef<TBustShotLink>, 2> Portraits;
  TObjectRef<TStSelCursor> EpisodeCursor;
  TScreenInput Input;

 private:
  void HandleInput();
  void ShowWeapon();
  void Confirm();
};
