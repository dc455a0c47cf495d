// Sprite definitions (".spr") and motion definitions (".mot"): the part
// trees and poses of the large multi-part objects, plain-text members of
// "./Data/sprites.BIN" with one value per line.
//
// ".spr": line 0 the part count N (0..49: an object holds at most 49
// parts), line 1 not read, then 20 lines per part: Name, Parent, Left, Top,
// Right, Bottom, P1x, P1y, P2x, P2y, P3x, P3y, P4x, P4y, PivotX, PivotY,
// OffsetX, OffsetY, Angle, PriorityStep.
//
// ".mot": line 0 not read, line 1 the motion count M, then per motion the
// part count P (0..49), the motion's name and P rows of 6 lines: Name,
// Value1, Value2, Angle, Speed, Mode.
//
// Lines end with CR, LF or CR LF. A number is a decimal integer (sign
// allowed, blanks around it ignored) that fits in 32 bits. Everything is
// checked as it is read: a missing line, a line that is not such a number, a
// count out of range or a Parent that is not another part of the same
// definition (or that makes the parts carry each other in a circle) raises
// EDefinitionError naming the member and the line (counted from 1).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Define.h"

class EDefinitionError : public std::runtime_error {
 public:
  EDefinitionError(const std::string& Member, int Line, const std::string& Problem);
  const std::string& Member() const { return FMember; }
  // 1-based line of the problem (0 when it concerns the whole member).
  int Line() const { return FLine; }

 private:
  std::string FMember;
  int FLine;
};

// The member's lines (the platform's string-list split: CR, LF and CR LF end
// a line; a last line without an ending counts; an empty text has no lines).
std::vector<std::string_view> SplitDefinitionLines(std::string_view Text);

// One ".spr" member as a definition.
TSpriteDataList ParseSpriteDefinition(std::string_view Text, const std::string& Member);
// The motions of one ".mot" member, in file order.
std::vector<TMotionData> ParseMotionDefinition(std::string_view Text, const std::string& Member);

// Parts a definition may give one object.
inline constexpr int MaxDefinitionParts = 49;
