// Any text as every transport document: no crash, every issue on line 0 or on
// a line the text has, records and issues in file order, every number finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_transit/doc.hpp"
#include "ruvo_transit/electric.hpp"
#include "ruvo_transit/infra.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void require_finite(std::optional<float> v) { require(!v || std::isfinite(*v)); }

// Lines end at each line feed; a last line without one counts when it is not empty.
std::size_t line_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n + (!text.empty() && text.back() != '\n');
}

void check_issues(const std::vector<ruvo_transit::Issue>& issues, std::size_t lines) {
  for (const auto& i : issues) require(i.line <= lines && !i.file.empty() && !i.message.empty());
}

void check_blocks(const std::vector<ruvo_transit::doc::Block>& blocks, std::size_t lines) {
  std::size_t last = 0;
  for (const auto& b : blocks) {
    require(b.line > last && b.line <= lines);
    last = b.line;
    for (const auto& e : b.entries) {
      require(e.line > last && e.line <= lines);
      last = e.line;
    }
    for (const char* key : {"speed", "length", "dwell", "x", "pos"}) {
      require_finite(b.f32(key));
      require_finite(b.speed(key));
      require_finite(b.metres(key));
      require_finite(b.seconds(key));
      if (const auto p = b.vec3(key)) require(std::isfinite((*p)[0]) && std::isfinite((*p)[1]) && std::isfinite((*p)[2]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ruvo_transit;  // NOLINT: the parsers under test
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = line_count(text);

  Issues syntax("any.cfg");
  check_blocks(doc::parse(text, syntax), lines);
  for (const auto& i : syntax.issues) require(i.line >= 1);
  check_issues(syntax.issues, lines);

  std::vector<Issue> issues;
  const auto network = infra::Network::parse(text, "network.cfg", issues);
  const auto switches = infra::Switches::parse(text, "switches.cfg", issues);
  const auto depots = infra::Depots::parse(text, "depots.cfg", issues);
  const auto signals = infra::Signals::parse(text, "signals.cfg", issues);
  const auto catenary = electric::Electrification::parse(text, "catenary.cfg", false, issues);
  const auto third_rail = electric::Electrification::parse(text, "thirdrail.cfg", true, issues);
  check_issues(issues, lines);
  for (const auto& s : switches.switches) require(s.branches >= 2 && s.branches <= 8 && s.straight_path <= 255);
  for (const auto& d : depots.depots) require(d.capacity <= 2147483647U);
  for (const auto* e : {&catenary, &third_rail}) require(e->wires == 1 || e->wires == 2);
  (void)network;
  (void)signals;

  // The readers on the whole text, as a value would reach them.
  for (auto read : {doc::num, doc::parse_speed, doc::parse_length, doc::parse_duration, doc::parse_clock}) {
    require_finite(read(text));
  }
  (void)doc::flag(text);
  (void)doc::split_list(text, false);
  (void)doc::split_list(text, true);
  return 0;
}
