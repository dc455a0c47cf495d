#include "platform/base/Text.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace plat::text {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view Text) {
  if (IsAscii(Text)) return std::string(Text);
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == iconv_t(-1)) {
    // No converter on this system: keep what is readable.
    std::string out;
    for (unsigned char c : Text) out += c < 0x80 ? std::string(1, char(c)) : std::string(kReplacement);
    return out;
  }
  std::string out;
  std::vector<char> buffer(Text.size() * 4 + 16);
  char* in = const_cast<char*>(Text.data());
  size_t inLeft = Text.size();
  while (inLeft > 0) {
    char* o = buffer.data();
    size_t oLeft = buffer.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer.data(), size_t(o - buffer.data()));
    if (r != size_t(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or cut-off sequence: one byte becomes the replacement.
    out += kReplacement;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* o = buffer.data();
  size_t oLeft = buffer.size();
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buffer.data(), size_t(o - buffer.data()));
  iconv_close(cd);
  return out;
}

}  // namespace plat::text
