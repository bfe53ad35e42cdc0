// The first group of each kind and name, so that replacing groups by name
// costs one look-up however many groups a file holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_map/ailists.hpp"

namespace ruvo_map::ailists::detail {

class GroupIndex {
 public:
  GroupIndex() = default;
  explicit GroupIndex(const std::vector<AiGroup>& groups) {
    for (std::size_t i = 0; i < groups.size(); ++i) add(groups[i], i);
  }

  // The first group of this kind whose trimmed name equals the trimmed name in
  // any ASCII case.
  std::optional<std::size_t> find(bool depot, std::string_view name) const {
    const auto it = first_.find(key(depot, name));
    if (it == first_.end()) return std::nullopt;
    return it->second;
  }

  // Records a group appended at `index`; an earlier one of its name stays first.
  void add(const AiGroup& group, std::size_t index) { first_.try_emplace(key(group.depot, group.name), index); }

 private:
  static std::string key(bool depot, std::string_view name) {
    std::string k = depot ? "d" : "p";
    k += ruvo_cfg::ascii_lower(ruvo_cfg::trim(name));
    return k;
  }

  std::unordered_map<std::string, std::size_t> first_;
};

}  // namespace ruvo_map::ailists::detail
