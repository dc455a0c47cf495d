// Menu lines and cursor lists: the text panels of every screen.
//
// A menu line (TMojiAndGlassCursor) is a translucent "glass" bar of three
// slices, decoration parts chosen by its kind, and text sentences hung under
// the bar. It glides to a target with an easing divisor and fades to a
// target alpha, each after a delay, and kills itself on reaching its kill
// point. A cursor list (TCursorList) is a screen's list of lines: lines
// slide in one after another and all leave at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameObject.h"

class TSprSentence;

class TMojiAndGlassCursor : public TOBJ {
 public:
  // Kind 0..8 (the bar is shown only for kind 1; other kinds count as 0).
  TMojiAndGlassCursor(TOBJList* Owner, int32_t X, int32_t Y, int32_t Width, int32_t Kind);
  void Move() override;
  // Kills the sentences.
  void Teardown() override;

  // Text at (X + OffsetX, Y) in font kind FontKind (see TSprSentence),
  // hung under the bar. Returns the sentence.
  TSprSentence* AddText(std::string_view Text, int32_t OffsetX, int32_t Spacing, uint8_t R, uint8_t G, uint8_t B,
                        int32_t FontKind);
  // Text whose last glyph ends at RightX, counted with the small font's
  // 16-px advance whatever the font kind.
  TSprSentence* AddTextRight(std::string_view Text, int32_t RightX, int32_t Spacing, uint8_t R, uint8_t G, uint8_t B,
                             int32_t FontKind);
  // N with its suffix st, nd, rd or th in the gothic font.
  TSprSentence* AddOrdinal(int32_t N);
  // A marker part at (X + OffsetX, Y + 3); nothing when the parts are full.
  void AddMarker(int32_t OffsetX);
  void SetAlpha(int32_t A);
  void SetTextRGB(uint8_t R, uint8_t G, uint8_t B);
  // Divisors below 1 count as 1 (the line arrives at once).
  void SetGlideDivisors(int32_t DivX, int32_t DivY);
  void GlideTo(int32_t X, int32_t Y, int32_t Delay);
  // Steps of 0 or less count as one step.
  void FadeTo(int32_t Target, int32_t Steps, int32_t Delay);
  void SetKillPoint(int32_t X, int32_t Y);
  // Fades to 0 over Steps where the line stands and kills it once it is
  // transparent.
  void FadeOutInPlace(int32_t Steps);
  // The sentences still allocated.
  std::vector<TSprSentence*> LiveSentences() const;

  std::vector<TObjectRef<TSprSentence>> Sentences;
  int32_t Kind = 0;
  int32_t StepX = 0, StepY = 0;
  int32_t CurX = 0, CurY = 0;
  int32_t TargetX = 0, TargetY = 0;
  int32_t DivX = 3, DivY = 3;
  int32_t GlideDelay = 0;
  int32_t Alpha = 255;
  int32_t TargetAlpha = 255;
  int32_t AlphaStep = 0;
  int32_t FadeDelay = 0;
  int32_t KillX = 0, KillY = 0;
  bool KillWhenFaded = false;
  int32_t BaseParts = 0;
  int32_t GlideTimer = 0, FadeTimer = 0;
};

// The suffix letter of an ordinal: "s", "n", "r" or "t" by N mod 100.
char OrdinalSuffix(int32_t N);

class TCursorList {
 public:
  explicit TCursorList(TOBJList* World);
  // Kills every line still in the list.
  ~TCursorList();
  TCursorList(const TCursorList&) = delete;
  TCursorList& operator=(const TCursorList&) = delete;

  void SetEntryOffset(int32_t X, int32_t Y);
  // A line at (X, Y) + the entry offset holding Text; with Delay >= 0 it
  // glides to (X, Y) and fades in, 5 x Delay and 7 x Delay steps late.
  // Align: 0 one advance in, 1 centred on x = 320, 2 right side, other 0.
  TMojiAndGlassCursor* AddLine(std::string_view Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Width,
                               int32_t Delay, int32_t FontKind, int32_t BarKind, int32_t Align);
  // Sends every line (DX, DY) away, fading out, to die on arrival; the list
  // is emptied.
  void LeaveAll(int32_t DX, int32_t DY);
  // Every line fades out where it stands (FadeOutInPlace); the list is
  // emptied.
  void FadeOutAll(int32_t Steps);
  int Count() const { return int(Items.size()); }
  // The line at Index while it is allocated, else null.
  TMojiAndGlassCursor* Line(int Index) const;

  TOBJList* World = nullptr;
  int32_t OffsetX = 0, OffsetY = 0;
  std::vector<TObjectRef<TMojiAndGlassCursor>> Items;
};
