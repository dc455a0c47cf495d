// Text for a person to read. The game's own texts (engine messages, the
// colour-depth message, text in its data files) are Shift-JIS bytes (code
// page 932); a Linux terminal, a message box or a log viewer expects UTF-8.
// Wherever such a text leaves the program for a person, it goes through
// ShiftJisToUtf8. Files whose bytes the game defines keep their bytes.
#pragma once

#include <string>
#include <string_view>

namespace plat::text {

// The UTF-8 form of a Shift-JIS (code page 932) text. ASCII stays as it is;
// a byte that does not start a valid character becomes U+FFFD, and the
// conversion goes on after it.
std::string ShiftJisToUtf8(std::string_view Text);

}  // namespace plat::text
