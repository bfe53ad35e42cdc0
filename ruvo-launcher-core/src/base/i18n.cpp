/*
 * Translates English interface texts into the player's language. tr asks player_iso for the
 * language, gets its table from loaded_for and looks for the exact text, then for a matching
 * template, and otherwise returns the English. A table is built from the reference text with the
 * language's catalog laid over it, so the catalog wins. The language and the last table built are
 * cached behind separate mutexes; loaded_for takes source_lock while holding loaded_lock, so
 * taking them in the reverse order could deadlock.
 */
#include "ruvo_launcher_lib/base/i18n.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/lang.hpp"
#include "ruvo_cfg/template.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"

namespace ruvo_launcher_lib {

namespace {

std::mutex source_lock;
std::optional<TextSource> test_source;

// The tables in use: the built-in ones are used in place, a test's are copied
// (a test may replace them while another thread reads).
std::shared_ptr<const TextSource> current_source() {
  std::lock_guard hold(source_lock);
  if (test_source) return std::make_shared<const TextSource>(*test_source);
  // The empty deleter is needed because this pointer does not own the built-in tables.
  return std::shared_ptr<const TextSource>(&builtin_texts(), [](const TextSource*) {});
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// Byte length of the character at `at` (one for a broken sequence).
std::size_t char_len(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  return at + n <= s.size() ? n : 1;
}

// "\u" and up to four characters: the character of that hexadecimal number,
// or nothing at all.
void unescape_u(std::string_view s, std::size_t& at, std::string& out) {
  std::size_t end = at;
  for (int i = 0; i < 4 && end < s.size(); ++i) end += char_len(s, end);
  std::string_view digits = s.substr(at, end - at);
  at = end;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return;
  char32_t cp = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return;
    // For "00e9" cp goes 0, 0, 14, then 14 * 16 + 9 = 233, which is é.
    cp = cp * 16 + static_cast<char32_t>(d);
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return;
  ruvo_cfg::append_utf8(out, cp);
}

// One catalog line: "english": "translation".
std::optional<std::pair<std::string, std::string>> catalog_entry(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::size_t end = std::string_view::npos;
  bool escaped = false;
  // Finds the quote that closes the English text. Toggling on each backslash pairs them up: in \"
  // the quote is escaped, in \\" the second backslash is, and the quote closes.
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      escaped = !escaped;
    } else if (line[i] == '"' && !escaped) {
      end = i;
      break;
    } else {
      escaped = false;
    }
  }
  if (end == std::string_view::npos) return std::nullopt;
  auto english = unquote(line.substr(0, end + 1));
  std::string_view rest = line.substr(end + 1);
  if (!english || !rest.starts_with(": ")) return std::nullopt;
  // unquote wants a quote at the very end, so a line with a trailing comma is no entry.
  auto translated = unquote(rest.substr(2));
  if (!translated) return std::nullopt;
  return std::pair{std::move(*english), std::move(*translated)};
}

// Everything tr needs for one language. Once published it is const and shared, so a tr call in
// progress keeps its own copy of the pointer while another thread switches languages.
struct Loaded {
  std::string iso;
  LanguageTable table;
  ruvo_cfg::tmpl::Index index;
};

// The settings file's modification time; none (a time of its own) when unreadable.
using SeenTime = std::optional<std::pair<long long, long long>>;

std::mutex seen_lock;
std::optional<std::pair<SeenTime, std::string>> seen;

std::mutex loaded_lock;
std::shared_ptr<const Loaded> loaded;

std::string player_iso() {
  SeenTime now;
  struct stat st {};
  if (::stat((data_dir() / "settings.cfg").c_str(), &st) == 0) {
    now = std::pair<long long, long long>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  }
  std::lock_guard hold(seen_lock);
  // Any change of the time counts, also to an older one. The time was taken before the settings
  // are read, so a file changed in between is read again on the next call. seen_lock is held
  // during content_language, which therefore must not lead back into tr.
  if (!seen || seen->first != now) {
    seen = std::pair(now, std::string(ruvo_cfg::lang::language_iso(content_language())));
  }
  return seen->second;
}

std::shared_ptr<const Loaded> loaded_for(const std::string& iso) {
  std::lock_guard hold(loaded_lock);
  if (!loaded || loaded->iso != iso) {
    auto fresh = std::make_shared<Loaded>();
    fresh->iso = iso;
    fresh->table = language_table(iso);
    std::vector<std::string> holed;
    for (const auto& [english, _] : fresh->table) {
      if (english.find('{') != std::string::npos) holed.push_back(english);
    }
    // The table's own order is not fixed; equal templates are tried in byte order.
    std::sort(holed.begin(), holed.end());
    fresh->index = ruvo_cfg::tmpl::Index(holed);
    loaded = std::move(fresh);
  }
  return loaded;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  std::size_t at = 0;
  // The search goes on in the original text behind each hit, so inserted text is not searched
  // again and a value containing `from` cannot loop forever.
  for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out += to;
    at = hit + from.size();
  }
  if (at == 0) return;
  out.append(text, at);
  text = std::move(out);
}

template <class Holes>
std::string fill_all(std::string_view text, const Holes& holes) {
  std::string out(text);
  // Holes are filled one after another over the growing result, so their order can matter: with a
  // = "{b}" and then b = "x", "{a}" ends as "x".
  for (const Hole& h : holes) replace_all(out, "{" + std::string(h.name) + "}", h.value);
  return out;
}

}  // namespace

std::optional<std::string> unquote(std::string_view text) {
  text = ruvo_cfg::trim(text);
  if (!text.starts_with('"')) return std::nullopt;
  text.remove_prefix(1);
  if (!text.ends_with('"')) return std::nullopt;
  text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at++];
    // A backslash with nothing after it is kept as an ordinary character, which also keeps the
    // next read inside the text.
    if (c != '\\' || at == text.size()) {
      out += c;
      continue;
    }
    const char e = text[at++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'u': unescape_u(text, at, out); break;
      default:
        out += '\\';
        out += e;
    }
  }
  return out;
}

// Reads blocks of a quoted English line ending in a colon, followed by lines indented two spaces,
// one per language. With code "de", the line "Play": sets the key and the indented line de:
// "Spielen" below it stores Play -> Spielen. A later duplicate replaces an earlier one.
LanguageTable table(std::string_view reference, std::string_view code) {
  LanguageTable out;
  std::optional<std::string> key;
  for (std::string_view line : split_lines(reference)) {
    if (line.starts_with("  ")) {
      const std::string_view rest = line.substr(2);
      const std::size_t split = rest.find(": ");
      if (split == std::string_view::npos || !key) continue;
      if (ruvo_cfg::trim(rest.substr(0, split)) != code) continue;
      if (auto text = unquote(rest.substr(split + 2))) out.insert_or_assign(*key, std::move(*text));
    } else if (line.ends_with(':')) {
      key = unquote(line.substr(0, line.size() - 1));
    } else if (const std::string_view t = ruvo_cfg::trim(line); t.empty() || t.starts_with('#')) {
      // comments and blank lines keep the current key
    } else {
      // Without this, indented lines below an unrecognised line would be stored under the previous
      // English text.
      key.reset();
    }
  }
  return out;
}

LanguageTable language_table(std::string_view iso) {
  const std::shared_ptr<const TextSource> source = current_source();
  LanguageTable out = table(source->reference, iso);
  for (const auto& [code, catalog] : source->catalogs) {
    if (code != iso) continue;
    for (std::string_view line : split_lines(catalog)) {
      if (auto entry = catalog_entry(line)) out.insert_or_assign(std::move(entry->first), std::move(entry->second));
    }
  }
  return out;
}

std::string tr(std::string_view english) {
  const std::string iso = player_iso();
  if (iso.empty()) return std::string(english);
  const std::shared_ptr<const Loaded> lang = loaded_for(iso);
  if (auto it = lang->table.find(english); it != lang->table.end()) return it->second;
  // Hands out pointers into the table; they stay valid because `lang` keeps the table alive until
  // tr returns.
  const ruvo_cfg::tmpl::Lookup lookup = [&](std::string_view key) -> const std::string* {
    auto hit = lang->table.find(key);
    return hit == lang->table.end() ? nullptr : &hit->second;
  };
  if (auto filled = lang->index.templated(english, lookup)) return std::move(*filled);
  return std::string(english);
}

std::string fill(std::string_view text, std::initializer_list<Hole> holes) { return fill_all(text, holes); }
std::string fill(std::string_view text, const std::vector<Hole>& holes) { return fill_all(text, holes); }

std::string trf(std::string_view english, std::initializer_list<Hole> holes) { return fill_all(tr(english), holes); }

std::string tr_said(std::string_view text) {
  // The engine and multiplayer hosts send these in English.
  static constexpr std::string_view kFreeEnding[] = {english("the host turned us away: {reason}"),
                                                     english("the host sent you away: {reason}"),
                                                     english("Host's mods could not be fetched: {e}")};
  for (std::string_view message : kFreeEnding) {
    // Each message in the list must end in its one hole: what precedes the brace is matched as a
    // prefix, and the rest is the hole's name. For "the host sent you away: server full", the tail
    // "server full" is translated by itself and put where {reason} stands in the translated
    // message.
    const std::size_t brace = message.rfind('{');
    const std::string_view prefix = message.substr(0, brace);
    if (!text.starts_with(prefix)) continue;
    std::string out = tr(message);
    replace_all(out, message.substr(brace), tr(text.substr(prefix.size())));
    return out;
  }
  return tr(text);
}

// Leaves a table that is already loaded in place; reset_texts_for_tests must follow for the new
// source to be used for the same language.
void set_text_source_for_tests(std::optional<TextSource> source) {
  std::lock_guard hold(source_lock);
  test_source = std::move(source);
}

void reset_texts_for_tests() {
  {
    std::lock_guard hold(seen_lock);
    seen.reset();
  }
  std::lock_guard hold(loaded_lock);
  loaded.reset();
}

}  // namespace ruvo_launcher_lib
