// The registry file and the operations that change it: recording an install,
// attaching shared files, importing install notes.
#include "ruvo_launcher_lib/install/mods.hpp"

#include <sys/stat.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/strict_json.hpp"
#include "install/mods_detail.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/process.hpp"
#include "ruvo_launcher_lib/install/own_files.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::mods {

namespace {

using ruvo_cfg::equals_ascii_nocase;
using JsonNode = ruvo_launcher_lib::detail::JsonNode;

// One mutex for the whole process, whatever the content folder; each RegistryLock is built on it
// together with the lock file of its own folder.
std::mutex REGISTRY;

// A repeated key anywhere makes the file unreadable: a save must not drop the
// half of it that the reader passed over.
bool has_repeated_key(const JsonNode& node) {
  if (node.kind == JsonNode::Kind::Object) {
    // Sorting brings equal keys side by side, where adjacent_find sees them. The comparison is
    // exact, so "id" and "ID" are two keys.
    std::vector<std::string_view> keys(node.keys.begin(), node.keys.end());
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return true;
  }
  // Items are an object's values as well as an array's elements, so a key repeated inside one
  // record, three levels down, is found too.
  return std::any_of(node.items.begin(), node.items.end(), [](const JsonNode& n) { return has_repeated_key(n); });
}

// keys and items run side by side: items[i] is the value of keys[i]. The first match is answered,
// which is the only one once has_repeated_key has passed the file.
const JsonNode* member_of(const JsonNode& object, std::string_view key) {
  for (std::size_t i = 0; i < object.keys.size(); ++i) {
    if (object.keys[i] == key) return &object.items[i];
  }
  return nullptr;
}

// Takes null as well, so that what member_of answers for a missing key can be passed straight in.
bool is_text(const JsonNode* n) { return n && n->kind == JsonNode::Kind::Scalar && n->scalar.is_string(); }

// One record; none when a required key is missing or of the wrong type.
std::optional<Mod> read_mod(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Object) return std::nullopt;
  const JsonNode* id = member_of(node, "id");
  const JsonNode* name = member_of(node, "name");
  const JsonNode* paths = member_of(node, "paths");
  const JsonNode* enabled = member_of(node, "enabled");
  const JsonNode* installed = member_of(node, "installed");
  // installed is left out of this test because a record may lack it; the time then stays at the
  // default of Mod.
  if (!is_text(id) || !is_text(name) || !paths || paths->kind != JsonNode::Kind::Array || !enabled ||
      enabled->kind != JsonNode::Kind::Scalar || !enabled->scalar.is_boolean()) {
    return std::nullopt;
  }
  Mod mod;
  mod.id = id->scalar.get<std::string>();
  mod.name = name->scalar.get<std::string>();
  mod.enabled = enabled->scalar.get<bool>();
  for (const JsonNode& p : paths->items) {
    // A path that is not text refuses the whole record, and with it the whole file: passing over
    // it would lose the path at the next save.
    if (!is_text(&p)) return std::nullopt;
    mod.paths.push_back(p.scalar.get<std::string>());
  }
  if (installed) {
    // Refuses -1 and 1.5, and also a number too large for 64 bits, which the JSON library reads as
    // a floating-point value.
    if (installed->kind != JsonNode::Kind::Scalar || !installed->scalar.is_number_unsigned()) return std::nullopt;
    mod.installed = installed->scalar.get<std::uint64_t>();
  }
  return mod;
}

// All or nothing: one bad record fails the whole text, so that load_locked sets the file aside
// instead of going on with part of the list. The error text becomes the reason in the log.
ruvo_cfg::Result<Registry> parse_registry(std::string_view text) {
  const auto root = ruvo_launcher_lib::detail::parse_keeping_members(text);
  if (!root) return ruvo_cfg::fail("not JSON");
  if (root->kind != JsonNode::Kind::Object) return ruvo_cfg::fail("not a JSON object");
  // Must come before the first member_of, which would silently take the first of two equal keys.
  if (has_repeated_key(*root)) return ruvo_cfg::fail("a key is given twice");
  const JsonNode* mods = member_of(*root, "mods");
  if (!mods || mods->kind != JsonNode::Kind::Array) return ruvo_cfg::fail("no list of mods");
  Registry out;
  for (std::size_t i = 0; i < mods->items.size(); ++i) {
    auto mod = read_mod(mods->items[i]);
    // The index counts from 0, so mods[2] in the log is the third record.
    if (!mod) return ruvo_cfg::fail(fmt::format("mods[{}] is not a mod record", i));
    out.mods.push_back(std::move(*mod));
  }
  return out;
}

// Looks at the name itself, so a link that leads nowhere counts as taken; the rename in keep_aside
// would replace it.
bool exists_at(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Moves a registry that does not read out of the way, under a name no earlier
// one has, so that the next save cannot overwrite what the player had.
ruvo_cfg::Result<void> keep_aside(const fs::path& file, const std::string& reason) {
  const std::string base = fmt::format(".mods.json.unreadable-{}", install::now_secs());
  fs::path aside = file.parent_path() / base;
  // Two unreadable files within one second get different names: the first ends in the time, the
  // next in the time and -2, then -3.
  for (int n = 2; exists_at(aside); ++n) aside = file.parent_path() / fmt::format("{}-{}", base, n);
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) {
    log_line(fmt::format("mods: {} cannot be read ({}) and could not be kept aside: {}",
                         ruvo_launcher_lib::detail::path_text(file), reason, ec.message()));
    // An error here, not just a log line, is what stops record and attach before they save over
    // the file that is still in place.
    return ruvo_cfg::fail(fmt::format("{} cannot be read and could not be kept aside: {}",
                                      ruvo_launcher_lib::detail::path_text(file), ec.message()));
  }
  log_line(fmt::format("mods: {} cannot be read ({}) - kept aside as {}; the list is rebuilt from the install notes "
                       "and the disk",
                       ruvo_launcher_lib::detail::path_text(file), reason,
                       ruvo_launcher_lib::detail::path_text(aside.filename())));
  return {};
}

// Maps/Town and maps/town count as one path. Only ASCII letters are folded; others must match
// exactly.
bool holds_path(const Mod& mod, std::string_view path) {
  return std::any_of(mod.paths.begin(), mod.paths.end(), [&](const std::string& p) { return equals_ascii_nocase(p, path); });
}

void log_unsaved(std::string_view what, const ruvo_cfg::Error& error) {
  log_line(fmt::format("mods: the note of {} was not written: {}", what, ruvo_cfg::err(error)));
}

// A Unicode letter or digit in the broad sense (alphabetic, or any number).
bool alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  // Catches numbers that are not alphabetic, such as the digit 5 or the superscript two.
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Turns a name into text that can be one folder name: "Bus: A/B" becomes "Bus_ A_B". Spaces and
// dots at the ends are left for new_id to trim.
std::string slug(std::string_view name) {
  std::string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  // U8_NEXT counts in 32-bit signed offsets, so a longer name is cut to what they can reach.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past one whole character and sets c below zero for bytes that are not UTF-8, which
    // then become an underscore.
    U8_NEXT(bytes, i, length, c);
    static constexpr std::string_view kKept = " -_.()";
    // The test against 0x80 must come before the cast: U+2028 cut down to one byte would be 0x28,
    // the opening bracket, and would be kept.
    if (c >= 0 && (alphanumeric(c) || (c < 0x80 && kKept.find(static_cast<char>(c)) != std::string_view::npos))) {
      // The character's own bytes are copied, from start up to where U8_NEXT left i.
      out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      out += '_';
    }
  }
  return out;
}

}  // namespace

namespace detail {

// The lock has a file of its own, because the registry file is renamed away by keep_aside and
// replaced by save.
RegistryLock::RegistryLock(const fs::path& content) : lock_(REGISTRY, content / "Mods" / ".mods.json.lock") {}

// The caller holds the RegistryLock, and keeps it until its save when it means to change the list.
// A missing file gives an empty registry; an unreadable one is set aside first and then gives an
// empty registry too. An error comes back only when setting it aside failed, and then nothing may
// be saved.
ruvo_cfg::Result<Registry> load_locked(const fs::path& content) {
  const fs::path file = registry_file(content);
  auto text = read_if_present(file);
  if (text && !*text) return Registry{};
  std::string reason;
  if (text) {
    auto parsed = parse_registry(**text);
    if (parsed) return std::move(*parsed);
    reason = ruvo_cfg::err(parsed.error());
  } else {
    reason = ruvo_cfg::err(text.error());
  }
  if (auto kept = keep_aside(file, reason); !kept) return ruvo_cfg::fail(kept.error());
  return Registry{};
}

// Reads one path per line and keeps those that are plain content-relative paths and still lead to
// something on disk.
std::vector<std::string> note_paths(const fs::path& content, const fs::path& note) {
  std::vector<std::string> out;
  auto text = read_if_present(note);
  if (!text || !*text) return out;
  std::string_view rest = **text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = ruvo_cfg::trim(rest.substr(0, lf));
    // The last line may lack its line feed; the rest is then used up whole, which ends the loop.
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (line.empty() || !install::check_installed_rel(line)) continue;
    struct stat st {};
    // stat follows links, unlike exists_at, so a link whose target is gone does not count as
    // installed.
    if (::stat((content / std::string(line)).c_str(), &st) == 0) out.emplace_back(line);
  }
  return out;
}

// Citybus.ZIP is an item of citybus, while citybus.zip.7z is one of citybus.zip alone: a single
// ending is taken off. An item that is nothing but an ending has no name and matches just itself.
bool item_of(std::string_view item, std::string_view name) {
  if (equals_ascii_nocase(item, name)) return true;
  for (std::string_view ext : {".zip", ".7z", ".rar"}) {
    if (item.size() > ext.size() && equals_ascii_nocase(item.substr(item.size() - ext.size()), ext)) {
      return equals_ascii_nocase(item.substr(0, item.size() - ext.size()), name);
    }
  }
  return false;
}

std::vector<std::string> inbox_leftovers(const fs::path& content, std::string_view name, const std::vector<Mod>& others) {
  // Another record of exactly the item's name is its owner (an archive used
  // in place is recorded under its file name).
  const auto theirs = [&](std::string_view item) {
    // With the records Citybus and Citybus.zip, removing Citybus must leave the item Citybus.zip
    // to the other one, though item_of accepts it. An item named exactly like the mod being
    // removed is not given to another record.
    return !equals_ascii_nocase(item, name) && std::any_of(others.begin(), others.end(), [&](const Mod& m) {
      return equals_ascii_nocase(m.name, item);
    });
  };
  std::vector<std::string> out;
  // An inbox copy carries the item's name as it is, a note the same name with .txt added. The
  // empty ending lets every inbox file through.
  for (const auto& [folder, ending] : {std::pair<std::string_view, std::string_view>{"Mods/installed", ""},
                                       std::pair<std::string_view, std::string_view>{"Mods/.installed-records", ".txt"}}) {
    std::error_code ec;
    // A missing folder sets ec, which ends the loop before the first entry and leaves the other
    // folder to be searched.
    for (fs::directory_iterator it(content / std::string(folder), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().native();
      if (!file.ends_with(ending)) continue;
      // Names that are not UTF-8 are compared as the page sees them; the
      // file is deleted under its own bytes.
      const std::string item = ruvo_launcher_lib::detail::path_text(file.substr(0, file.size() - ending.size()));
      // A note "...txt" names the item "..", which is no inbox copy.
      if (plain_component(item) && item_of(item, name) && !theirs(item)) out.push_back(fmt::format("{}/{}", folder, file));
    }
  }
  return out;
}

// Adds a record for each note that no record answers for, and tells whether it added one, so that
// the caller can skip a needless save. The caller holds the RegistryLock.
bool import_notes(const fs::path& content, Registry& registry) {
  bool added = false;
  std::error_code ec;
  for (fs::directory_iterator it(content / "Mods" / ".installed-records", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = ruvo_launcher_lib::detail::path_text(it->path().filename());
    if (!file.ends_with(".txt")) continue;
    const std::string note = file.substr(0, file.size() - 4);
    // A note Citybus.zip.txt is known when a mod Citybus is recorded. Records added earlier in
    // this loop count as well.
    const bool known = std::any_of(registry.mods.begin(), registry.mods.end(), [&](const Mod& m) { return item_of(note, m.name); });
    if (known) continue;
    std::vector<std::string> paths = note_paths(content, it->path());
    // A note of nothing but the launcher's own files would become a record
    // that every listing drops again.
    if (std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return own_files::launcher_own(content, p); })) {
      // all_of is also true of an empty list, so a note whose files are all gone ends here too.
      continue;
    }
    Mod mod;
    mod.id = new_id(registry.mods, note);
    mod.name = note;
    mod.paths = std::move(paths);
    mod.noted = true;
    registry.mods.push_back(std::move(mod));
    added = true;
  }
  return added;
}

// Tells whether a name stays one component when joined to a folder. A zero byte is refused because
// system calls would end the path there.
bool plain_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace detail

std::string_view kind_word(Kind kind) {
  switch (kind) {
    case Kind::Bus: return "bus";
    case Kind::Map: return "map";
    case Kind::Archive: return "archive";
    case Kind::Other: break;
  }
  // Reached by Other, and by a value outside the listed kinds.
  return "other";
}

nlohmann::ordered_json to_json(const Mod& mod) {
  return nlohmann::ordered_json{{"id", mod.id},
                                {"name", mod.name},
                                {"paths", mod.paths},
                                {"enabled", mod.enabled},
                                {"installed", mod.installed},
                                {"bytes", mod.bytes},
                                {"kind", kind_word(mod.kind)},
                                {"noted", mod.noted}};
}

fs::path registry_file(const fs::path& content) { return content / "Mods" / ".mods.json"; }

// The id is joined as it stands; set_enabled has check_record pass it before coming here.
fs::path disabled_dir(const fs::path& content, std::string_view id) {
  return content / "Mods" / "disabled" / std::string(id);
}

// A failure reads as an empty list and the lock is gone on return, so this serves for looking.
// Changes such as record and attach use load_locked under their own lock instead.
Registry load(const fs::path& content) {
  detail::RegistryLock hold(content);
  auto registry = detail::load_locked(content);
  return registry ? std::move(*registry) : Registry{};
}

// Takes no lock itself: the caller must already hold the RegistryLock, from before it read the
// list it now writes.
ruvo_cfg::Result<void> save(const fs::path& content, const Registry& registry) {
  const fs::path file = registry_file(content);
  std::error_code ec;
  // The first save in a new content folder has no Mods folder yet.
  fs::create_directories(file.parent_path(), ec);
  if (ec) return ruvo_cfg::fail(fmt::format("creating {}: {}", file.parent_path().string(), ec.message()));
  nlohmann::ordered_json mods = nlohmann::ordered_json::array();
  for (const Mod& mod : registry.mods) {
    // Sizes and kinds are worked out on every listing, never stored.
    nlohmann::ordered_json j = to_json(mod);
    j["bytes"] = 0;
    j["kind"] = kind_word(Kind::Other);
    mods.push_back(std::move(j));
  }
  const nlohmann::ordered_json root{{"mods", std::move(mods)}};
  // A name or path that is not UTF-8 would make dump throw; with replace, the bad bytes are
  // written as the replacement character.
  return write_replacing(file, root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string new_id(const std::vector<Mod>& mods, std::string_view name) {
  const std::string mapped = slug(name);
  std::string_view base = mapped;
  while (!base.empty() && base.front() == ' ') base.remove_prefix(1);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  while (!base.empty() && base.front() == '.') base.remove_prefix(1);
  while (!base.empty() && base.back() == '.') base.remove_suffix(1);
  // A name of dots or spaces alone leaves nothing after the trimming and becomes "mod", so "." and
  // ".." cannot come out as an id.
  const std::string stem = base.empty() ? std::string("mod") : std::string(base);
  // Ids that differ only in the case of ASCII letters count as the same, as each names a folder in
  // Mods/disabled.
  const auto taken = [&](const std::string& id) {
    return std::any_of(mods.begin(), mods.end(), [&](const Mod& m) { return equals_ascii_nocase(m.id, id); });
  };
  std::string candidate = stem;
  // Counts from 2: after Citybus come Citybus (2) and Citybus (3).
  for (std::uint64_t n = 2; taken(candidate); ++n) candidate = fmt::format("{} ({})", stem, n);
  return candidate;
}

ruvo_cfg::Result<void> record(const fs::path& content, std::string_view name, const std::vector<std::string>& paths) {
  // Only plain content-relative paths: each is later joined to the content folder.
  std::vector<std::string> kept;
  for (const std::string& p : paths) {
    if (install::check_installed_rel(p)) kept.push_back(p);
  }
  // With no usable path there is nothing to record, which is a success; the registry is not even
  // read.
  if (kept.empty()) return {};
  // Held from the reading to the save, so that a change made by someone else in between is not
  // overwritten.
  detail::RegistryLock hold(content);
  auto registry = detail::load_locked(content);
  if (!registry) {
    log_unsaved(name, registry.error());
    return ruvo_cfg::fail(registry.error());
  }
  auto it = std::find_if(registry->mods.begin(), registry->mods.end(),
                         [&](const Mod& m) { return equals_ascii_nocase(m.name, name); });
  if (it != registry->mods.end()) {
    for (const std::string& p : kept) {
      // Installing again adds to the record: earlier paths stay, and one already listed, in
      // whatever case, is not added twice.
      if (!holds_path(*it, p)) it->paths.push_back(p);
    }
    it->enabled = true;
    // The removal code compares this time too, so a renewed record no longer equals one that an
    // older journal names.
    it->installed = install::now_secs();
  } else {
    Mod mod;
    mod.id = new_id(registry->mods, name);
    mod.name = std::string(name);
    mod.paths = kept;
    mod.installed = install::now_secs();
    mod.noted = true;
    registry->mods.push_back(std::move(mod));
  }
  auto saved = save(content, *registry);
  if (!saved) log_unsaved(name, saved.error());
  return saved;
}

void attach(const fs::path& content, std::string_view owner, const std::vector<std::string>& files) {
  if (files.empty()) return;
  // For maps/Town/global.cfg this is maps; an owner without a slash is taken whole.
  const std::string_view top = owner.substr(0, owner.find('/'));
  if (!equals_ascii_nocase(top, "maps") && !equals_ascii_nocase(top, "Archives")) return;
  detail::RegistryLock hold(content);
  auto registry = detail::load_locked(content);
  if (!registry) return log_unsaved(owner, registry.error());
  // Notes come first, so that an owner known only from its note gets that record and not a second
  // one. The answer is not needed, as the save below writes the list in any case.
  detail::import_notes(content, *registry);
  const std::string lower_owner = ruvo_cfg::ascii_lower(owner);
  const auto owns = [&](const Mod& m) {
    return std::any_of(m.paths.begin(), m.paths.end(), [&](const std::string& p) {
      const std::string lower = ruvo_cfg::ascii_lower(p);
      // A mod owns what it lists and everything below it. The added slash keeps maps/Town from
      // owning maps/Town2.
      return lower == lower_owner || lower_owner.starts_with(lower + "/");
    });
  };
  // Several records can own the same place; one that is switched on goes before one that is off,
  // and otherwise the first in the list is taken.
  auto it = std::find_if(registry->mods.begin(), registry->mods.end(), [&](const Mod& m) { return m.enabled && owns(m); });
  if (it == registry->mods.end()) it = std::find_if(registry->mods.begin(), registry->mods.end(), owns);
  if (it == registry->mods.end()) {
    Mod mod;
    const std::size_t slash = owner.rfind('/');
    // The last component names the new record: maps/Town becomes Town.
    mod.name = std::string(slash == std::string_view::npos ? owner : owner.substr(slash + 1));
    mod.id = new_id(registry->mods, mod.name);
    mod.paths = {std::string(owner)};
    mod.noted = true;
    registry->mods.push_back(std::move(mod));
    // push_back may move the whole list, so the iterator is taken anew.
    it = std::prev(registry->mods.end());
  }
  for (const std::string& f : files) {
    if (!holds_path(*it, f)) it->paths.push_back(f);
  }
  if (auto saved = save(content, *registry); !saved) log_unsaved(owner, saved.error());
}

void import_records(const fs::path& content, Registry& registry) {
  detail::RegistryLock hold(content);
  // A failed save is passed over: the new records are still in the caller's registry, and the
  // notes stay on disk to be imported again.
  if (detail::import_notes(content, registry)) (void)save(content, registry);
}

}  // namespace ruvo_launcher_lib::mods
