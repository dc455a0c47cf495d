// Texts that reach a person (standard error, a message box): UTF-8.
//
// The engine's messages are the game's own Shift-JIS texts, and so is any
// text quoted from the game's data files; the program's own messages are
// plain ASCII. An engine error's text is converted where it joins a message;
// the messages built here are UTF-8 throughout.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The text of an error, as UTF-8: engine errors (archive reader, sound
// component, music decoder, mesh library) are converted from Shift-JIS; the
// program's own errors are already UTF-8.
std::string ErrorText(const std::exception& e);
// A game text (Shift-JIS) as UTF-8.
std::string GameTextToUtf8(std::string_view Text);
