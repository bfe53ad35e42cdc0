// The index of an opened archive: the content prefix, entry keys and the
// folder listing, and the lower-case mapping they rest on.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <tuple>

#include "text/utf.hpp"
#include "vfs/vfs_detail.hpp"

namespace ruvo_cfg::vfs {

namespace {

// Lower-cases into a buffer the caller keeps, so that ASCII names cost no allocation.
void lower_into(std::string& out, std::string_view text) {
  if (utf::is_ascii(text)) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX))));
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
}

}  // namespace

namespace detail {

std::string lower(std::string_view utf8) {
  std::string out;
  lower_into(out, utf8);
  return out;
}

std::string shown(const fs::path& path) { return utf::decode_utf8_lossy(path.native()); }

}  // namespace detail

namespace {

constexpr std::size_t kMaxPrefixDepth = 6;

// The nineteen folder names of a content folder; the last three also occur
// inside vehicle and scenery folders and count less.
constexpr std::array<std::string_view, 19> kContentFolders{
    "vehicles",    "hofs",    "maps",    "sceneryobjects", "splines", "fonts", "plugins",
    "ticketpacks", "drivers", "weather", "announcements",  "humans",  "money", "trains",
    "situations",  "inputs",  "texture", "sounds",         "scripts"};
constexpr std::uint32_t kWeakMask = 0b111U << 16;
constexpr std::uint32_t kStrongMask = (1U << 16) - 1;

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Bit of the content folder name, or 0.
std::uint32_t content_bit(std::string_view name) {
  for (std::size_t i = 0; i < kContentFolders.size(); ++i) {
    if (ascii_iequal(name, kContentFolders[i])) return 1U << i;
  }
  return 0;
}

template <class F>
void for_each_part(std::string_view s, std::string_view separators, F&& f) {
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find_first_of(separators, start);
    if (end == std::string_view::npos) end = s.size();
    f(s.substr(start, end - start));
    start = end + 1;
  }
}

// Key normalisation of text that is already lower-cased.
std::string normalize_lowered(std::string_view lowered) {
  std::string out;
  out.reserve(lowered.size());
  for_each_part(lowered, "/\\", [&](std::string_view part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
      const std::size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
      return;
    }
    if (!out.empty()) out.push_back('/');
    out.append(part);
  });
  return out;
}

bool is_folder_member(std::string_view name) { return !name.empty() && name.back() == '/'; }

// Folder children, found again cheaply for the next member of the same
// folder. Most keys asked about are files, which are no folders: a bit set
// of the folder keys' hashes answers most of those without a look-up that
// would miss the cache.
class Listing {
 public:
  // Folders are fewer than members: four bits a member keep false hits rare.
  Listing(KeyMap<std::vector<DirEntry>>& map, std::size_t members)
      : map_(map), mask_(std::bit_ceil(std::max<std::size_t>(members * 4, 4096)) - 1), seen_((mask_ + 1) / 64) {}

  bool has(std::string_view key) const {
    if (last_ != nullptr && key == last_key_) return true;
    const std::size_t b = bit(key);
    return ((seen_[b / 64] >> (b % 64)) & 1U) != 0 && map_.contains(key);
  }

  std::vector<DirEntry>& children(std::string_view key) {
    if (last_ != nullptr && key == last_key_) return *last_;
    auto it = map_.find(key);
    if (it == map_.end()) it = add(std::string(key));
    last_key_.assign(key);
    last_ = &it->second;  // nodes never move, so this stays valid
    return *last_;
  }

  void ensure(std::string&& key) {
    if (!map_.contains(key)) add(std::move(key));
  }

 private:
  std::size_t bit(std::string_view key) const { return KeyHash()(key) & mask_; }

  KeyMap<std::vector<DirEntry>>::iterator add(std::string&& key) {
    const std::size_t b = bit(key);
    seen_[b / 64] |= std::uint64_t{1} << (b % 64);
    return map_.try_emplace(std::move(key)).first;
  }

  KeyMap<std::vector<DirEntry>>& map_;
  std::size_t mask_;
  std::vector<std::uint64_t> seen_;
  std::string last_key_;
  std::vector<DirEntry>* last_ = nullptr;
};

}  // namespace

namespace detail {

void build_index(const Members& dir, const std::string& prefix, KeyMap<ZipEntry>& entries,
                 KeyMap<std::vector<DirEntry>>& listing_map) {
  const std::string lower_prefix = detail::lower(prefix);
  entries.reserve(dir.names.size());
  Listing listing(listing_map, dir.names.size());
  // A path was produced by an earlier member exactly when it is a folder or file key by now.
  const auto produced = [&](std::string_view path) { return listing.has(path) || entries.contains(path); };
  std::string lowered;
  std::vector<std::string_view> own;
  for (std::size_t m = 0; m < dir.names.size(); ++m) {
    const std::string_view name = dir.names[m];
    lower_into(lowered, name);
    if (!lowered.starts_with(lower_prefix) || name.size() < prefix.size()) continue;
    // The member must spell the prefix itself, only perhaps in another letter
    // case; for an ASCII name the test above already says so.
    if (lowered.size() != name.size() || !utf::is_ascii(name)) {
      if (name.size() > prefix.size() && (static_cast<unsigned char>(name[prefix.size()]) & 0xC0) == 0x80) continue;
      if (detail::lower(name.substr(0, prefix.size())) != lower_prefix) continue;
    }

    std::string key = normalize_lowered(std::string_view(lowered).substr(lower_prefix.size()));
    if (key.empty()) continue;
    own.clear();
    for_each_part(name.substr(prefix.size()), "/", [&](std::string_view part) {
      if (!part.empty() && part != ".") own.push_back(part);
    });
    // A ".." in the name leaves fewer key components than written ones.
    if (own.size() != static_cast<std::size_t>(std::count(key.begin(), key.end(), '/')) + 1) continue;

    const std::size_t last_slash = key.rfind('/');
    const std::string_view parent = std::string_view(key).substr(0, last_slash == std::string::npos ? 0 : last_slash);
    // A known parent means every folder above it was produced too.
    if (!listing.has(parent)) {
      std::size_t parent_end = 0;  // the parent folder's key is key[0, parent_end)
      for (std::size_t j = 0; j + 1 < own.size(); ++j) {
        const std::size_t end = key.find('/', j == 0 ? 0 : parent_end + 1);
        if (!produced(std::string_view(key).substr(0, end))) {
          listing.children(std::string_view(key).substr(0, parent_end)).push_back(DirEntry{std::string(own[j]), true});
        }
        parent_end = end;
      }
    }
    std::vector<DirEntry>& siblings = listing.children(parent);
    if (is_folder_member(name)) {
      if (!produced(key)) siblings.push_back(DirEntry{std::string(own.back()), true});
      listing.ensure(std::move(key));
    } else if (listing.has(key)) {
      entries.insert_or_assign(std::move(key), dir.records[m]);  // already listed, as a folder
    } else {
      auto [it, added] = entries.try_emplace(std::move(key), dir.records[m]);
      if (added) {
        siblings.push_back(DirEntry{std::string(own.back()), false});
      } else {
        it->second = dir.records[m];  // a later member of the same key wins
      }
    }
  }
}

std::string prefix_of(const std::vector<std::string_view>& names) {
  struct Candidate {
    std::string written;
    std::uint32_t folders = 0;  // content folder names among the children
  };
  KeyMap<Candidate> candidates;
  std::vector<std::string_view> parts;
  std::string lowered;
  std::string key;
  std::string written;
  for (const std::string_view name : names) {
    parts.clear();
    for_each_part(name, "/", [&](std::string_view part) {
      if (!part.empty()) parts.push_back(part);
    });
    if (parts.empty()) continue;
    const std::size_t depth = is_folder_member(name) ? parts.size() : parts.size() - 1;
    key.clear();
    written.clear();
    for (std::size_t i = 0; i < std::min(depth, kMaxPrefixDepth); ++i) {
      if (i > 0) {
        if (content_bit(parts[i - 1]) != 0) break;
        written.append(parts[i - 1]).push_back('/');
        lower_into(lowered, parts[i - 1]);
        key.append(lowered).push_back('/');
      }
      auto it = candidates.find(std::string_view(key));
      if (it == candidates.end()) it = candidates.emplace(key, Candidate{written, 0}).first;
      lower_into(lowered, parts[i]);
      it->second.folders |= content_bit(lowered);
    }
  }
  const Candidate* best = nullptr;
  std::tuple<int, int, std::ptrdiff_t, std::string_view> best_rank;
  for (const auto& [k, c] : candidates) {
    if (c.folders == 0) continue;
    const auto rank = std::make_tuple(-std::popcount(c.folders & kStrongMask), -std::popcount(c.folders & kWeakMask),
                                      std::count(k.begin(), k.end(), '/'), std::string_view(k));
    if (best == nullptr || rank < best_rank) {
      best = &c;
      best_rank = rank;
    }
  }
  return best == nullptr ? std::string() : best->written;
}

}  // namespace detail

std::string normalize(std::string_view name) { return normalize_lowered(detail::lower(name)); }

std::string content_prefix(const std::vector<std::string>& names) {
  return detail::prefix_of(std::vector<std::string_view>(names.begin(), names.end()));
}

}  // namespace ruvo_cfg::vfs
