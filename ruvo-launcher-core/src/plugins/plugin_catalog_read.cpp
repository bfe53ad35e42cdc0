// The plugin catalogue document and the rules every entry must pass before it
// is listed or installed. The installer runs the same rules again, so a rule
// here is the last word on what may reach the player's plugins folder.
#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/strict_json.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"
#include "ruvo_launcher_lib/plugins/plugin_catalog.hpp"

namespace ruvo_launcher_lib::plugin_catalog {

namespace {

using strict_json::JsonNode;
using CatalogFields = std::vector<const JsonNode*>;

// A record's fields by name, nullptr for a missing one. A record is an object
// (unknown keys ignored, a field given twice refused) or an array holding
// exactly its field values in order.
ruvo_cfg::Result<CatalogFields> catalog_fields(const JsonNode& node, std::initializer_list<std::string_view> names) {
  // Slots follow the order of the names, so callers pick fields by index. The pointers lead into
  // the node, which has to outlive the result.
  CatalogFields out(names.size(), nullptr);
  if (node.kind == JsonNode::Kind::Array) {
    // In array form no field can be left out: a file given as two values fails with "invalid
    // length 2, expected 3 fields". An optional text is then passed as null.
    if (node.items.size() != names.size()) {
      return ruvo_cfg::fail(fmt::format("invalid length {}, expected {} fields", node.items.size(), names.size()));
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = &node.items[i];
    return out;
  }
  if (node.kind != JsonNode::Kind::Object) return ruvo_cfg::fail("expected an object");
  // Keys and items run in parallel, item k being the value of key k. Only a repeat of a listed
  // name is refused; a repeated unknown key is skipped like any other unknown one.
  for (std::size_t k = 0; k < node.keys.size(); ++k) {
    std::size_t i = 0;
    for (std::string_view name : names) {
      if (node.keys[k] == name) {
        if (out[i] != nullptr) return ruvo_cfg::fail(fmt::format("duplicate field `{}`", name));
        out[i] = &node.items[k];
      }
      ++i;
    }
  }
  return out;
}

ruvo_cfg::Error catalog_wrong_type(std::string_view field, std::string_view expected) {
  return ruvo_cfg::Error(fmt::format("invalid type for `{}`: expected {}", field, expected));
}
ruvo_cfg::Error catalog_missing(std::string_view field) { return ruvo_cfg::Error(fmt::format("missing field `{}`", field)); }

bool catalog_scalar(const JsonNode& n) { return n.kind == JsonNode::Kind::Scalar; }

ruvo_cfg::Result<std::string> catalog_text(const JsonNode* n, std::string_view field) {
  if (n == nullptr) return tl::unexpected(catalog_missing(field));
  if (!catalog_scalar(*n) || !n->scalar.is_string()) return tl::unexpected(catalog_wrong_type(field, "a string"));
  return n->scalar.get<std::string>();
}

// Only whole non-negative numbers: a fraction or a sign refuses the value.
ruvo_cfg::Result<std::uint64_t> catalog_unsigned(const JsonNode* n, std::string_view field, std::uint64_t most) {
  if (n == nullptr) return tl::unexpected(catalog_missing(field));
  // The limit picks the wording too: any limit other than the 32-bit maximum is reported as "u64".
  const std::string expected = most == std::numeric_limits<std::uint32_t>::max() ? "u32" : "u64";
  if (!catalog_scalar(*n)) return tl::unexpected(catalog_wrong_type(field, expected));
  std::uint64_t v = 0;
  // A signed value gets through only when it is zero; -1 and 1.0 both end in the refusal.
  if (n->scalar.is_number_unsigned()) {
    v = n->scalar.get<std::uint64_t>();
  } else if (n->scalar.is_number_integer() && n->scalar.get<std::int64_t>() == 0) {
    v = 0;
  } else {
    return tl::unexpected(catalog_wrong_type(field, expected));
  }
  // A number that is too large is reported as a wrong type: 4294967296 against the 32-bit limit
  // gives "expected u32".
  if (v > most) return tl::unexpected(catalog_wrong_type(field, expected));
  return v;
}

ruvo_cfg::Result<std::optional<std::string>> catalog_optional_text(const JsonNode* n, std::string_view field) {
  // Absent and null both mean no value, while a number or an object in this place is still an
  // error.
  if (n == nullptr || (catalog_scalar(*n) && n->scalar.is_null())) return std::optional<std::string>();
  auto t = catalog_text(n, field);
  if (!t) return tl::unexpected(t.error());
  return std::optional<std::string>(std::move(*t));
}

// Checks shape only. The rules for the path, the size limit and the hash format are applied later
// by catalog_file_ok.
ruvo_cfg::Result<FileRef> read_file_ref(const JsonNode& node) {
  auto f = catalog_fields(node, {"path", "size", "sha256"});
  if (!f) return tl::unexpected(f.error());
  auto path = catalog_text((*f)[0], "path");
  if (!path) return tl::unexpected(path.error());
  auto size = catalog_unsigned((*f)[1], "size", std::numeric_limits<std::uint64_t>::max());
  if (!size) return tl::unexpected(size.error());
  auto sha = catalog_text((*f)[2], "sha256");
  if (!sha) return tl::unexpected(sha.error());
  return FileRef{std::move(*path), *size, std::move(*sha)};
}

ruvo_cfg::Result<Entry> read_entry(const JsonNode& node) {
  // The order of these names is what v[0] to v[10] below rely on, and it is also the field order
  // of an entry written as an array. A name added in the middle shifts every index after it.
  auto f = catalog_fields(node, {"id", "name", "author", "version", "description", "license", "tags", "homepage",
                                 "min_game", "bytes", "files"});
  if (!f) return tl::unexpected(f.error());
  const CatalogFields& v = *f;
  Entry e;
  // Runs in step with kTextNames and with the first six names above; all three have to change
  // together.
  std::string* texts[] = {&e.id, &e.name, &e.author, &e.version, &e.description, &e.license};
  constexpr std::string_view kTextNames[] = {"id", "name", "author", "version", "description", "license"};
  for (std::size_t i = 0; i < 6; ++i) {
    auto t = catalog_text(v[i], kTextNames[i]);
    if (!t) return tl::unexpected(t.error());
    *texts[i] = std::move(*t);
  }
  // Missing tags leave the list empty, but null is refused, unlike for homepage and min_game.
  if (v[6] != nullptr) {
    if (v[6]->kind != JsonNode::Kind::Array) return tl::unexpected(catalog_wrong_type("tags", "a sequence"));
    for (const JsonNode& tag : v[6]->items) {
      auto t = catalog_text(&tag, "tags");
      if (!t) return tl::unexpected(t.error());
      e.tags.push_back(std::move(*t));
    }
  }
  auto homepage = catalog_optional_text(v[7], "homepage");
  if (!homepage) return tl::unexpected(homepage.error());
  e.homepage = std::move(*homepage);
  auto min_game = catalog_optional_text(v[8], "min_game");
  if (!min_game) return tl::unexpected(min_game.error());
  e.min_game = std::move(*min_game);
  // Missing is accepted and null is not. The size rule in problem() adds up the file sizes itself
  // and does not read this number.
  if (v[9] != nullptr) {
    auto bytes = catalog_unsigned(v[9], "bytes", std::numeric_limits<std::uint64_t>::max());
    if (!bytes) return tl::unexpected(bytes.error());
    e.bytes = *bytes;
  }
  // The list has to be there, though an empty one passes here and is turned down by problem().
  if (v[10] == nullptr) return tl::unexpected(catalog_missing("files"));
  if (v[10]->kind != JsonNode::Kind::Array) return tl::unexpected(catalog_wrong_type("files", "a sequence"));
  for (const JsonNode& file : v[10]->items) {
    auto ref = read_file_ref(file);
    if (!ref) return tl::unexpected(ref.error());
    e.files.push_back(std::move(*ref));
  }
  return e;
}

// Unicode scalar values of valid UTF-8: every byte that does not continue one.
std::size_t catalog_characters(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them alone. "é"
  // is the bytes C3 A9 and counts as one.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool catalog_text_ok(std::string_view text, std::size_t limit) {
  // Trimming serves only the emptiness test; surrounding blanks still count towards the limit.
  if (ruvo_cfg::trim(text).empty() || catalog_characters(text) > limit) return false;
  return text.find_first_of("\r\n") == std::string_view::npos;
}

// Upper-case digits are refused, so a hash has one accepted spelling.
bool catalog_hex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool catalog_ends_with(std::string_view s, std::string_view end) {
  // The length test comes first because the subtraction would wrap round for a text shorter than
  // the ending.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool catalog_file_ok(const FileRef& f) {
  static constexpr std::array<std::string_view, 11> kExtensions = {"lua", "json", "txt", "md",  "csv", "png",
                                                                   "jpg", "ogg",  "wav", "ttf", "otf"};
  const std::string_view path = f.path;
  // The limit is in bytes, which equal characters here since path_ok admits ASCII only.
  if (path.size() > 120 || !path_ok(path)) return false;
  // The last dot of the whole path is taken, even one in a folder name: "a.b/c" yields the
  // extension "b/c", which is not in the list.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = ruvo_cfg::ascii_lower(path.substr(dot + 1));
  if (std::find(kExtensions.begin(), kExtensions.end(), extension) == kExtensions.end()) return false;
  const std::size_t slash = path.find('/');
  // is_saved compares exact lower-case names, hence the lowering: "Data.save.lua" at the top level
  // is refused too.
  if (slash == std::string_view::npos && is_saved(ruvo_cfg::ascii_lower(path), false)) return false;
  // A plugin folder's "data" child is where find() places its data, so no catalogue file may land
  // there, in whatever case it is written. Only the first part counts: "lib/data/x.json" passes
  // this line.
  if (slash != std::string_view::npos && ruvo_cfg::ascii_lower(path.substr(0, slash)) == "data") return false;
  if (!catalog_hex64(f.sha256) || f.size > kMaxFileBytes) return false;
  // The installer's own name rule as well: no device names, nothing it would rewrite.
  const auto clean = install::safe_rel(path);
  return clean && *clean == path;
}

}  // namespace

nlohmann::json Entry::to_json() const {
  nlohmann::json out{{"id", id},     {"name", name},       {"author", author}, {"version", version},
                     {"description", description},         {"license", license},
                     {"tags", tags}, {"bytes", bytes}};
  if (homepage) out["homepage"] = *homepage;
  if (min_game) out["min_game"] = *min_game;
  // Made an array at once, so that an entry without files gives [] and not null.
  nlohmann::json files_json = nlohmann::json::array();
  for (const FileRef& f : files) files_json.push_back({{"path", f.path}, {"size", f.size}, {"sha256", f.sha256}});
  out["files"] = std::move(files_json);
  return out;
}

// Faults in the document's frame fail the whole read, while a faulty entry is merely left out and
// the rest are still listed.
ruvo_cfg::Result<std::vector<Entry>> parse(std::string_view text) {
  const auto unreadable = [](std::string why) {
    return ruvo_cfg::fail(ruvo_cfg::Error(std::move(why), ruvo_cfg::ErrorKind::InvalidData)
                              .context("the plugin catalog cannot be read"));
  };
  // Repeated keys have to survive parsing, or the duplicate check in catalog_fields would have
  // nothing to find.
  const auto root = strict_json::parse_keeping_members(text);
  if (!root) return unreadable(strict_json::refusal(text));
  const auto fields = catalog_fields(*root, {"version", "plugins"});
  if (!fields) return unreadable(fields.error().message);
  const auto format = catalog_unsigned((*fields)[0], "version", std::numeric_limits<std::uint32_t>::max());
  if (!format) return unreadable(format.error().message);
  const JsonNode* plugins = (*fields)[1];
  if (plugins == nullptr) return unreadable(catalog_missing("plugins").message);
  if (plugins->kind != JsonNode::Kind::Array) return unreadable(catalog_wrong_type("plugins", "a sequence").message);
  // Comes after the frame checks, so a newer document gets this message only if it still has a
  // "plugins" array. Formats 0 and 1 are both read.
  if (*format >= 2) return ruvo_cfg::fail("the plugin catalog is newer than this launcher: update Kelvara to see it");

  std::vector<Entry> kept;
  std::set<std::string, std::less<>> ids;
  for (const JsonNode& item : plugins->items) {
    auto entry = read_entry(item);
    // An id is recorded only for an entry that is kept. If two entries share an id and the first
    // breaks a rule, the second is listed; if both are valid, the first wins.
    if (!entry || problem(*entry) || ids.contains(entry->id)) continue;
    ids.insert(entry->id);
    kept.push_back(std::move(*entry));
  }
  return kept;
}

// Gives a short word for the first rule broken, or none when the entry passes. A malformed version
// is reported as "text" as well.
std::optional<std::string_view> problem(const Entry& e) {
  if (!id_ok(e.id)) return "id";
  if (!catalog_text_ok(e.name, 60) || !catalog_text_ok(e.author, 60) || !catalog_text_ok(e.description, 300) || !catalog_text_ok(e.license, 40)) {
    return "text";
  }
  if (!version(e.version)) return "text";
  if (e.files.empty() || e.files.size() > 200) return "files";
  // The match is exact: neither "Main.lua" nor "src/main.lua" will do.
  if (std::none_of(e.files.begin(), e.files.end(), [](const FileRef& f) { return f.path == "main.lua"; })) {
    return "files";
  }
  // Has to precede the sum below, as this is what bounds each size.
  if (!std::all_of(e.files.begin(), e.files.end(), catalog_file_ok)) return "file";
  std::uint64_t total = 0;
  for (const FileRef& f : e.files) total += f.size;  // each at most 2 MiB by now: no overflow
  if (total > kMaxEntryBytes) return "size";
  return std::nullopt;
}

bool id_ok(std::string_view id) {
  // The length test also guards front(), which must not be called on an empty text. A hyphen is
  // barred only at the start.
  if (id.size() < 2 || id.size() > 40 || id.front() == '-') return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::optional<Version> version(std::string_view text) {
  std::string_view rest = ruvo_cfg::trim(text);
  std::array<std::uint64_t, 3> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    std::string_view piece = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    // One plus sign is dropped, so "+1.2.3" reads as 1.2.3; in "++1" the second sign fails the
    // digit test.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    // With only digits left, what can still fail is a number too large for 64 bits. Leading zeros
    // are harmless: "01.2.3" equals 1.2.3.
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  }
  return Version{parts[0], parts[1], parts[2]};
}

bool path_ok(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // Refusing empty parts rules out leading, trailing and doubled slashes; refusing a leading dot
    // rules out ".", ".." and hidden names.
    if (part.empty() || part.front() == '.') return false;
    const bool chars_ok = std::all_of(part.begin(), part.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
             c == '-';
    });
    if (!chars_ok) return false;
    if (slash == std::string_view::npos) return true;
    // After a trailing slash this equals the path's length, which find and substr both accept; the
    // next part is then empty and refused.
    start = slash + 1;
  }
}

// Expects a name already in lower case, since the comparisons are exact.
bool is_saved(std::string_view name, bool is_folder) {
  constexpr std::string_view kBackup = "data.before-update";
  constexpr std::string_view kSaveLua = ".save.lua";
  // A folder such as "data.before-update-2" counts, but not one that also ends in ".save.lua", the
  // form reserved for files.
  if (is_folder) return !catalog_ends_with(name, kSaveLua) && (name == "data" || name.starts_with(kBackup));
  if (name == "data.save.lua") return true;
  // The ending is cut off before the prefix test, so "data.before-update-2.save.lua" is compared
  // as "data.before-update-2".
  return catalog_ends_with(name, kSaveLua) && name.substr(0, name.size() - kSaveLua.size()).starts_with(kBackup);
}

}  // namespace ruvo_launcher_lib::plugin_catalog
