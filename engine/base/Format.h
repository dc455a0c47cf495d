// printf-style formatting into a std::string (the engine's log lines and
// messages are built with C format strings).
#pragma once

#include <cstdarg>
#include <string>

std::string FormatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* fmt, va_list ap);
