// Where the current mesh's base materials and its last change entry stand, so
// that selecting a texture again, finding a change entry's base and making items
// cost the same on a mesh of ten materials as on one of a hundred thousand.
// Base materials are unique per (name ignoring ASCII case, index): selecting one
// again moves it instead of adding it, so one entry per key answers a search
// from the first as well as one from the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_model/material.hpp"

namespace ruvo_model::detail {

class MaterialIndex {
 public:
  using List = std::list<MaterialDef>;

  MaterialIndex() = default;
  // An index belongs to one list; a copied or moved model rebuilds its own on first use.
  MaterialIndex(const MaterialIndex&) noexcept {}
  MaterialIndex(MaterialIndex&&) noexcept {}
  MaterialIndex& operator=(const MaterialIndex&) noexcept { return forget(); }
  MaterialIndex& operator=(MaterialIndex&&) noexcept { return forget(); }
  ~MaterialIndex() = default;

  // Brings the index in step with the materials of mesh number `mesh`: kept when
  // it already describes that list as it stands, otherwise rebuilt in one pass.
  void follow(List& list, std::size_t mesh);
  // After the reader changed the list through the index's answers.
  void settled(const List& list) { size_ = list.size(); }

  [[nodiscard]] std::optional<List::iterator> base(std::string_view name, std::int32_t index) const;
  void add_base(List::iterator it);
  [[nodiscard]] std::optional<List::iterator> last_change() const { return last_change_; }
  void add_change(List::iterator it) { last_change_ = it; }

 private:
  // One open-addressed table of the base materials: a lookup touches one slot
  // and, on a matching hash, the material itself.
  struct Slot {
    std::uint64_t hash = 0;  // 0: free; no key hashes to 0
    List::iterator base;
  };

  MaterialIndex& forget();
  void insert(std::uint64_t hash, List::iterator it);

  const List* list_ = nullptr;
  std::size_t mesh_ = 0;
  std::size_t size_ = 0;
  std::vector<Slot> slots_;
  std::size_t bases_ = 0;
  std::optional<List::iterator> last_change_;
};

}  // namespace ruvo_model::detail
