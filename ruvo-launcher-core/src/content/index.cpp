#include "ruvo_launcher_lib/content/index.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "ruvo_cfg/walk.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "base/strict_json.hpp"

namespace ruvo_launcher_lib::index {

namespace {

using json = nlohmann::json;
using ruvo_launcher_lib::detail::JsonNode;

constexpr std::uint32_t kVersion = 4;

struct Entry {
  std::uint64_t stamp = 0;
  std::vector<fs::path> deps;
  json value;
};

struct Store {
  std::uint32_t version = 0;
  std::map<std::string, Entry, std::less<>> entries;
  bool dirty = false;
  bool loaded = false;
  // The files cached values depend on, each with the time the content stamp
  // (or the caching of a value) last saw, and how many times one of them
  // changed since. The stamp follows these changes, not which files are
  // watched: a value cached for the first time is no change of content, and
  // would make the page read all of it again.
  std::map<fs::path, std::uint64_t> dep_times;
  std::uint64_t dep_changes = 0;
};

std::mutex store_lock;
std::optional<Store> store;
// Held across a content stamp's look at the files, so that two stamps taken
// at once never count one change twice.
std::mutex stamp_lock;

std::optional<std::uint64_t> read_u64(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::Scalar || !n.scalar.is_number_unsigned()) return std::nullopt;
  return n.scalar.get<std::uint64_t>();
}

std::optional<std::vector<fs::path>> read_paths(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::Array) return std::nullopt;
  std::vector<fs::path> out;
  out.reserve(n.items.size());
  for (const JsonNode& item : n.items) {
    if (item.kind != JsonNode::Kind::Scalar || !item.scalar.is_string()) return std::nullopt;
    out.emplace_back(item.scalar.get<std::string>());
  }
  return out;
}

// The fields of a record, given as an object (any order, unknown keys
// ignored, each field once) or as an array of exactly the fields in order.
std::optional<std::vector<const JsonNode*>> record_fields(const JsonNode& n, std::span<const std::string_view> names) {
  std::vector<const JsonNode*> fields(names.size(), nullptr);
  if (n.kind == JsonNode::Kind::Array) {
    if (n.items.size() != names.size()) return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) fields[i] = &n.items[i];
    return fields;
  }
  if (n.kind != JsonNode::Kind::Object) return std::nullopt;
  for (std::size_t m = 0; m < n.keys.size(); ++m) {
    auto it = std::find(names.begin(), names.end(), n.keys[m]);
    if (it == names.end()) continue;
    const auto i = static_cast<std::size_t>(it - names.begin());
    if (fields[i] != nullptr) return std::nullopt;  // a repeated field
    fields[i] = &n.items[m];
  }
  if (std::find(fields.begin(), fields.end(), nullptr) != fields.end()) return std::nullopt;
  return fields;
}

std::optional<Entry> read_entry(const JsonNode& n) {
  static constexpr std::string_view kNames[] = {"stamp", "deps", "value"};
  auto f = record_fields(n, kNames);
  if (!f) return std::nullopt;
  auto stamp = read_u64(*(*f)[0]);
  auto deps = read_paths(*(*f)[1]);
  if (!stamp || !deps) return std::nullopt;
  return Entry{*stamp, std::move(*deps), (*f)[2]->to_json()};
}

// The store file's entries; none when any part of it is unusable.
std::optional<std::map<std::string, Entry, std::less<>>> read_store(std::string_view text) {
  static constexpr std::string_view kNames[] = {"version", "entries"};
  auto node = ruvo_launcher_lib::detail::parse_keeping_members(text);
  if (!node) return std::nullopt;
  auto f = record_fields(*node, kNames);
  if (!f) return std::nullopt;
  auto version = read_u64(*(*f)[0]);
  const JsonNode& entries = *(*f)[1];
  if (!version || *version > 0xFFFFFFFFULL || entries.kind != JsonNode::Kind::Object) return std::nullopt;
  std::map<std::string, Entry, std::less<>> out;
  for (std::size_t m = 0; m < entries.keys.size(); ++m) {
    auto entry = read_entry(entries.items[m]);
    if (!entry) return std::nullopt;
    out.insert_or_assign(entries.keys[m], std::move(*entry));
  }
  if (*version != kVersion) out.clear();
  return out;
}

template <class F>
auto with_store(F&& action) {
  std::lock_guard hold(store_lock);
  if (!store) store.emplace();
  if (!store->loaded) {
    store->entries.clear();
    if (auto text = read_if_present(store_path()); text && *text) {
      if (auto entries = read_store(**text)) store->entries = std::move(*entries);
    }
    store->version = kVersion;
    store->loaded = true;
    store->dirty = false;
  }
  return action(*store);
}

std::optional<std::string> store_text(const Store& s) {
  constexpr auto kReplace = json::error_handler_t::replace;
  // A path that is not UTF-8 is spelled with U+FFFD: that one entry then no
  // longer validates and is computed again, while the rest stays cached.
  try {
    std::string out = "{\"version\":" + fmt::format("{}", s.version) + ",\"entries\":{";
    bool first = true;
    for (const auto& [key, e] : s.entries) {
      json deps = json::array();
      for (const fs::path& p : e.deps) deps.push_back(p.native());
      if (!first) out += ',';
      first = false;
      out += json(key).dump(-1, ' ', false, kReplace);
      out += ":{\"stamp\":" + fmt::format("{}", e.stamp) + ",\"deps\":";
      out += deps.dump(-1, ' ', false, kReplace);
      out += ",\"value\":";
      out += e.value.dump(-1, ' ', false, kReplace);
      out += '}';
    }
    out += "}}";
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

fs::path store_path() { return data_dir() / "cache" / "content-index.json"; }

namespace detail {

std::optional<std::pair<std::uint64_t, std::vector<fs::path>>> lookup(std::string_view key) {
  return with_store([&](Store& s) -> std::optional<std::pair<std::uint64_t, std::vector<fs::path>>> {
    auto it = s.entries.find(key);
    if (it == s.entries.end()) return std::nullopt;
    return std::pair(it->second.stamp, it->second.deps);
  });
}

std::optional<json> value_if_stamp(std::string_view key, std::uint64_t stamp) {
  return with_store([&](Store& s) -> std::optional<json> {
    auto it = s.entries.find(key);
    if (it == s.entries.end() || it->second.stamp != stamp) return std::nullopt;
    return it->second.value;
  });
}

void insert(std::string_view key, std::uint64_t stamp, std::vector<fs::path> deps, json value) {
  // A file's time from when its value was made: a change after that, even
  // before the next stamp first looks at the file, is a change.
  std::vector<std::uint64_t> times;
  times.reserve(deps.size());
  for (const fs::path& p : deps) times.push_back(mtime_ns(p));
  with_store([&](Store& s) {
    for (std::size_t i = 0; i < deps.size(); ++i) s.dep_times.emplace(deps[i], times[i]);
    s.entries.insert_or_assign(std::string(key), Entry{stamp, std::move(deps), std::move(value)});
    s.dirty = true;
  });
}

}  // namespace detail

void save(std::string_view prefix, const std::optional<std::vector<std::string>>& keep) {
  // Looked up by hash: a listing of thousands of maps keeps thousands of keys.
  std::unordered_set<std::string_view> kept;
  if (keep) kept.insert(keep->begin(), keep->end());
  with_store([&](Store& s) {
    if (keep) {
      for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (it->first.starts_with(prefix) && !kept.contains(it->first)) {
          it = s.entries.erase(it);
          s.dirty = true;
        } else {
          ++it;
        }
      }
    }
    if (!s.dirty) return;
    const fs::path target = store_path();
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    auto text = store_text(s);
    if (!text) return;
    // A temporary file of this save's own: another launcher process may save
    // its index at the same moment.
    if (write_replacing(target, *text)) s.dirty = false;
  });
}

namespace {

// How many times a file a cached value depends on changed (see `dep_times`).
std::uint64_t dep_changes() {
  std::lock_guard hold(stamp_lock);
  std::vector<fs::path> deps = with_store([](Store& s) {
    std::vector<fs::path> all;
    for (const auto& [key, e] : s.entries) all.insert(all.end(), e.deps.begin(), e.deps.end());
    return all;
  });
  std::sort(deps.begin(), deps.end());
  deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
  std::vector<std::uint64_t> times;
  times.reserve(deps.size());
  for (const fs::path& p : deps) times.push_back(mtime_ns(p));
  return with_store([&](Store& s) {
    bool changed = false;
    for (std::size_t i = 0; i < deps.size(); ++i) {
      const auto [known, added] = s.dep_times.try_emplace(deps[i], times[i]);
      if (!added && known->second != times[i]) {
        known->second = times[i];
        changed = true;
      }
    }
    if (changed) ++s.dep_changes;
    return s.dep_changes;
  });
}

}  // namespace

std::string content_stamp(std::span<const fs::path> roots, const std::optional<fs::path>& inbox) {
  StampHasher h;
  if (!roots.empty()) {
    const fs::path archives = ruvo_cfg::walk::as_on_disk(roots.front(), "Archives");
    h.write_u64(folder_stamp(std::span(&archives, 1)));
  }
  for (const fs::path& root : roots) {
    for (std::string_view name : {"maps", "Vehicles", "Weather"}) {
      // In the case the root spells it: a copied installation may have "maps" as "MAPS".
      const fs::path folder = ruvo_cfg::walk::as_on_disk(root, name);
      h.write_u64(folder_stamp(std::span(&folder, 1)));
      if (name == "Weather") continue;
      std::vector<fs::path> subfolders;
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (fs::is_directory(it->path(), kind)) subfolders.push_back(it->path());
      }
      std::sort(subfolders.begin(), subfolders.end());
      for (const fs::path& sub : subfolders) {
        h.write_u64(mtime_ns(sub));
        if (name == "maps") h.write_u64(mtime_ns(sub / "global.cfg"));
      }
    }
  }
  h.write_u64(dep_changes());
  if (inbox) {
    const fs::path folders[] = {*inbox, *inbox / "waiting"};
    h.write_u64(folder_stamp(folders));
  }
  char hex[17];
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t v = h.finish();
  for (int i = 15; i >= 0; --i, v >>= 4) hex[i] = kDigits[v & 0xF];
  hex[16] = '\0';
  return std::string(hex, 16);
}

void reset_store_for_tests() {
  std::lock_guard hold(store_lock);
  store.reset();
}

}  // namespace ruvo_launcher_lib::index
