// Message templates: English sentences with holes ("{name}" or "{}") that the
// launcher fills at run time. A finished text no longer equals its translation
// key, so this recognises the template a text was made from, takes the values
// back out and puts them into the translated template.
//
// `template` is a keyword, so the namespace is `tmpl`.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ruvo_cfg::tmpl {

// Fixed text, or a hole with its name (empty for "{}").
struct Piece {
  enum class Kind : unsigned char { Text, Hole };
  Kind kind = Kind::Text;
  std::string text;  // the fixed text, or the hole's name

  static Piece fixed(std::string t) { return Piece{Kind::Text, std::move(t)}; }
  static Piece hole(std::string name) { return Piece{Kind::Hole, std::move(name)}; }
  [[nodiscard]] bool is_text() const { return kind == Kind::Text; }
  bool operator==(const Piece&) const = default;
};

using Pieces = std::vector<Piece>;
using Template = std::pair<std::string, Pieces>;  // English text, its pieces

// The pieces of a template text; none when it is not well formed (a "{" without
// a closing "}" or with another "{" inside). A format after ":" is dropped.
std::optional<Pieces> pieces(std::string_view text);

// The first two characters (code points) of the text; none when it has fewer.
std::optional<std::string_view> head2(std::string_view text);

// Whether the whole text was made from the pieces; on success `out` holds one
// captured part per hole, in hole order (views into `text`).
bool captures(const Pieces& pieces, std::string_view text, std::vector<std::string_view>& out);

// The translated template filled with the values captured for the English
// pieces; none when the translation is malformed or names an unknown hole.
std::optional<std::string> fill(const Pieces& english, std::span<const std::string> values,
                                 std::string_view translated);

// The texts that qualify as templates, most fixed text first (stable).
std::vector<Template> templates(std::span<const std::string> texts);

// The translation of an exact English text, or null.
using Lookup = std::function<const std::string*(std::string_view)>;

// The translated text for the first candidate that matches the whole text, or
// none (also when that candidate has no translation or cannot be filled).
std::optional<std::string> templated_among(std::span<const Template* const> candidates, std::string_view text,
                                           const Lookup& lookup);

// The templates of one table of English texts, keyed by their first two characters.
class Index {
 public:
  Index() = default;
  explicit Index(std::span<const std::string> texts);

  [[nodiscard]] std::optional<std::string> templated(std::string_view text, const Lookup& lookup) const;

  [[nodiscard]] const std::vector<Template>& entries() const { return entries_; }
  [[nodiscard]] const std::unordered_map<std::string, std::vector<std::size_t>>& by_head() const {
    return by_head_;
  }

 private:
  std::vector<Template> entries_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_head_;
};

}  // namespace ruvo_cfg::tmpl
