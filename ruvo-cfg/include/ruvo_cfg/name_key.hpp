// Name keys: the form under which a file name is looked up, so that a name
// written in any letter case or Unicode composition finds the file on disk.
#pragma once

#include <string>
#include <string_view>

namespace ruvo_cfg {

// ASCII names: letters A-Z lower-cased. Other names: invalid UTF-8 replaced
// by U+FFFD, brought to normalisation form C, then lower-cased by the full
// Unicode rules.
std::string name_key(std::string_view name);

}  // namespace ruvo_cfg
