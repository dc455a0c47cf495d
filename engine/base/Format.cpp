/*
 * Builds std::string results from printf format strings, measuring the length first and formatting
 * second.
 */
#include "engine/base/Format.h"

#include <cstdio>

std::string FormatStringV(const char* fmt, va_list ap) {
  va_list ap2;
  // The sizing call consumes ap, so the copy feeds the second pass.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out;
  if (n > 0) {
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(size_t(n));
  }
  va_end(ap2);
  return out;
}

std::string FormatString(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = FormatStringV(fmt, ap);
  va_end(ap);
  return out;
}
