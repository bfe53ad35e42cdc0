/*
 * Reads JSON into a tree that keeps object members in text order, repeated keys included, which a
 * plain nlohmann object would lose. The parser drives Builder through its SAX events, and Builder
 * refuses input nested too deeply by returning false, which stops the parse. The tree can then be
 * turned into ordinary JSON, while the other functions here word a refusal or a value for
 * messages.
 */
#include "base/strict_json.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "ruvo_cfg/json_read.hpp"

namespace ruvo_launcher_lib::strict_json {

namespace {

using json = nlohmann::json;

// Containers still open lie on stack_, the innermost last. A finished value goes through put(),
// which hands it to the container on top or, with none open, makes it the result.
class Builder : public nlohmann::json_sax<json> {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return put(JsonNode{JsonNode::Kind::Scalar, json(nullptr), {}, {}}); }
  bool boolean(bool v) override { return put(JsonNode{JsonNode::Kind::Scalar, json(v), {}, {}}); }
  bool number_integer(number_integer_t v) override { return put(JsonNode{JsonNode::Kind::Scalar, json(v), {}, {}}); }
  bool number_unsigned(number_unsigned_t v) override {
    return put(JsonNode{JsonNode::Kind::Scalar, json(v), {}, {}});
  }
  bool number_float(number_float_t v, const string_t&) override {
    return put(JsonNode{JsonNode::Kind::Scalar, json(v), {}, {}});
  }
  bool string(string_t& v) override { return put(JsonNode{JsonNode::Kind::Scalar, json(std::move(v)), {}, {}}); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(JsonNode::Kind::Object); }
  bool key(string_t& k) override {
    // The key waits here until its value is complete, which for a nested container is only at its
    // closing bracket.
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonNode::Kind::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<JsonNode> result;

 private:
  bool open(JsonNode::Kind kind) {
    // Counts open containers before adding one: with a limit of 1, [1] passes and [[1]] is
    // refused; with 0 only a bare scalar passes.
    if (stack_.size() >= max_depth_) return false;
    JsonNode n;
    n.kind = kind;
    stack_.push_back(std::move(n));
    // Arrays get a slot too, though they never fill it, so that keys_ and stack_ stay the same
    // height and close() can pop both.
    keys_.emplace_back();
    return true;
  }
  bool close() {
    JsonNode done = std::move(stack_.back());
    // Popped before put(), which would otherwise take the finished container for its own parent.
    stack_.pop_back();
    keys_.pop_back();
    return put(std::move(done));
  }
  bool put(JsonNode n) {
    if (stack_.empty()) {
      result = std::move(n);
      return true;
    }
    JsonNode& parent = stack_.back();
    // In an object, keys[i] belongs to items[i], so both lists must grow together.
    if (parent.kind == JsonNode::Kind::Object) parent.keys.push_back(std::move(keys_.back()));
    parent.items.push_back(std::move(n));
    return true;
  }

  std::size_t max_depth_;
  std::vector<JsonNode> stack_;
  std::vector<std::string> keys_;
};

}  // namespace

json JsonNode::to_json() const {
  switch (kind) {
    case Kind::Scalar:
      return scalar;
    case Kind::Array: {
      json out = json::array();
      for (const JsonNode& item : items) out.push_back(item.to_json());
      return out;
    }
    case Kind::Object: {
      json out = json::object();
      // Assignment makes the last of repeated keys win: {"a":1,"a":2} becomes {"a":2}.
      for (std::size_t i = 0; i < keys.size(); ++i) out[keys[i]] = items[i].to_json();
      return out;
    }
  }
  return nullptr;
}

std::optional<JsonNode> parse_keeping_members(std::string_view text, std::size_t max_depth) {
  Builder builder(max_depth);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return std::move(builder.result);
}

std::string refusal(std::string_view text, std::size_t max_depth) {
  // The text is read a second time, by the configuration reader, only to get its message; the
  // fixed words serve when that reader accepts the text.
  const auto read = ruvo_cfg::json_read::read(text, max_depth);
  if (!read) return read.error().message;
  return "not JSON";
}

std::string kind_and_value(const nlohmann::json& v) {
  using json = nlohmann::json;
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string:
      // The replace handler puts a substitute for invalid UTF-8, where the default one would
      // throw.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "a sequence";
    default:
      return "a map";
  }
}

}  // namespace ruvo_launcher_lib::strict_json
