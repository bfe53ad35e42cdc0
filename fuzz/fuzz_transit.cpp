// Any text as every transport document: no crash, every issue on line 0 or on
// a line the text has, records and issues in file order, every number finite,
// and the id checks (a table of folded ids) answering what a plain scan of the
// records in file order answers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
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

// Errors of one file with one of the starts and the ending; other issues may quote
// any text, so the ending alone would not do.
std::size_t count_issues(const std::vector<ruvo_transit::Issue>& issues, std::string_view file,
                         std::initializer_list<std::string_view> starts, std::string_view ending) {
  std::size_t n = 0;
  for (const auto& i : issues) {
    const std::string_view m = i.message;
    bool start = false;
    for (std::string_view s : starts) start = start || m.starts_with(s);
    n += i.error && i.file == file && start && m.ends_with(ending);
  }
  return n;
}

// Records whose id an earlier record already has, by a plain scan.
template <class Record>
std::size_t repeated_ids(const std::vector<Record>& records) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].id.empty()) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (ruvo_cfg::equals_ascii_nocase(records[j].id, records[i].id)) {
        ++n;
        break;
      }
    }
  }
  return n;
}

template <class Record>
bool has_id(const std::vector<Record>& records, std::string_view id) {
  for (const auto& r : records) {
    if (ruvo_cfg::equals_ascii_nocase(r.id, id)) return true;
  }
  return false;
}

std::size_t missing_blocks(const ruvo_transit::infra::Signals& s) {
  std::size_t n = 0;
  for (const auto& g : s.signals) n += g.block && !has_id(s.blocks, *g.block);
  for (const auto& k : s.blocks) {
    for (const auto& next : k.next) n += !has_id(s.blocks, next);
  }
  return n;
}

std::size_t missing_sections(const ruvo_transit::electric::Electrification& e) {
  std::size_t n = 0;
  for (const auto& s : e.spans) n += e.section(s.section) == nullptr;
  for (const auto& g : e.gaps) {
    for (const auto& id : g.between) n += e.section(id) == nullptr;
  }
  return n;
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
  require(count_issues(issues, "switches.cfg", {"switch id "}, " is used twice") == repeated_ids(switches.switches));
  require(count_issues(issues, "depots.cfg", {"depot id "}, " is used twice") == repeated_ids(depots.depots));
  require(count_issues(issues, "signals.cfg", {"signal id ", "block id "}, " is used twice") ==
          repeated_ids(signals.signals) + repeated_ids(signals.blocks));
  require(count_issues(issues, "signals.cfg", {"signal ", "block "}, " does not exist") == missing_blocks(signals));
  require(count_issues(issues, "catenary.cfg", {"section id "}, " is used twice") == repeated_ids(catenary.sections));
  require(count_issues(issues, "catenary.cfg", {"span: section ", "break: section "}, " does not exist") ==
          missing_sections(catenary));
  require(count_issues(issues, "thirdrail.cfg", {"span: section ", "break: section "}, " does not exist") ==
          missing_sections(third_rail));

  // The readers on the whole text, as a value would reach them.
  for (auto read : {doc::num, doc::parse_speed, doc::parse_length, doc::parse_duration, doc::parse_clock}) {
    require_finite(read(text));
  }
  (void)doc::flag(text);
  (void)doc::split_list(text, false);
  (void)doc::split_list(text, true);
  return 0;
}
