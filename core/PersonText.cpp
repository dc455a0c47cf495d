/*
 * Turns texts meant for people into UTF-8: errors of the four engine types are converted from
 * Shift-JIS, and any other exception's text passes through unchanged.
 */
#include "core/PersonText.h"

#include "engine/audio/OggDataLib.h"
#include "engine/audio/Sound.h"
#include "engine/base/ZRArc.h"
#include "engine/graphics/QMlib9.h"
#include "platform/base/Text.h"

std::string ErrorText(const std::exception& e) {
  if (dynamic_cast<const EZRAError*>(&e) || dynamic_cast<const EVocrin*>(&e) || dynamic_cast<const EOggError*>(&e) ||
      dynamic_cast<const EQMError*>(&e))
    return plat::text::ShiftJisToUtf8(e.what());
  return e.what();
}

std::string GameTextToUtf8(std::string_view Text) { return plat::text::ShiftJisToUtf8(Text); }
