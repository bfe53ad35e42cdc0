#include "ruvo_model/material_index.hpp"

#include <charconv>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_model::detail {

void MaterialIndex::follow(List& list, std::size_t mesh) {
  if (list_ == &list && mesh_ == mesh && size_ == list.size()) return;
  forget();
  list_ = &list;
  mesh_ = mesh;
  size_ = list.size();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->is_base()) {
      bases_.try_emplace(key(it->name, it->index), it);
    } else if (it->is_change_entry()) {
      last_change_ = it;
    }
  }
}

std::optional<MaterialIndex::List::iterator> MaterialIndex::base(std::string_view name, std::int32_t index) const {
  const auto found = bases_.find(key(name, index));
  if (found == bases_.end()) return std::nullopt;
  return found->second;
}

void MaterialIndex::add_base(List::iterator it) { bases_.try_emplace(key(it->name, it->index), it); }

MaterialIndex& MaterialIndex::forget() {
  list_ = nullptr;
  mesh_ = 0;
  size_ = 0;
  bases_.clear();
  last_change_.reset();
  return *this;
}

// The index first, ended by a character no number holds, then the name.
std::string MaterialIndex::key(std::string_view name, std::int32_t index) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  std::string k(digits, end);
  k += ':';
  k += ruvo_cfg::ascii_lower(name);
  return k;
}

}  // namespace ruvo_model::detail
