// Interface texts: every text for the player is written in English in the code,
// and the English text is the key of its translation. `tr` turns English into
// the player's language (also texts built from a sentence with holes), `fill`
// then puts values into named "{name}" holes, so a sentence is translated whole.
#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ruvo_launcher_lib {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// English text -> translated text.
using LanguageTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Where the tables come from: the English reference (keys, and value lines per
// language code) and the catalogs, one (ISO code, catalog text) pair each.
struct TextSource {
  std::string reference;
  std::vector<std::pair<std::string, std::string>> catalogs;
};

// The built-in reference and catalogs (the files of ruvo-launcher-core/texts,
// built in by texts.cmake).
const TextSource& builtin_texts();

// Marks an English text that reaches the player from elsewhere (the engine, a
// host) or is kept as data and translated later: the text as it is.
constexpr std::string_view english(std::string_view text) { return text; }

// The text of a quoted text ("..." with backslash escapes), or none.
std::optional<std::string> unquote(std::string_view text);

// The entries the reference itself holds for the language code.
LanguageTable table(std::string_view reference, std::string_view code);

// The reference's entries for the code, overlaid with that language's catalogs.
LanguageTable language_table(std::string_view iso);

// The English text in the player's language (the `language` of settings.cfg,
// looked up again whenever that file's modification time changes). Never fails:
// a text without translation comes back as it is.
std::string tr(std::string_view english);

// One value for a "{name}" hole.
struct Hole {
  std::string_view name;
  std::string value;

  Hole(std::string_view n, std::string_view v) : name(n), value(v) {}
  Hole(std::string_view n, const std::string& v) : name(n), value(v) {}
  Hole(std::string_view n, const char* v) : name(n), value(v) {}
  template <std::integral T>
  Hole(std::string_view n, T v) : name(n), value(fmt::format("{}", v)) {}
};

// Each "{name}" of the text replaced by its value, one hole after the other
// (a value holding a later hole gets it filled too); unnamed holes stay.
std::string fill(std::string_view text, std::initializer_list<Hole> holes);
std::string fill(std::string_view text, const std::vector<Hole>& holes);

// fill(tr(english), holes).
std::string trf(std::string_view english, std::initializer_list<Hole> holes);

// A message from the engine or a multiplayer host, translated; the free-form
// ending of the known messages is translated on its own.
std::string tr_said(std::string_view text);

// Tests only: use these tables instead of the built-in ones (none restores
// them), and forget the language seen and the table loaded.
void set_text_source_for_tests(std::optional<TextSource> source);
void reset_texts_for_tests();

}  // namespace ruvo_launcher_lib
