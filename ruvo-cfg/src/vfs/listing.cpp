#include "ruvo_cfg/listing.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "vfs/content_paths.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/name_key.hpp"
#include "ruvo_cfg/vfs.hpp"

namespace ruvo_cfg {

const std::vector<std::string>* Listing::find(std::string_view key) const {
  const auto it = names.find(key);
  return it == names.end() ? nullptr : &it->second;
}

namespace {

using ListingPtr = std::shared_ptr<const Listing>;

// The one shared cache. Each listing remembers the generation it was built
// in, and only a listing of the current generation is handed out: a listing
// whose build began before a content_changed never outlives that change,
// whichever thread finished first.
struct SharedListings {
  struct Entry {
    std::uint64_t generation;
    ListingPtr listing;
  };
  std::shared_mutex mutex;
  std::unordered_map<std::string, Entry, Listing::Hash, std::equal_to<>> map;
};

SharedListings& shared_listings() {
  static SharedListings cache;
  return cache;
}

// Every thread keeps the listings it used in this generation, so that a warm
// lookup writes no shared memory at all (no lock word, no reference count):
// the scan's worker threads would otherwise contend on the same few folders.
struct ThreadListings {
  std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
  std::unordered_map<std::string, ListingPtr, Listing::Hash, std::equal_to<>> map;
};

thread_local ThreadListings thread_listings;

ListingPtr build_listing(std::string_view folder) {
  auto listing = std::make_shared<Listing>();
  // The normal text of "." is empty.
  const auto entries = vfs::list_dir(folder.empty() ? fs::path(".") : fs::path(folder));
  if (!entries) return listing;
  for (const vfs::DirEntry& entry : *entries) {
    auto& names = listing->names[name_key(entry.name)];
    if (std::find(names.begin(), names.end(), entry.name) == names.end()) names.push_back(entry.name);
  }
  for (auto& [key, names] : listing->names) std::sort(names.begin(), names.end());
  // Variants come after every real name, so a name that truly exists is never
  // hidden behind another file's variant of the same key.
  for (const vfs::DirEntry& entry : *entries) {
    for (const std::string& variant : codepage::name_variants(entry.name)) {
      listing->names.try_emplace(name_key(variant), std::vector<std::string>{entry.name});
    }
  }
  return listing;
}

// The listing of a folder given by its normal text. The reference is valid
// until this thread's next call into the cache: never hold it across one.
const ListingPtr& cached_listing(std::string_view folder) {
  const std::uint64_t generation = content_generation();
  ThreadListings& mine = thread_listings;
  if (mine.generation != generation) {
    mine.map.clear();
    mine.generation = generation;
  }
  if (const auto it = mine.map.find(folder); it != mine.map.end()) return it->second;

  SharedListings& shared = shared_listings();
  ListingPtr listing;
  {
    std::shared_lock lock(shared.mutex);
    const auto it = shared.map.find(folder);
    if (it != shared.map.end() && it->second.generation == generation) listing = it->second.listing;
  }
  if (!listing) {
    listing = build_listing(folder);  // no lock held while the folder is read
    std::unique_lock lock(shared.mutex);
    if (content_generation() == generation) {
      shared.map.insert_or_assign(std::string(folder), SharedListings::Entry{generation, listing});
    }
  }
  return mine.map.emplace(std::string(folder), std::move(listing)).first->second;
}

const std::vector<std::string>* names_in(const Listing& listing, std::string_view name) {
  if (const auto* names = listing.find(name_key(name))) return names;
  for (const std::string& variant : codepage::name_variants(name)) {
    if (const auto* names = listing.find(name_key(variant))) return names;
  }
  return nullptr;
}

}  // namespace

namespace detail {

const std::vector<std::string>* listed_names(std::string_view folder, std::string_view name) {
  return names_in(*cached_listing(folder), name);
}

void forget_listings() {
  SharedListings& shared = shared_listings();
  std::unique_lock lock(shared.mutex);
  shared.map.clear();
}

}  // namespace detail

std::shared_ptr<const Listing> dir_listing(const std::filesystem::path& folder) {
  std::string scratch;
  return cached_listing(detail::path_key(folder, scratch));
}

std::vector<std::string> candidates_in_dir(const std::filesystem::path& folder, std::string_view name) {
  std::string scratch;
  const auto* names = detail::listed_names(detail::path_key(folder, scratch), name);
  if (names == nullptr) return {};
  std::vector<std::string> out = *names;
  const auto exact = std::find(out.begin(), out.end(), name);
  if (exact != out.end() && exact != out.begin()) std::iter_swap(out.begin(), exact);
  return out;
}

}  // namespace ruvo_cfg
