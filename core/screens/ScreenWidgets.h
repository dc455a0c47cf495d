// Small screen objects that warn, count down, wait or show a choice: the
// warning marker with its ring of segments, the attention bracket, the
// danger banners, the mothership marker, the countdown of the last ten
// seconds, the "connecting..." indicator, the "loading..." screen and the
// episode chooser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GameObject.h"

class TCursorList;
class TSprSentence;

// The black "loading..." screen: it runs the scene load at age 5, after the
// screen and its text have been drawn.
class TLoadingScreen : public TOBJ {
 public:
  explicit TLoadingScreen(TOBJList* Owner);
  ~TLoadingScreen() override;
  void Move() override;
  void Kill() override;
  void Teardown() override;
  std::unique_ptr<TCursorList> Lines;
};
