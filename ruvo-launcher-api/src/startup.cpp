/*
 * Gathers what the launcher page needs at start into one JSON record, and answers the later polls
 * and the saving of the chosen folders. The helpers read small files and paths and turn absence
 * into null, an empty list or an empty object, so one missing piece does not stop the start.
 * Saving the configuration reads it back afterwards, so the page is told what is really in force.
 * Language tables are built on first use and shared through a locked cache.
 */
#include "ruvo_launcher_api/startup.hpp"

#include <array>
#include <map>
#include <mutex>
#include <string>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/lang.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/games.hpp"
#include "ruvo_launcher_api/background.hpp"
#include "ruvo_launcher_api/updates.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace lib = ruvo_launcher_lib;

// The views point at string literals, which live as long as the program, so copying a Language is
// cheap and leaves nothing dangling.
struct Language {
  std::string_view code, name, iso;
};

// The size must match the rows: a row too many does not compile, while a row too few leaves an
// entry with empty texts that languages() would send to the page.
constexpr std::array<Language, 30> kLanguages = {{
    {"ENG", "English", "en"},
    {"DEU", "Deutsch", "de"},
    {"FRA", "Fran\u00e7ais", "fr"},
    {"RUS", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439", "ru"},
    {"SRP", "Srpski (latinica)", "sr"},
    {"UKR", "\u0423\u043a\u0440\u0430\u0457\u043d\u0441\u044c\u043a\u0430", "uk"},
    {"BEL", "\u0411\u0435\u043b\u0430\u0440\u0443\u0441\u043a\u0430\u044f", "be"},
    {"KAZ", "\u049a\u0430\u0437\u0430\u049b\u0448\u0430", "kk"},
    {"POL", "Polski", "pl"},
    {"CZE", "\u010ce\u0161tina", "cs"},
    {"HUN", "Magyar", "hu"},
    {"ESP", "Espa\u00f1ol", "es"},
    {"CAT", "Catal\u00e0", "ca"},
    {"PTB", "Portugu\u00eas (Brasil)", "pt"},
    {"PTP", "Portugu\u00eas (Portugal)", "pt-pt"},
    {"ITA", "Italiano", "it"},
    {"NLD", "Nederlands", "nl"},
    {"SWE", "Svenska", "sv"},
    {"TUR", "T\u00fcrk\u00e7e", "tr"},
    {"JPN", "\u65e5\u672c\u8a9e", "ja"},
    {"ZHT", "\u7e41\u9ad4\u4e2d\u6587", "zh-tw"},
    {"KOR", "\ud55c\uad6d\uc5b4", "ko"},
    {"THA", "\u0e44\u0e17\u0e22", "th"},
    {"VIE", "Ti\u1ebfng Vi\u1ec7t", "vi"},
    {"IND", "Bahasa Indonesia", "id"},
    {"MSA", "Bahasa Melayu", "ms"},
    {"TGL", "Filipino", "tl"},
    {"CHS", "\u4e2d\u6587 (\u7b80\u4f53)", "zh"},
    {"HIN", "\u0939\u093f\u0928\u094d\u0926\u0940", "hi"},
    {"KAT", "\u10e5\u10d0\u10e0\u10d7\u10e3\u10da\u10d8", "ka"},
}};

json languages() {
  json out = json::array();
  for (const Language& l : kLanguages) out.push_back({{"code", l.code}, {"name", l.name}, {"iso", l.iso}});
  return out;
}

json config_record(const lib::Config& config) {
  return {{"root", config.root}, {"game", config.game}, {"profile", config.profile}};
}

// A missing file and one that cannot be read give the same empty answer, so callers have a single
// fallback to handle.
std::optional<std::string> read_text(const fs::path& path) {
  auto text = lib::read_if_present(path);
  if (!text || !*text) return std::nullopt;
  return std::move(**text);
}

// A missing file or text that does not parse gives an empty object. Valid JSON of another kind
// passes through unchanged.
json duty_choice() {
  const auto text = read_text(lib::data_dir() / "launcher-duty.json");
  if (!text) return json::object();
  return ruvo_cfg::json_read::parse(*text).value_or(json::object());
}

// Lowers by Unicode rules with the root locale, so the result does not depend on the user's
// system: "I" becomes "i" even on a Turkish one. Bytes that are not UTF-8 come out as replacement
// characters, and the text may change its length in bytes.
std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// One entry per line that holds anything but white space, in the file's
// order, duplicates kept; the same form the page stores them in.
json favourites() {
  json out = json::array();
  const auto text = read_text(lib::data_dir() / "favourite-buses.txt");
  if (!text) return out;
  std::string_view rest = *text;
  // Cuts off one line per turn. "Buses\A.bus", a blank line and "X" give ["buses/a.bus", "x"]; a
  // last line without a line feed still counts, because substr with npos takes all that is left.
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string line(ruvo_cfg::trim(rest.substr(0, lf)));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (line.empty()) continue;
    for (char& c : line) {
      if (c == '\\') c = '/';
    }
    out.push_back(lossy_utf8(lower(line)));
  }
  return out;
}

// Local date plus minutes since midnight: 14:05 gives 14 * 60 + 5 = 845. Null when the local time
// cannot be had.
json now_record() {
  const auto now = lib::local_now();
  if (!now) return nullptr;
  return {{"date", fmt::format("{:04}-{:02}-{:02}", now->year, now->month, now->day)},
          {"minutes", now->hour * 60 + now->minute}};
}

template <class T>
json text_or_null(const std::optional<T>& path) {
  return path ? json(path_text(*path)) : json(nullptr);
}

// One of the two is null: either the folder was found or there is a reason why not.
struct RootAnswer {
  json root = nullptr;
  json error = nullptr;
};

RootAnswer game_folder() {
  auto folder = lib::root();
  if (folder) return {path_text(*folder), nullptr};
  return {nullptr, err(folder.error())};
}

// The same path, byte for byte or component by component.
bool same_path(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const fs::path pa(a), pb(b);
  auto ia = pa.begin(), ib = pb.begin();
  // Drops the empty component a trailing slash leaves and any "." before the next names are
  // compared.
  const auto skip = [](fs::path::iterator& it, const fs::path& p) {
    while (it != p.end() && (it->empty() || *it == ".")) ++it;
  };
  for (;;) {
    skip(ia, pa);
    skip(ib, pb);
    // Equal just when both paths run out together; otherwise one is merely the start of the other.
    if (ia == pa.end() || ib == pb.end()) return ia == pa.end() && ib == pb.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

}  // namespace

json bootstrap(Platform& host) {
  // Comes ahead of the reads below, so they see the state it leaves.
  versions::settle();
  const lib::Config config = lib::load_config();
  auto read = lib::get_settings();
  // A failed read falls back to the defaults, the same value settings_defaults() answers, so the
  // page still gets settings to show.
  json settings = read ? std::move(*read) : lib::settings_from_text_on(std::nullopt, false);
  // Stays in force when the settings hold no "language" or one that is not a string. It is taken
  // out before the settings are moved into the record.
  std::string language = "ENG";
  if (settings.is_object()) {
    const auto it = settings.find("language");
    if (it != settings.end() && it->is_string()) language = it->get<std::string>();
  }
  RootAnswer root = game_folder();
  json choice = duty_choice();
  json favourite_list = favourites();
  const auto crash = host.previous_run_crash();

  json record = json::object();
  record["crash"] = crash ? crash_json(crash->what, crash->tail) : json(nullptr);
  record["version"] = kVersion;
  record["platform"] = kPlatform;
  record["config"] = config_record(config);
  record["root"] = std::move(root.root);
  record["root_error"] = std::move(root.error);
  record["game"] = text_or_null(lib::game_binary());
  record["content_dir"] = text_or_null(lib::content_dir());
  record["data_dir"] = path_text(lib::data_dir());
  record["settings"] = std::move(settings);
  record["language"] = ruvo_cfg::lang::language_iso(language);
  record["languages"] = languages();
  record["choice"] = std::move(choice);
  record["favourites"] = std::move(favourite_list);
  const auto selftest = host.selftest();
  record["selftest"] = selftest ? json(*selftest) : json(nullptr);
  record["versions"] = true;
  std::optional<std::string> updated;
  // With SWAPPED set the update notice is not asked for, and "updated" stays null.
  if (!versions::SWAPPED.load()) updated = updates::just_updated();
  record["updated"] = updated ? json(*updated) : json(nullptr);
  record["now"] = now_record();
  return record;
}

// The cleanup runs before the state is read, so the answer can already reflect it.
Answer<json> poll() {
  background::automatic_cleanup();
  auto record = background::poll();
  if (!record) return tl::unexpected(err(record.error()));
  return std::move(*record);
}

Answer<json> config_save(std::string_view root_arg, std::string_view game_arg) {
  const std::string root(ruvo_cfg::trim(root_arg));
  const std::string game(ruvo_cfg::trim(game_arg));
  if (!root.empty()) {
    const std::vector<std::string> missing = ruvo_cfg::missing_original_essentials(fs::path(root));
    // A refusal is a normal answer with saved false and the missing names, not an error, and
    // nothing has been written yet. An empty root skips this check.
    if (!missing.empty()) return json{{"saved", false}, {"chosen", root}, {"missing", missing}};
  }
  // Loaded and then changed, so fields not given here, such as the profile, keep their values.
  lib::Config config = lib::load_config();
  config.root = root;
  config.game = game;
  if (auto saved = lib::save_config(config); !saved) return tl::unexpected(err(saved.error()));
  // Has to follow the save and precede the lookups below, which would otherwise risk answering
  // from the old folders.
  ruvo_cfg::content_changed();

  const lib::Config stored = lib::load_config();
  // Loading may yield another root than the one just saved; the page is told which. A mere
  // difference in spelling, such as a trailing slash, does not count.
  const bool other = !root.empty() && !same_path(stored.root, root);
  RootAnswer folder = game_folder();
  return json{{"saved", true},
              {"config", config_record(stored)},
              {"root", std::move(folder.root)},
              {"root_error", std::move(folder.error)},
              {"game", text_or_null(lib::game_binary())},
              {"used_other", other ? json(stored.root) : json(nullptr)}};
}

json settings_defaults() { return lib::settings_from_text_on(std::nullopt, false); }

namespace i18n {

namespace {
// The shared pointers let a caller keep its table after the map is cleared. std::less<> allows a
// lookup by string_view without building a string first.
struct Cache {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const lib::LanguageTable>, std::less<>> tables;
};
Cache& cache() {
  static Cache c;
  return c;
}
}  // namespace

// The lock is held while a table is built, so two threads asking for the same code build it once.
// Building must therefore not call back into this function, which would lock the mutex twice.
std::shared_ptr<const lib::LanguageTable> table(std::string_view code) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  const auto it = c.tables.find(code);
  if (it != c.tables.end()) return it->second;
  auto built = std::make_shared<const lib::LanguageTable>(lib::language_table(code));
  c.tables.emplace(std::string(code), built);
  return built;
}

void reset_for_tests() {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.tables.clear();
}

}  // namespace i18n

}  // namespace ruvo_launcher_api
