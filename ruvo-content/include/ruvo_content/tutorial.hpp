// The character references left in a tutorial's text once its markup is gone.
#pragma once

#include <string>
#include <string_view>

namespace ruvo_content::tutorial {

// The text with each known reference ("&uuml;", "&#65;", "&#x41;") replaced by
// its character and zero-width spaces dropped; everything else is copied.
std::string decode_html_entities(std::string_view text);

}  // namespace ruvo_content::tutorial
