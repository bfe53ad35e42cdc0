// depot.json as text: read strictly over the member-keeping JSON reader (a
// repeated key, a wrong type or an integer out of its field's range fails the
// whole load, so that no save can drop what it did not understand), and
// written in the one form both the launcher and the engine write.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/strict_json.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"

namespace ruvo_launcher_lib::depot {

namespace {

using ruvo_launcher_lib::detail::JsonNode;
using nlohmann::json;

// A reading failure and where it happened ("buses[3].wear[0]"), put together
// on the way out so that the good path builds no text.
struct Problem {
  // Empty where the failure arises; each caller on the way out puts its own key or index in front.
  std::string where;
  std::string message;
};
using Step = tl::expected<void, Problem>;

Step problem(std::string message) { return tl::unexpected(Problem{{}, std::move(message)}); }

// The problem placed below the member `key`, or below the list index `index`.
Problem below(Problem p, std::string_view key) {
  // For a bad wear entry the path grows from the inside: "[0]", then "wear[0]", "[3].wear[0]" and
  // last "buses[3].wear[0]". The dot is left out before a bracket.
  if (p.where.empty()) {
    p.where = key;
  } else {
    p.where = fmt::format("{}{}{}", key, p.where.front() == '[' ? "" : ".", p.where);
  }
  return p;
}
Problem below(Problem p, std::size_t index) {
  p.where = fmt::format("[{}]{}{}", index, p.where.empty() || p.where.front() == '[' ? "" : ".", p.where);
  return p;
}

std::string number_text(const json& n) { return n.dump(); }

std::string found(const JsonNode& n) {
  if (n.kind == JsonNode::Kind::Array) return "an array";
  if (n.kind == JsonNode::Kind::Object) return "an object";
  const json& v = n.scalar;
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  if (v.is_string()) return "a text";
  // Floats are named apart from integers because an integer field refuses even 3.0, and "the
  // number 3.0" alone would not tell the user why.
  if (v.is_number_float()) return fmt::format("the number {} (with a fraction or an exponent)", number_text(v));
  return fmt::format("the integer {}", number_text(v));
}

Step wrong_type(const JsonNode& n, std::string_view expected) {
  return problem(fmt::format("invalid type: {}, expected {}", found(n), expected));
}

bool is_scalar(const JsonNode& n) { return n.kind == JsonNode::Kind::Scalar; }

Step read_value(JsonNode& n, std::string& out) {
  if (!is_scalar(n) || !n.scalar.is_string()) return wrong_type(n, "a text");
  // The text is moved out of the node, so a node can be read only once.
  out = std::move(*n.scalar.get_ptr<std::string*>());
  return {};
}

// Whatever is neither of the two unsigned types is called signed 32-bit, so a field of another
// integer type needs its own line here.
template <class Int>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<Int, std::uint64_t>) return "an unsigned 64-bit integer";
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "an unsigned 32-bit integer";
  return "a signed 32-bit integer";
}

template <class Int>
  requires std::is_integral_v<Int>
Step read_value(JsonNode& n, Int& out) {
  // Anything held as a float is refused before the range is looked at, so no fraction is ever cut
  // off silently.
  if (!is_scalar(n) || !n.scalar.is_number() || n.scalar.is_number_float()) return wrong_type(n, integer_name<Int>());
  if (n.scalar.is_number_unsigned()) {
    const auto v = n.scalar.get<std::uint64_t>();
    // Compared at 64 bits before narrowing: 4294967296 for an unsigned 32-bit field is above
    // 4294967295 and fails, where a bare cast would store 0.
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      out = static_cast<Int>(v);
      return {};
    }
  } else {
    const auto v = n.scalar.get<std::int64_t>();
    // For an unsigned field the minimum is 0, so -1 fails here. The test for v < 0 comes before
    // the cast to unsigned, which would turn a valid -5 into a huge number and refuse it.
    if (v >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
        (v < 0 || static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))) {
      out = static_cast<Int>(v);
      return {};
    }
  }
  return problem(fmt::format("invalid value: {}, expected {}", number_text(n.scalar), integer_name<Int>()));
}

// Integers are welcome here too: 12 reads as 12.0.
Step read_value(JsonNode& n, double& out) {
  if (!is_scalar(n) || !n.scalar.is_number()) return wrong_type(n, "a number");
  const double v = n.scalar.get<double>();
  // A number past the double's range would be written back as null.
  if (!std::isfinite(v)) return problem("invalid value: the number is out of range");
  out = v;
  return {};
}

Step read_value(JsonNode& n, float& out) {
  double v = 0;
  if (auto r = read_value(n, v); !r) return r;
  // Checked before the cast, since converting a double beyond the float's range is undefined
  // behaviour. Digits a float cannot hold are merely rounded.
  if (std::fabs(v) > std::numeric_limits<float>::max()) {
    return problem(fmt::format("invalid value: {}, expected a 32-bit float", number_text(n.scalar)));
  }
  out = static_cast<float>(v);
  return {};
}

// Reads each element into a fresh item and appends it only on success. The first bad element ends
// the list with its index in the path; what was read before it stays in `out`, which does no harm
// as parse() hands out no depot after a failure.
template <class T>
Step read_list(JsonNode& n, std::vector<T>& out, Step (*element)(JsonNode&, T&)) {
  if (n.kind != JsonNode::Kind::Array) return wrong_type(n, "a list");
  out.clear();
  out.reserve(n.items.size());
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    T item{};
    if (auto r = element(n.items[i], item); !r) return tl::unexpected(below(std::move(r.error()), i));
    out.push_back(std::move(item));
  }
  return {};
}

// One key and the function that reads its value into the record. Plain function pointers, which
// lambdas without captures convert to, let the tables be constexpr.
template <class Record>
struct Field {
  std::string_view name;
  Step (*read)(JsonNode&, Record&);
};

// The member's C++ name becomes the key in the file, so renaming a member in the struct also
// changes what depot.json must contain.
#define RUVO_DEPOT_FIELD(Record, member) \
  Field<Record> { #member, [](JsonNode& n, Record& r) { return read_value(n, r.member); } }

// Keys come in any order; a key the table does not name is passed over, but
// may not come twice either.
template <class Record, std::size_t N>
Step read_record(JsonNode& n, const std::array<Field<Record>, N>& fields, Record& out, std::string_view what) {
  // `seen` has one bit per field, so a table can hold 32 at most.
  static_assert(N <= 32);
  if (n.kind != JsonNode::Kind::Object) return wrong_type(n, what);
  std::uint32_t seen = 0;
  std::vector<std::string_view> unknown;
  std::size_t next = 0;  // files list the keys in table order: look there first
  for (std::size_t i = 0; i < n.keys.size(); ++i) {
    const std::string_view key = n.keys[i];
    // The guess is checked against N first, as `next` is N after the last field. With the keys
    // "id", "bus" of a bus, "id" is found at 0; the guess "name" then misses, the search finds
    // "bus" at 2, and the next guess is 3.
    std::size_t at = next < N && fields[next].name == key ? next : N;
    for (std::size_t j = 0; at == N && j < N; ++j) {
      if (fields[j].name == key) at = j;
    }
    if (at == N) {
      unknown.push_back(key);
      continue;
    }
    // Tested before the value is read, so a second value never overwrites the first.
    if ((seen & (1U << at)) != 0) return problem(fmt::format("duplicate field `{}`", key));
    seen |= 1U << at;
    next = at + 1;
    if (auto r = fields[at].read(n.items[i], out); !r) return tl::unexpected(below(std::move(r.error()), key));
  }
  // Sorting brings equal names side by side, so one pass over neighbours finds a repeated one.
  std::sort(unknown.begin(), unknown.end());
  if (const auto twice = std::adjacent_find(unknown.begin(), unknown.end()); twice != unknown.end()) {
    return problem(fmt::format("duplicate field `{}`", *twice));
  }
  // A key that is absent is no error: its member keeps the value the record started with.
  return {};
}

// An entry is a pair such as ["name", 0.5]: exactly two items, in that order. A failure inside it
// is placed at [0] or [1].
Step read_wear_entry(JsonNode& n, WearEntry& out) {
  if (n.kind != JsonNode::Kind::Array || n.items.size() != 2) {
    const std::string what = n.kind == JsonNode::Kind::Array ? fmt::format("an array of {}", n.items.size()) : found(n);
    return problem(fmt::format("invalid wear entry: {}, expected [name, number]", what));
  }
  if (auto r = read_value(n.items[0], out.name); !r) return tl::unexpected(below(std::move(r.error()), 0));
  if (auto r = read_value(n.items[1], out.value); !r) return tl::unexpected(below(std::move(r.error()), 1));
  return {};
}

// Declared ahead because the tables below point to these readers, while the readers themselves
// need the tables.
Step read_run(JsonNode& n, Run& out);
Step read_bus(JsonNode& n, DepotBus& out);

// Same order as write_run writes, so that the first guess in read_record hits for every key of a
// saved file.
constexpr std::array<Field<Run>, 10> kRunFields = {
    RUVO_DEPOT_FIELD(Run, time),    RUVO_DEPOT_FIELD(Run, map),     RUVO_DEPOT_FIELD(Run, line),
    RUVO_DEPOT_FIELD(Run, tour),    RUVO_DEPOT_FIELD(Run, metres),  RUVO_DEPOT_FIELD(Run, seconds),
    RUVO_DEPOT_FIELD(Run, stops),   RUVO_DEPOT_FIELD(Run, tickets), RUVO_DEPOT_FIELD(Run, crashes),
    RUVO_DEPOT_FIELD(Run, fuel),
};

// The count must match the entries: with too few, the array would be filled up with fields that
// have an empty name and a null reader.
constexpr std::array<Field<DepotBus>, 19> kBusFields = {
    RUVO_DEPOT_FIELD(DepotBus, id),
    RUVO_DEPOT_FIELD(DepotBus, name),
    RUVO_DEPOT_FIELD(DepotBus, bus),
    RUVO_DEPOT_FIELD(DepotBus, paint),
    RUVO_DEPOT_FIELD(DepotBus, plate),
    RUVO_DEPOT_FIELD(DepotBus, number),
    RUVO_DEPOT_FIELD(DepotBus, added),
    RUVO_DEPOT_FIELD(DepotBus, last_used),
    RUVO_DEPOT_FIELD(DepotBus, sessions),
    RUVO_DEPOT_FIELD(DepotBus, metres),
    RUVO_DEPOT_FIELD(DepotBus, seconds),
    RUVO_DEPOT_FIELD(DepotBus, stops),
    RUVO_DEPOT_FIELD(DepotBus, tickets),
    RUVO_DEPOT_FIELD(DepotBus, takings),
    RUVO_DEPOT_FIELD(DepotBus, crashes),
    RUVO_DEPOT_FIELD(DepotBus, fuel_used),
    Field<DepotBus>{"wear", [](JsonNode& n, DepotBus& b) { return read_list(n, b.wear, read_wear_entry); }},
    Field<DepotBus>{"history", [](JsonNode& n, DepotBus& b) { return read_list(n, b.history, read_run); }},
    RUVO_DEPOT_FIELD(DepotBus, group),
};

// A plain function for read_list to point at, as read_value is a whole set of overloads and
// templates.
Step read_text_item(JsonNode& n, std::string& out) { return read_value(n, out); }

constexpr std::array<Field<Depot>, 2> kDepotFields = {
    Field<Depot>{"buses", [](JsonNode& n, Depot& d) { return read_list(n, d.buses, read_bus); }},
    Field<Depot>{"groups", [](JsonNode& n, Depot& d) { return read_list(n, d.groups, read_text_item); }},
};

#undef RUVO_DEPOT_FIELD

Step read_run(JsonNode& n, Run& out) { return read_record(n, kRunFields, out, "a run object"); }
Step read_bus(JsonNode& n, DepotBus& out) { return read_record(n, kBusFields, out, "a bus object"); }

// Why the text is no JSON, in the JSON library's words (with line and column).
std::string syntax_problem(std::string_view text) {
  // Asked first, because text that is merely nested too deep may be valid JSON to the library,
  // which would then have no error to report.
  if (!ruvo_cfg::json_read::depth_within(text)) {
    return fmt::format("the JSON nests deeper than {} levels", ruvo_cfg::json_read::kMaxDepth);
  }
  // Parses the text a second time, only to get the library's message; the result is thrown away.
  // This runs on the failure path alone.
  try {
    (void)json::parse(text);
  } catch (const json::exception& e) {
    std::string_view message = e.what();
    // Cuts the library's tag, such as "[json.exception.parse_error.101] ", so that the message
    // starts with its words.
    if (message.starts_with("[json.exception.")) message.remove_prefix(std::min(message.find("] ") + 2, message.size()));
    return std::string(message);
  }
  // Reached when the library accepts a text that the member-keeping reader refused.
  return "the text is not readable JSON";
}

// --- writing ---

class Writer {
 public:
  explicit Writer(std::size_t size_hint) { out_.reserve(size_hint); }
  // Moves the text out, so this is the last call on a writer.
  std::string take() { return std::move(out_); }

  // Each open needs its close, or the indentation of all that follows is off.
  void open(char bracket) { out_.push_back(bracket); ++level_; }
  // `empty` must say whether any item was written: true keeps the brackets together as [], false
  // puts the closing one on its own line at the outer level.
  void close(char bracket, bool empty) {
    --level_;
    if (!empty) line();
    out_.push_back(bracket);
  }
  // The start of the next element of the open list or object.
  void item(bool first) {
    if (!first) out_.push_back(',');
    line();
  }
  // The name is written as it is, without escaping, so it must hold no quote, backslash or control
  // character.
  void key(std::string_view name, bool first = false) {
    item(first);
    out_.push_back('"');
    out_.append(name);
    out_.append("\": ");
  }
  // The type of `v` picks the overload of value(), and with it the form in the file.
  template <class T>
  void member(std::string_view name, const T& v, bool first = false) {
    key(name, first);
    value(v);
  }
  void value(std::string_view text) {
    // Texts from JSON or ICU are UTF-8 already; anything else becomes U+FFFD
    // rather than a file no reader takes.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      const std::string clean = ruvo_launcher_lib::detail::lossy_utf8(text);
      escaped(clean);
    } else {
      escaped(text);
    }
  }
  void value(std::uint64_t n) { integer(n); }
  void value(std::uint32_t n) { integer(n); }
  void value(std::int32_t n) { integer(n); }
  void value(double d) { floating(d); }
  // Kept apart from double on purpose: 0.1F is written as 0.1, but widened first it would come out
  // as 0.10000000149011612.
  void value(float f) { floating(f); }

 private:
  void line() {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(level_) * 2, ' ');
  }
  template <class Int>
  void integer(Int n) {
    // Room enough for any value: the longest, an unsigned 64-bit one, has 20 digits, so the
    // conversion cannot fail.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
  }
  // The shortest text that reads back as the same value, with ".0" on a whole
  // number so that it reads as a floating-point number everywhere.
  template <class Float>
  void floating(Float v) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(v)) {
      out_.append("null");
      return;
    }
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view digits(buf, static_cast<std::size_t>(r.ptr - buf));
    out_.append(digits);
    // 12 becomes 12.0, while 0.5 and 1e+30 already show what they are and stay.
    if (digits.find_first_of(".e") == std::string_view::npos) out_.append(".0");
  }
  void escaped(std::string_view text) {
    out_.push_back('"');
    // Start of the stretch not yet copied. Plain characters are appended in one piece when a
    // special one or the end is met: for a"b the quote at 1 flushes a, writes its escape and sets
    // this to 2, and the last append adds b.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(text.substr(plain, i - plain));
      plain = i + 1;
      switch (c) {
        case '"': out_.append("\\\""); break;
        case '\\': out_.append("\\\\"); break;
        case '\b': out_.append("\\b"); break;
        case '\f': out_.append("\\f"); break;
        case '\n': out_.append("\\n"); break;
        case '\r': out_.append("\\r"); break;
        case '\t': out_.append("\\t"); break;
        default: out_.append(fmt::format("\\u{:04x}", c));
      }
    }
    out_.append(text.substr(plain));
    out_.push_back('"');
  }

  std::string out_;
  int level_ = 0;
};

// The names here must match those in kRunFields, which come from the struct's members; a name the
// table lacks would be passed over on loading.
void write_run(Writer& w, const Run& r) {
  w.open('{');
  w.member("time", r.time, true);
  w.member("map", r.map);
  w.member("line", r.line);
  w.member("tour", r.tour);
  w.member("metres", r.metres);
  w.member("seconds", r.seconds);
  w.member("stops", r.stops);
  w.member("tickets", r.tickets);
  w.member("crashes", r.crashes);
  w.member("fuel", r.fuel);
  w.close('}', false);
}

// A new field of a bus needs its line here, its entry in kBusFields at the same place and a higher
// count there.
void write_bus(Writer& w, const DepotBus& b) {
  w.open('{');
  w.member("id", b.id, true);
  w.member("name", b.name);
  w.member("bus", b.bus);
  w.member("paint", b.paint);
  w.member("plate", b.plate);
  w.member("number", b.number);
  w.member("added", b.added);
  w.member("last_used", b.last_used);
  w.member("sessions", b.sessions);
  w.member("metres", b.metres);
  w.member("seconds", b.seconds);
  w.member("stops", b.stops);
  w.member("tickets", b.tickets);
  w.member("takings", b.takings);
  w.member("crashes", b.crashes);
  w.member("fuel_used", b.fuel_used);
  w.key("wear");
  w.open('[');
  for (std::size_t i = 0; i < b.wear.size(); ++i) {
    w.item(i == 0);
    // The pair read_wear_entry expects, name first. It always has two items, hence the false on
    // closing it.
    w.open('[');
    w.item(true);
    w.value(b.wear[i].name);
    w.item(false);
    w.value(b.wear[i].value);
    w.close(']', false);
  }
  w.close(']', b.wear.empty());
  w.key("history");
  w.open('[');
  for (std::size_t i = 0; i < b.history.size(); ++i) {
    w.item(i == 0);
    write_run(w, b.history[i]);
  }
  w.close(']', b.history.empty());
  w.member("group", b.group);
  w.close('}', false);
}

}  // namespace

ruvo_cfg::Result<Depot> parse(std::string_view text) {
  // The depth limit is the same one syntax_problem tests, so a text refused for its nesting gets
  // the matching message.
  std::optional<JsonNode> root = ruvo_launcher_lib::detail::parse_keeping_members(text, ruvo_cfg::json_read::kMaxDepth);
  if (!root) return ruvo_cfg::fail(syntax_problem(text), ruvo_cfg::ErrorKind::InvalidData);
  Depot depot;
  if (auto r = read_record(*root, kDepotFields, depot, "the depot object"); !r) {
    // Only the message is moved out of the problem; the path is still intact for the next line,
    // which adds it as context unless the failure lies at the top level.
    ruvo_cfg::Error e(std::move(r.error().message), ruvo_cfg::ErrorKind::InvalidData);
    return ruvo_cfg::fail(r.error().where.empty() ? e : e.context(r.error().where));
  }
  return depot;
}

std::string to_text(const Depot& depot) {
  // About 1 KiB a bus with a little wear and history.
  Writer w(256 + depot.buses.size() * 1024);
  // Both lists are written even when empty, so an empty depot still has "buses": [] and "groups":
  // [] on lines of their own.
  w.open('{');
  w.key("buses", true);
  w.open('[');
  for (std::size_t i = 0; i < depot.buses.size(); ++i) {
    w.item(i == 0);
    write_bus(w, depot.buses[i]);
  }
  w.close(']', depot.buses.empty());
  w.key("groups");
  w.open('[');
  for (std::size_t i = 0; i < depot.groups.size(); ++i) {
    w.item(i == 0);
    // Group names are bare texts in the list, the form read_text_item takes.
    w.value(depot.groups[i]);
  }
  w.close(']', depot.groups.empty());
  w.close('}', false);
  // The text ends with the closing brace, without a line break after it.
  return w.take();
}

}  // namespace ruvo_launcher_lib::depot
