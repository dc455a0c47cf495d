// The small interfaces through which the screens reach the menu pieces made
// elsewhere: the glass selection bar, the blinking arrow and the pilot
// portraits. The screens create them by class name (TGlassCursor, TArrow,
// TBustShot) and use them through these bases; the classes derive from
// them. A screen whose piece could not be made goes on without it.
#pragma once

#include <cstdint>

#include "core/GameObject.h"

// The selection bar of the menus: a list of positions, one of them chosen;
// the bar glides to the chosen one.
class TGlassCursorLink : public TOBJ {
 public:
  using TOBJ::TOBJ;
  virtual void AddItem(int32_t X, int32_t Y) = 0;
  // Empties the list; the index goes back to 0.
  virtual void ClearItems() = 0;
  // Index += Delta, wrapped around the items; the target follows.
  virtual void MoveBy(int32_t Delta) = 0;
  virtual int32_t Index() const = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
};

// The blinking arrow beside a table's title.
class TArrowLink : public TOBJ {
 public:
  using TOBJ::TOBJ;
  virtual void SetPos(int32_t X, int32_t Y) = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
};

// A pilot portrait (0 the rifle pilot, else the blade pilot): it slides to
// the approach target of its root part.
class TBustShotLink : public TOBJ {
 public:
  using TOBJ::TOBJ;
  // The colour preset of an episode (0..4).
  virtual void SetType(int32_t Type) = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
};
