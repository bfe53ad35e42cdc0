// signals.cfg: the signals and the blocks of track they guard, with the checks
// that every block a signal or another block names exists.
#include "infra_detail.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_transit/infra.hpp"

namespace ruvo_transit::infra {

namespace {

// A kind that does not read is reported and leaves `s.kind` as initialised. The signal is kept
// either way.
void read_signal(const doc::Block& b, Signal& s, Issues& issues) {
  s.line = b.line;
  if (const auto v = b.get("kind")) {
    if (const auto k = SignalKind::from_name(*v)) {
      s.kind = *k;
    } else {
      issues.error(b.line_of("kind"), fmt::format("kind {} is not main, distant, shunt, block, speed or tram", *v));
    }
  }
  s.id = b.str("id");
  s.modes = modes_of(b, issues, true);
  if (const auto v = b.get("object")) s.object = detail::whole_i64(*v);
  // Stays unset when the key is missing, which `check_references` takes as a signal that names no
  // block.
  if (const auto v = b.get("block")) s.block = std::string(ruvo_transit::detail::trim(*v));
}

void read_track_block(const doc::Block& b, Block_& k, Issues& issues) {
  k.line = b.line;
  k.id = b.str("id");
  k.modes = modes_of(b, issues, true);
  // 0 stands for a length that was not given; `check_references` accepts it only if both ends are
  // known.
  k.length = b.metres("length").value_or(0.0F);
  k.next = b.list("next", false);
  k.from = b.vec3("from");
  k.to = b.vec3("to");
}

// `ids` holds every non-empty block id; a block with an empty id is a target too.
void check_references(const Signals& s, const ruvo_transit::detail::FoldedIds& ids, Issues& issues) {
  const bool empty_id = std::any_of(s.blocks.begin(), s.blocks.end(), [](const Block_& k) { return k.id.empty(); });
  const auto exists = [&](std::string_view id) { return id.empty() ? empty_id : ids.contains(id); };
  for (const Signal& g : s.signals) {
    // An unset block is no reference and passes. A block that is set but empty is looked up like
    // any other id.
    if (g.block && !exists(*g.block)) {
      issues.error(g.line, fmt::format("signal {}: block {} does not exist", g.id, *g.block));
    }
  }
  for (const Block_& k : s.blocks) {
    // Also catches a negative length or a NaN. With no length and only `from`, both this error and
    // the next are raised; with length 120 and only `from`, just the next one.
    if (!(k.length > 0) && !(k.from && k.to)) {
      issues.error(k.line, fmt::format("block {} has no length (give length, or from and to)", k.id));
    }
    if (k.from.has_value() != k.to.has_value()) {
      issues.error(k.line, fmt::format("block {}: give both from and to, or neither", k.id));
    }
    for (const std::string& next : k.next) {
      if (!exists(next)) issues.error(k.line, fmt::format("block {}: next block {} does not exist", k.id, next));
    }
  }
}

}  // namespace

Signals Signals::parse(std::string_view text, std::string_view file, std::vector<Issue>& out) {
  Issues issues{std::string(file)};
  Signals result;
  const std::vector<doc::Block> blocks = doc::parse(text, issues);
  // Counted beforehand so that both vectors can be reserved. The remainder may be too high because
  // unknown blocks are part of it: of 10 blocks with 4 signals and 1 unknown, room is made for 6
  // track blocks and 5 are used.
  const auto signal_blocks = std::count_if(blocks.begin(), blocks.end(), [](const doc::Block& b) { return b.name == "signal"; });
  result.signals.reserve(static_cast<std::size_t>(signal_blocks));
  result.blocks.reserve(blocks.size() - static_cast<std::size_t>(signal_blocks));
  for (const doc::Block& b : blocks) {
    if (b.name == "signal") {
      read_signal(b, result.signals.emplace_back(), issues);
    } else if (b.name == "block") {
      read_track_block(b, result.blocks.emplace_back(), issues);
    } else {
      issues.warn(b.line, fmt::format("unknown block [{}]", b.name));
    }
  }
  (void)detail::check_ids(result.signals, "signal", issues);
  // The set is complete only after the whole document has been read, which lets a signal or a
  // `next` list name a block that comes later.
  const auto block_ids = detail::check_ids(result.blocks, "block", issues);
  check_references(result, block_ids, issues);
  issues.append_to(out);
  return result;
}

}  // namespace ruvo_transit::infra
