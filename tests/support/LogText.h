// The debug logs are written for a person, as UTF-8. The tests that compare
// log lines with the components' messages hold those messages as the
// Shift-JIS bytes the components use; LogAsShiftJis turns a log's UTF-8 text
// back into those bytes, so that a line compares equal exactly when the log
// holds the UTF-8 form of the message.
#pragma once

#include <iconv.h>

#include <cerrno>

#include <string>
#include <string_view>
#include <vector>

namespace vltest {

inline std::string LogAsShiftJis(std::string_view Utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == iconv_t(-1)) return std::string(Utf8);
  std::string out;
  std::vector<char> buffer(Utf8.size() + 16);
  char* in = const_cast<char*>(Utf8.data());
  size_t inLeft = Utf8.size();
  while (inLeft > 0) {
    char* o = buffer.data();
    size_t oLeft = buffer.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer.data(), size_t(o - buffer.data()));
    if (r != size_t(-1)) break;
    // Not UTF-8 of a Shift-JIS text: kept as it is, so the comparison fails.
    if (inLeft > 0 && errno != E2BIG) {
      out += *in++;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace vltest
