// depots.cfg: the depots and the gates through which vehicles enter and leave them.
#include "infra_detail.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_transit/infra.hpp"

namespace ruvo_transit::infra {

namespace {

// Keeps a missing key apart from an empty value: the first gives none, the second an empty string.
std::optional<std::string> trimmed(const doc::Block& b, std::string_view key) {
  const auto v = b.get(key);
  return v ? std::optional<std::string>(ruvo_transit::detail::trim(*v)) : std::nullopt;
}

void read_depot(const doc::Block& b, Depot& d, Issues& issues) {
  d.line = b.line;
  b.each("gate", [&](const doc::Entry& e) {
    if (const auto point = ruvo_transit::detail::exactly_three(e.value)) {
      // Good gates are kept in file order, and a malformed one is reported and left out.
      d.gates.push_back(*point);
    } else {
      issues.error(e.line, fmt::format("a gate needs x y z, got `{}`", e.value));
    }
  });
  d.id = b.str("id");
  const auto name = b.get("name");
  d.name = name ? std::string(*name) : d.id;
  d.modes = modes_of(b, issues, true);
  // The limit is a double because a float cannot hold 2147483647 exactly and would round it up to
  // 2147483648. Capacity 12.9 gives 12 and -4 gives 0.
  if (const auto n = b.f32("capacity")) d.capacity = static_cast<std::uint32_t>(detail::cut_between(*n, 0, 2147483647.0));
  d.ai_group = trimmed(b, "ai_group");
  d.station = trimmed(b, "station");
  d.turning_loop = b.flag("turning_loop").value_or(false);
}

}  // namespace

Depots Depots::parse(std::string_view text, std::string_view file, std::vector<Issue>& out) {
  Issues issues{std::string(file)};
  Depots result;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  result.depots.reserve(blocks.size());
  for (const doc::Block& b : blocks) {
    if (!detail::is_kind(b, "depot", issues)) continue;
    read_depot(b, result.depots.emplace_back(), issues);
  }
  (void)detail::check_ids(result.depots, "depot", issues);
  // Looks at what was kept, not at what was written: a depot whose gates were all malformed gets
  // this warning on top of their errors.
  for (const Depot& d : result.depots) {
    if (d.gates.empty()) {
      issues.warn(d.line, fmt::format("depot {} has no gate: vehicles cannot enter or leave", d.id));
    }
  }
  issues.append_to(out);
  return result;
}

}  // namespace ruvo_transit::infra
