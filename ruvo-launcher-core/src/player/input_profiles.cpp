/*
 * Manages named control profiles: each is a folder below the inputs folder, and an index file
 * records the active one, the default and the profile of each bus. The functions ending in "_in"
 * work on a given folder; their plain namesakes find it through inputs_dir. A change holds Lock
 * from before it reads the index until the whole index is written back, since write takes no lock
 * itself. Renaming and removing move the folder first and move it back if the index cannot be
 * written. Listing reads without the lock.
 */
#include "ruvo_launcher_lib/player/input_profiles.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "player/input_files.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/own_inputs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"

namespace ruvo_launcher_lib::input_profiles {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kBadName = "a profile's name: up to 40 characters, none of / \\ : * ? \" < > |";

// One mutex for the process, whatever the inputs folder. Being local to the function, it is built
// at first use and does not depend on the order in which other statics start.
std::mutex& inputs_mutex() {
  static std::mutex m;
  return m;
}

// The code points of valid UTF-8, none for anything else.
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length; 0 marks a byte that cannot start a character. 0xC3 shifted
    // right by 5 is 6, so two bytes.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte: for C3 BC the mask is 0x1F, leaving 3, and the next
    // byte makes it (3 << 6) | 0x3C = 0xFC.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point for each length; index 0 is unused. It refuses overlong forms: C0 AF
    // would decode to 0x2F, a slash, but is below 0x80. Surrogates and values past 0x10FFFF are
    // refused as well.
    static constexpr std::array<char32_t, 5> kMin{0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

// The root locale keeps the result independent of the user's language; Turkish rules, for one,
// lower "I" differently. Stored bus keys rely on that.
std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}


// An existing profile's folder, or "no profile {}" with the name as given.
ruvo_cfg::Result<void> existing(const fs::path& inputs, std::string_view name) {
  // name_ok comes first, so that ".." or a name with a slash never becomes a path.
  if (!name_ok(name) || !files::is_folder(folder(inputs, name))) return ruvo_cfg::fail(fmt::format("no profile {}", name));
  return {};
}

ruvo_cfg::Error fs_error(const std::error_code& ec, const fs::path& p) {
  return ruvo_cfg::Error(fmt::format("{}: {}", ruvo_launcher_lib::detail::path_text(p), ec.message()));
}

// A missing or null field stays unset, but one value of a wrong type rejects the whole index
// rather than loading part of it.
std::optional<Index> parse_index(std::string_view text) {
  auto value = ruvo_cfg::json_read::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  Index index;
  for (auto [key, field] : {std::pair{"active", &index.active}, std::pair{"default", &index.default_name}}) {
    auto it = value->find(key);
    if (it == value->end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  if (auto it = value->find("buses"); it != value->end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    for (const auto& [key, name] : it->items()) {
      if (!name.is_string()) return std::nullopt;
      index.buses[key] = name.get<std::string>();
    }
  }
  return index;
}

// An unset name is written as null, which parse_index reads back as unset.
ordered_json name_or_null(const std::optional<std::string>& name) { return name ? ordered_json(*name) : ordered_json(); }

}  // namespace

Lock::Lock(const fs::path& inputs) : lock_(inputs_mutex(), inputs / ".lock") {}

// The folder is the one that holds the player's own keyboard file; none if that path cannot be
// found.
std::optional<fs::path> inputs_dir() {
  auto keyboard = ruvo_cfg::own_input(kKeyboard);
  if (!keyboard) return std::nullopt;
  return keyboard->parent_path();
}

ruvo_cfg::Result<fs::path> dir() {
  if (auto d = inputs_dir()) return *d;
  return ruvo_cfg::fail("no home folder for the controls");
}

// The "Inputs" folder of the content, when it is a different one from `inputs`.
std::optional<fs::path> rival(const fs::path& inputs) {
  auto content = ruvo_cfg::content_dir();
  if (!content) return std::nullopt;
  fs::path other = ruvo_cfg::walk::as_on_disk(*content, "Inputs");
  // Either path starting with all components of the other means that both are the same; one
  // direction alone would also accept a parent folder.
  if (ruvo_launcher_lib::detail::starts_with_components(other, inputs) && ruvo_launcher_lib::detail::starts_with_components(inputs, other)) return std::nullopt;
  return other;
}

std::optional<fs::path> rival() {
  auto d = inputs_dir();
  return d ? rival(*d) : std::nullopt;
}

// Judges the trimmed name, as folder() trims too. The limit counts code points and not bytes:
// forty times "ü" is 80 bytes and passes.
bool name_ok(std::string_view name) {
  const std::string_view t = ruvo_cfg::trim(name);
  if (t.empty() || t == "." || t == "..") return false;
  auto points = code_points(t);
  if (!points || points->size() > 40) return false;
  return std::none_of(points->begin(), points->end(), [](char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
  });
}

std::string trimmed(std::string_view name) { return std::string(ruvo_cfg::trim(name)); }

// Folds ASCII letters only: "City" and "city" clash, "Ä" and "ä" do not.
bool clash(std::string_view a, std::string_view b) { return ruvo_cfg::equals_ascii_nocase(a, b); }

// Trims but does not check the name; a name from outside has to pass name_ok first.
fs::path folder(const fs::path& inputs, std::string_view name) { return inputs / kProfilesFolder / trimmed(name); }

std::vector<std::string> names(const fs::path& inputs) {
  std::vector<std::pair<std::string, std::string>> found;  // lower-cased, as listed
  std::error_code ec;
  // A missing folder gives an empty list, and an error on the way ends the list with what was
  // found so far.
  for (fs::directory_iterator it(inputs / kProfilesFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_directory(kind)) continue;
    std::string name = ruvo_launcher_lib::detail::path_text(it->path().filename());
    // The move is only a cast here; the pair takes the name after unicode_lower has returned.
    found.emplace_back(unicode_lower(name), std::move(name));
  }
  // Names that are equal when lowered keep the order the folder gave them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

// Makes spellings of one path meet in one key: " Vehicles\City\A.bus " becomes
// "vehicles/city/a.bus".
std::string bus_key(std::string_view bus) {
  std::string key(ruvo_cfg::trim(bus));
  std::replace(key.begin(), key.end(), '\\', '/');
  return unicode_lower(key);
}

// A missing, unreadable or malformed index reads as an empty one, so callers cannot tell these
// apart.
Index read(const fs::path& inputs) {
  auto text = read_if_present(inputs / kIndexFile);
  if (!text || !*text) return {};
  return parse_index(**text).value_or(Index{});
}

ruvo_cfg::Result<void> write(const fs::path& inputs, const Index& index) {
  std::error_code ec;
  fs::create_directories(inputs, ec);
  if (ec) return ruvo_cfg::fail(fs_error(ec, inputs));
  const fs::path file = inputs / kIndexFile;
  // A regular file that does not read would be lost to the player's eyes.
  if (fs::is_regular_file(fs::symlink_status(file, ec))) {
    auto text = read_if_present(file);
    // Since read answers such a file as empty, saving would replace its contents. It is moved
    // aside instead, over any earlier broken copy; if the move fails, the save still goes on.
    if (!text || (*text && !parse_index(**text))) fs::rename(file, inputs / "profiles.json.broken", ec);
  }
  ordered_json out = ordered_json::object();
  out["active"] = name_or_null(index.active);
  out["default"] = name_or_null(index.default_name);
  out["buses"] = ordered_json::object();
  for (const auto& [key, name] : index.buses) out["buses"][key] = name;
  // Invalid UTF-8 in a name is replaced, where the default handler would throw.
  const std::string text = out.dump(2, ' ', false, ordered_json::error_handler_t::replace);
  return write_through(inputs / "profiles.json.tmp", file, text, false);
}

json list() {
  if (auto d = inputs_dir()) return list_in(*d);
  return json{{"profiles", json::array()}, {"active", nullptr}, {"default", nullptr}, {"buses", json::object()}};
}

// The profiles come from the folders and the other fields from the index, so the index may name a
// profile that is not listed.
json list_in(const fs::path& inputs) {
  const Index index = read(inputs);
  json buses = json::object();
  for (const auto& [key, name] : index.buses) buses[key] = name;
  return json{{"profiles", names(inputs)},
              {"active", index.active ? json(*index.active) : json()},
              {"default", index.default_name ? json(*index.default_name) : json()},
              {"buses", std::move(buses)}};
}

ruvo_cfg::Result<void> rename_in(const fs::path& inputs, std::string_view old_name, std::string_view new_name) {
  Lock lock(inputs);
  if (!name_ok(new_name)) return ruvo_cfg::fail(std::string(kBadName));
  const std::string to = trimmed(new_name);
  const std::string from = trimmed(old_name);
  if (auto ok = existing(inputs, old_name); !ok) return ok;
  for (const std::string& other : names(inputs)) {
    // A clash with the profile's own old name is allowed, so that "city" can become "City".
    if (clash(other, to) && !clash(other, from)) return ruvo_cfg::fail(fmt::format("there is a profile {} already", to));
  }
  std::error_code ec;
  fs::rename(folder(inputs, from), folder(inputs, to), ec);
  if (ec) return ruvo_cfg::fail(fs_error(ec, folder(inputs, from)));
  Index index = read(inputs);
  // References follow only on an exact match, case included.
  if (index.active == from) index.active = to;
  if (index.default_name == from) index.default_name = to;
  for (auto& [key, name] : index.buses) {
    if (name == from) name = to;
  }
  if (auto written = write(inputs, index); !written) {
    // The index on disk still holds the old name, so the folder goes back to it.
    fs::rename(folder(inputs, to), folder(inputs, from), ec);
    return written;
  }
  return {};
}

ruvo_cfg::Result<void> remove_in(const fs::path& inputs, std::string_view name) {
  Lock lock(inputs);
  Index index = read(inputs);
  const std::string t = trimmed(name);
  // Checked before the folder is looked for, so the active name gets this answer even if its
  // folder is gone.
  if (index.active == t) {
    return ruvo_cfg::fail("the profile in use cannot be deleted: switch to another one first");
  }
  if (!name_ok(t) || !files::is_folder(folder(inputs, t))) return ruvo_cfg::fail(fmt::format("no profile {}", t));
  // "City" goes to ".City.deleted" beside the profiles, where names() does not look. Until the
  // index is written, the removal can still be undone.
  const fs::path aside = inputs / fmt::format(".{}.deleted", t);
  std::error_code ec;
  // A leftover of an earlier removal would make the rename fail, as a folder cannot replace one
  // that is not empty.
  fs::remove_all(aside, ec);
  fs::rename(folder(inputs, t), aside, ec);
  if (ec) return ruvo_cfg::fail(fs_error(ec, folder(inputs, t)));
  if (index.default_name == t) index.default_name.reset();
  std::erase_if(index.buses, [&](const auto& entry) { return entry.second == t; });
  if (auto written = write(inputs, index); !written) {
    fs::rename(aside, folder(inputs, t), ec);
    return written;
  }
  // The profile is already gone from folder list and index, so a failure here is not reported; the
  // next removal of that name clears the rest.
  fs::remove_all(aside, ec);
  return {};
}

// No name takes the bus's assignment away; doing so for a bus without one changes nothing in the
// index.
ruvo_cfg::Result<void> assign_in(const fs::path& inputs, std::string_view bus, const std::optional<std::string>& name) {
  Lock lock(inputs);
  const std::string key = bus_key(bus);
  if (key.empty()) return ruvo_cfg::fail("no bus chosen");
  Index index = read(inputs);
  if (name) {
    if (auto ok = existing(inputs, *name); !ok) return ok;
    index.buses[key] = trimmed(*name);
  } else {
    index.buses.erase(key);
  }
  return write(inputs, index);
}

// No name clears the default. A given one must exist and is stored trimmed, the form that renaming
// and removing compare with.
ruvo_cfg::Result<void> set_default_in(const fs::path& inputs, const std::optional<std::string>& name) {
  Lock lock(inputs);
  Index index = read(inputs);
  if (name) {
    if (auto ok = existing(inputs, *name); !ok) return ok;
    index.default_name = trimmed(*name);
  } else {
    index.default_name.reset();
  }
  return write(inputs, index);
}

// Like the three below, passes on to its "_in" form, which takes the lock; without a home folder
// it fails before touching anything.
ruvo_cfg::Result<void> rename(std::string_view old_name, std::string_view new_name) {
  auto d = dir();
  if (!d) return ruvo_cfg::fail(d.error());
  return rename_in(*d, old_name, new_name);
}

ruvo_cfg::Result<void> remove(std::string_view name) {
  auto d = dir();
  if (!d) return ruvo_cfg::fail(d.error());
  return remove_in(*d, name);
}

ruvo_cfg::Result<void> assign(std::string_view bus, const std::optional<std::string>& name) {
  auto d = dir();
  if (!d) return ruvo_cfg::fail(d.error());
  return assign_in(*d, bus, name);
}

ruvo_cfg::Result<void> set_default(const std::optional<std::string>& name) {
  auto d = dir();
  if (!d) return ruvo_cfg::fail(d.error());
  return set_default_in(*d, name);
}

}  // namespace ruvo_launcher_lib::input_profiles
