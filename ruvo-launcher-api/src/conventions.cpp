/*
 * Holds the rules by which commands read their JSON arguments and put errors and bytes into text.
 * A command asks arg for a named value of a C++ type; arg finds the JSON value and the Reader
 * chosen by that type either converts it or says why it cannot. Readers for lists and optionals
 * call the Reader of their element, so the types nest. Nothing is converted loosely: a number in a
 * string is refused, and so is 3.0 where an integer is wanted. The only shared state is one
 * constant null value.
 */
#include "ruvo_launcher_api/conventions.hpp"

#include <cstdint>
#include <limits>
#include <type_traits>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "ruvo_launcher_lib/base/strict_json.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;

// Builds the message for a value of the wrong kind; a number of the right kind that is out of
// range gets an "invalid value" message from the integer reader instead.
std::string mismatch(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", ruvo_launcher_lib::strict_json::kind_and_value(v), expected);
}

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
}

// Each reader answers the value, or the reason it cannot be one.
template <class T>
struct Reader;

template <>
struct Reader<std::string> {
  static Answer<std::string> read(const json& v) {
    if (!v.is_string()) return tl::unexpected(mismatch(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct Reader<bool> {
  static Answer<bool> read(const json& v) {
    if (!v.is_boolean()) return tl::unexpected(mismatch(v, "a boolean"));
    return v.get<bool>();
  }
};

// Covers the integer types in one template; bool is integral as well, but its full specialization
// above takes precedence. The JSON library keeps parsed non-negative numbers as unsigned and
// negative ones as signed, so both kinds are handled.
template <class T>
  requires std::is_integral_v<T>
struct Reader<T> {
  static Answer<T> read(const json& v) {
    constexpr auto name = integer_name<T>();
    if (v.is_number_unsigned()) {
      const auto n = v.get<std::uint64_t>();
      // The range is tested at 64 bits before narrowing, so 256 for a u8 is refused here instead
      // of turning into 0.
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
      return tl::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name));
    }
    if (v.is_number_integer()) {
      // Values built in the program (not parsed) keep a signed kind even when
      // they are not negative.
      const auto n = v.get<std::int64_t>();
      if constexpr (std::is_signed_v<T>) {
        if (n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
      } else {
        // The sign is tested first because the cast would turn -1 into 18446744073709551615, which
        // a u64 would then accept as its largest value.
        if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) return static_cast<T>(n);
      }
      return tl::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name));
    }
    return tl::unexpected(mismatch(v, name));
  }
};

// Integers are accepted too, since is_number covers every number kind. The value is read as a
// double and then narrowed, so digits beyond a float's precision are lost.
template <>
struct Reader<float> {
  static Answer<float> read(const json& v) {
    if (!v.is_number()) return tl::unexpected(mismatch(v, "f32"));
    return static_cast<float>(v.get<double>());
  }
};

// A number from the page as it was written: a double holds any JSON number
// the page sends without the error a float would add (0.2 stays 0.2).
template <>
struct Reader<double> {
  static Answer<double> read(const json& v) {
    if (!v.is_number()) return tl::unexpected(mismatch(v, "f64"));
    return v.get<double>();
  }
};

// Takes any value as it is, so a missing argument arrives as JSON null and the command must deal
// with it.
template <>
struct Reader<json> {
  static Answer<json> read(const json& v) { return v; }
};

template <class E>
struct Reader<std::vector<E>> {
  static Answer<std::vector<E>> read(const json& v) {
    if (!v.is_array()) return tl::unexpected(mismatch(v, "a sequence"));
    std::vector<E> out;
    out.reserve(v.size());
    // The first element that fails ends the reading with its own message, which does not give the
    // position in the list.
    for (const json& element : v) {
      auto e = Reader<E>::read(element);
      if (!e) return tl::unexpected(std::move(e.error()));
      out.push_back(std::move(*e));
    }
    return out;
  }
};

template <class E>
struct Reader<std::optional<E>> {
  static Answer<std::optional<E>> read(const json& v) {
    // Null means "not given" and is not an error; any other value must fully suit the inner type,
    // so a wrong kind is still refused and not treated as absent.
    if (v.is_null()) return std::optional<E>();
    auto e = Reader<E>::read(v);
    if (!e) return tl::unexpected(std::move(e.error()));
    return std::optional<E>(std::move(*e));
  }
};

// The AI-lists editor's records are read by the editor's own strict reader.
template <>
struct Reader<std::vector<ruvo_launcher_lib::ai_lists::GroupJson>> {
  static Answer<std::vector<ruvo_launcher_lib::ai_lists::GroupJson>> read(const json& v) {
    auto groups = ruvo_launcher_lib::ai_lists::read_groups(v);
    if (!groups) return tl::unexpected(err(groups.error()));
    return std::move(*groups);
  }
};

template <>
struct Reader<std::vector<ruvo_launcher_lib::ai_lists::RuleJson>> {
  static Answer<std::vector<ruvo_launcher_lib::ai_lists::RuleJson>> read(const json& v) {
    auto rules = ruvo_launcher_lib::ai_lists::read_rules(v);
    if (!rules) return tl::unexpected(err(rules.error()));
    return std::move(*rules);
  }
};

// A static object, because arg keeps a pointer to it while reading.
const json& null_value() {
  static const json null;
  return null;
}

}  // namespace

template <class T>
Answer<T> arg(const json& args, std::string_view name) {
  // A missing name, or arguments that are not an object, are read as null. An optional type then
  // comes out empty, while a plain string or number type fails with a message that begins with the
  // argument's name.
  const json* value = &null_value();
  if (args.is_object()) {
    const auto it = args.find(name);
    if (it != args.end()) value = &*it;
  }
  auto read = Reader<T>::read(*value);
  if (!read) return tl::unexpected(fmt::format("{}: {}", name, read.error()));
  return read;
}

#define RUVO_ARG(T)                                                  \
  template Answer<T> arg<T>(const json&, std::string_view);          \
  template Answer<std::optional<T>> arg<std::optional<T>>(const json&, std::string_view);
// The template's body is in this source file, so a type used by other sources needs an entry here
// or the program will not link. Each entry provides both the type and its optional form; plain
// json is listed apart because it has no optional form here.
RUVO_ARG(std::string)
RUVO_ARG(bool)
RUVO_ARG(std::uint8_t)
RUVO_ARG(std::uint32_t)
RUVO_ARG(std::uint64_t)
RUVO_ARG(std::int32_t)
RUVO_ARG(float)
RUVO_ARG(double)
RUVO_ARG(std::vector<std::string>)
RUVO_ARG(std::vector<json>)
RUVO_ARG(std::vector<ruvo_launcher_lib::ai_lists::GroupJson>)
RUVO_ARG(std::vector<ruvo_launcher_lib::ai_lists::RuleJson>)
#undef RUVO_ARG
template Answer<json> arg<json>(const json&, std::string_view);

std::string err(const std::error_code& error) { return error.message(); }

std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes gives four characters, so 4 bytes reserve (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // One or two bytes left over are filled up with zero bits and "=". The single byte 0x4D gives
  // the 6-bit values 19 and 16, so the result is "TQ==".
  if (const std::size_t rest = size - i; rest > 0) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (rest == 2 ? std::uint32_t{data[i + 1]} << 8 : 0U);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::string out;
  out.reserve(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // The macro moves i past the sequence it read and sets c negative when that is ill-formed.
    // Good sequences are copied byte for byte and bad ones become U+FFFD, so "a", 0xFF, "b" keeps
    // both letters with one replacement mark between them.
    U8_NEXT(s, i, length, c);
    if (c >= 0) {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

}  // namespace ruvo_launcher_api
