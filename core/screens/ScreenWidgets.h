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

// A warning marker at a screen edge: fills a ring of 25 segments while the
// stage scrolls Distance towards an event. Side 0 right, 1 bottom, 2 left,
// 3 top forces one coordinate.
class TWarningGauge2 : public TOBJ {
 public:
  TWarningGauge2(TOBJList* Owner, int32_t X, int32_t Y, int32_t Distance, int32_t Side);
  void Move() override;
  int32_t Remaining = 0, Total = 0, Segments = 0;
};

// One segment of the ring; fades with the scroll.
class TWarningGaugePart : public TOBJ {
 public:
  TWarningGaugePart(TOBJList* Owner, int32_t X, int32_t Y, bool SecondHalf);
  void Move() override;
  int32_t Level = 255;
};

// A ring that shrinks in from 20 times its size, appearing as it goes.
class TWarningGaugeCircle : public TOBJ {
 public:
  TWarningGaugeCircle(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
};

class TAttractionCursorPart;

// A blinking bracket that draws the eye to a spot for Duration steps.
class TAttractionCursor : public TOBJ {
 public:
  TAttractionCursor(TOBJList* Owner, int32_t X, int32_t Y, int32_t Width, int32_t Duration);
  void Move() override;
  // Kills the brackets it made.
  void Teardown() override;
  int32_t Width = 0, Duration = 0;
  // Its brackets (the cursor's list of parts).
  std::vector<TObjectRef<TAttractionCursorPart>> Brackets;
};

// One bracket: three slices that shrink in from 16 times their size.
class TAttractionCursorPart : public TOBJ {
 public:
  TAttractionCursorPart(TOBJList* Owner, int32_t X, int32_t Y, int32_t Width);
  void Move() override;
};

// A column of four danger banners (hidden until blinking starts).
class TDangerAlarm : public TOBJ {
 public:
  TDangerAlarm(TOBJList* Owner, int32_t X);
  void Move() override;
  void SetX(int32_t X);
  void SetBlinking(bool On);
  uint8_t Blinking = 0;
};

// A shaking marker at the edge where an enemy got past towards the
// mothership; 121 steps.
class TMotherShipDamaged : public TOBJ {
 public:
  TMotherShipDamaged(TOBJList* Owner, int32_t X, int32_t Y);
  void Move() override;
  int32_t Edge = 0;  // 0 right, 1 bottom, 2 left, 3 top
};

// The large shaking countdown of the last ten seconds (three translucent
// copies, Layer 0..2, shake out of step).
class TCountDown : public TOBJ {
 public:
  TCountDown(TOBJList* Owner, int32_t X, int32_t Y, int32_t Layer);
  void Move() override;
  int32_t Phase = 0, Layer = 0;
};

// The turning "connecting..." indicator of a ranking request.
class TConnectingGauge : public TOBJ {
 public:
  explicit TConnectingGauge(TOBJList* Owner);
  ~TConnectingGauge() override;
  void Move() override;
  // Frees the line.
  void Teardown() override;
  int32_t Level = 255;
  std::unique_ptr<TCursorList> Lines;
};

// The episode chooser of the weapon-select screen: a looping column of
// episode pictures and the titles of the chosen one.
class TStSelCursor : public TOBJ {
 public:
  explicit TStSelCursor(TOBJList* Owner);
  void Move() override;
  void Kill() override;
  void Next();
  void Previous();
  void ShowTitles(int32_t E);
  int32_t Selected = 0;
  std::array<TObjectRef<TSprSentence>, 10> Titles;
  int32_t TitleAlpha = 0;

 private:
  void Choose(int32_t Delta);
};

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
