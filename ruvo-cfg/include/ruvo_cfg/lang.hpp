// The game's language codes: any spelling of a language (game code, ISO code or
// name, in any letter case) to the game's three-letter code, and that to the ISO
// code of the launcher's interface texts.
#pragma once

#include <string_view>

namespace ruvo_cfg::lang {

// "ENG" for every text that names no known language, the empty text included.
std::string_view language_code(std::string_view text);

// The interface texts' ISO code of the text's language; empty for English, which
// needs no translation, and so also for a text that names no known language.
std::string_view language_iso(std::string_view text);

}  // namespace ruvo_cfg::lang
