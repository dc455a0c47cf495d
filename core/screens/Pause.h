// The pause menu: "continue", "restart" and "title" ("returen" while a
// replay plays) over the captured screen. It reacts only while the
// program's window is active.
#pragma once

#include <cstdint>
#include <memory>

#include "core/GameObject.h"
#include "core/ScreenLinks.h"
#include "core/screens/ScreenInput.h"

class TCursorList;
class TBlur;

class TPause2 : public TOBJ {
 public:
  static constexpr int32_t RowCount = 3;

  explicit TPause2(TOBJList* Owner);
  ~TPause2() override;
  void Move() override;
  // The options glide off to the right and fade; the cursor goes.
  void Teardown() override;

  // The text of a row (the last one reads "returen" during a replay).
  static const char* RowText(int Row, bool Replay);

  int32_t Row = 0;
  TObjectRef<TBlur> Blur;
  TObjectRef<TGlassCursorLink> Cursor;
  std::unique_ptr<TCursorList> Panels;
  TScreenInput Input;

 private:
  void HandleInput();
  void Continue();
};
