/*
 * Finds the base material with a given name and index in a mesh's list without walking the list.
 * It is an open-addressing hash table of list iterators that also remembers the latest texture
 * change. follow() has to run before a lookup, as it rebuilds the table when the list, the mesh or
 * the size differs from what was recorded.
 */
#include "ruvo_model/material_index.hpp"

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_model::detail {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the name in ASCII lower case and the index, then mixed so that
// the low bits that pick a slot depend on every input bit.
std::uint64_t key_hash(std::string_view name, std::int32_t index) {
  std::uint64_t h = 14695981039346656037ULL;
  const auto take = [&](unsigned char b) {
    h ^= b;
    h *= 1099511628211ULL;
  };
  for (char c : name) take(static_cast<unsigned char>(lower_ascii(c)));
  const auto bits = static_cast<std::uint32_t>(index);
  for (int shift = 0; shift < 32; shift += 8) take(static_cast<unsigned char>(bits >> shift));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  // Hash 0 marks a free slot, so a key that hashes to it gets 1 instead.
  return h == 0 ? 1 : h;
}

}  // namespace

void MaterialIndex::follow(List& list, std::size_t mesh) {
  if (list_ == &list && mesh_ == mesh && size_ == list.size()) return;
  forget();
  list_ = &list;
  mesh_ = mesh;
  size_ = list.size();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->is_base()) {
      // Of two bases with the same key, the first one stays in the table.
      if (!base(it->name, it->index)) add_base(it);
    } else if (it->is_change_entry()) {
      last_change_ = it;
    }
  }
}

// Steps from the hash's slot to the next free one. Name and index are compared as well, since
// different keys can share a hash.
std::optional<MaterialIndex::List::iterator> MaterialIndex::base(std::string_view name, std::int32_t index) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t hash = key_hash(name, index);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].hash != 0; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.hash == hash && slot.base->index == index && ruvo_cfg::equals_ascii_nocase(slot.base->name, name)) {
      return slot.base;
    }
  }
  return std::nullopt;
}

void MaterialIndex::add_base(List::iterator it) {
  // At most half full, so that every search ends at a free slot soon.
  if (2 * (bases_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    // The slot count stays a power of two, which the masks rely on: 16 at first, then 32 with the
    // ninth base, as 2 * 9 > 16.
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    for (const Slot& slot : old) {
      if (slot.hash != 0) insert(slot.hash, slot.base);
    }
  }
  insert(key_hash(it->name, it->index), it);
  ++bases_;
}

void MaterialIndex::insert(std::uint64_t hash, List::iterator it) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].hash != 0) i = (i + 1) & mask;
  slots_[i] = Slot{hash, it};
}

MaterialIndex& MaterialIndex::forget() {
  list_ = nullptr;
  mesh_ = 0;
  size_ = 0;
  slots_.clear();
  bases_ = 0;
  last_change_.reset();
  return *this;
}

}  // namespace ruvo_model::detail
