// The keyword look-up's answers that keyword lines need, and the game's list as
// it is, for tests that hold the look-up to a plain search of it. Internal to ruvo_cfg.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ruvo_cfg/reader.hpp"

namespace ruvo_cfg::detail {

// The name of a keyword line (as keyword_with finds it) and whether it holds an
// ASCII capital, which the same pass over its bytes tells.
struct KeywordName {
  std::string_view name;
  bool has_capital;
};
std::optional<KeywordName> keyword_name(std::string_view line, KeywordMode mode);

// Every name the game knows, in its own spelling.
std::span<const std::string_view> game_keyword_spellings();

}  // namespace ruvo_cfg::detail
