// Reading arguments strictly, Base64 and lossy path texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_launcher_api/conventions.hpp"

using namespace ruvo_launcher_api;
using nlohmann::json;

namespace {

// "ok" or the error text, for one table of cases over every argument type.
template <class T>
std::string read(const json& args, const char* name = "x") {
  // The type is chosen by the caller and success shrinks to "ok", so that arguments of different
  // types fit into one table of texts.
  auto value = arg<T>(args, name);
  return value ? "ok" : value.error();
}

}  // namespace

TEST(Arguments, AreReadStrictlyAsTheirType) {
  struct Case {
    const char* what;
    std::string got;
    std::string want;  // "ok" or the start of the error text
  };
  // This is the largest unsigned 64-bit number, 2^64 - 1; it would not fit a signed one.
  const json big = json::parse("18446744073709551615");
  // A value of the wrong kind is an "invalid type", a whole number outside the range an "invalid
  // value": 4294967295 is a good u32, 4294967296 is not. Nothing is converted, so "12" and even
  // 12.0 are no u32, though the integer 3 is accepted as a float. A missing argument counts as
  // null, which optional and plain JSON types accept. Arguments that are no object behave as if
  // the name were missing.
  const Case cases[] = {
      {"text", read<std::string>({{"x", "a"}}), "ok"},
      {"text from a number", read<std::string>({{"x", 5}}), "x: invalid type: integer `5`, expected a string"},
      {"missing text", read<std::string>(json::object()), "x: invalid type: null, expected a string"},
      {"null text", read<std::string>({{"x", nullptr}}), "x: invalid type: null"},
      {"optional text absent", read<std::optional<std::string>>(json::object()), "ok"},
      {"optional text null", read<std::optional<std::string>>({{"x", nullptr}}), "ok"},
      {"optional text as list", read<std::optional<std::string>>({{"x", json::array()}}), "x: invalid type: a sequence"},
      {"boolean", read<bool>({{"x", false}}), "ok"},
      {"boolean from 1", read<bool>({{"x", 1}}), "x: invalid type: integer `1`, expected a boolean"},
      {"u32 max", read<std::uint32_t>({{"x", 4294967295U}}), "ok"},
      {"u32 over", read<std::uint32_t>({{"x", 4294967296ULL}}), "x: invalid value: integer `4294967296`, expected u32"},
      {"u32 negative", read<std::uint32_t>({{"x", -1}}), "x: invalid value: integer `-1`, expected u32"},
      {"u32 fraction", read<std::uint32_t>({{"x", 12.5}}), "x: invalid type: floating point `12.5`, expected u32"},
      {"u32 whole float", read<std::uint32_t>({{"x", 12.0}}), "x: invalid type: floating point"},
      {"u32 from digits", read<std::uint32_t>({{"x", "12"}}), "x: invalid type: string \"12\", expected u32"},
      {"u64 max", read<std::uint64_t>({{"x", big}}), "ok"},
      {"u8 over", read<std::optional<std::uint8_t>>({{"x", 256}}), "x: invalid value: integer `256`, expected u8"},
      {"i32 negative", read<std::int32_t>({{"x", -2147483648LL}}), "ok"},
      {"i32 under", read<std::int32_t>({{"x", -2147483649LL}}), "x: invalid value"},
      {"f32 from integer", read<std::optional<float>>({{"x", 3}}), "ok"},
      {"f32 from text", read<std::optional<float>>({{"x", "3"}}), "x: invalid type: string"},
      {"any value", read<json>(json::object()), "ok"},
      {"list of texts", read<std::vector<std::string>>({{"x", {"a", "b"}}}), "ok"},
      {"list with a number", read<std::vector<std::string>>({{"x", {"a", 1}}}), "x: invalid type: integer `1`"},
      {"list of JSON", read<std::vector<json>>({{"x", {1, "a", nullptr}}}), "ok"},
      {"arguments no object", read<std::optional<bool>>(json::array({true})), "ok"},
      {"arguments a number", read<bool>(json(5)), "x: invalid type: null"},
  };
  for (const Case& c : cases) {
    // Some rows give just the start of the message, so the rest of it stays free.
    EXPECT_TRUE(c.got.starts_with(c.want)) << c.what << ": " << c.got;
  }
}

TEST(Arguments, KeepTheValueAndIgnoreOtherKeys) {
  const json args = {{"pid", 12}, {"other", "x"}, {"dx", 0.1}};
  EXPECT_EQ(arg<std::uint32_t>(args, "pid").value(), 12U);
  // The JSON holds 0.1 as a double; narrowed to float it is exactly 0.1F, so a plain comparison
  // works.
  EXPECT_EQ(arg<std::optional<float>>(args, "dx").value(), 0.1F);
  // A missing key cannot be told from an explicit null when plain JSON is asked for.
  EXPECT_EQ(arg<json>(args, "nothing").value(), json(nullptr));
}

TEST(Base64, PadsTheLastGroup) {
  // Three bytes become four characters. One byte left over gives two characters and "==", two give
  // three and "=": "f" is 0x66, whose bits 011001 and 10 filled up with zeros give Z and g. The
  // last two rows reach the characters + and / of the alphabet.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"}, {"\xfb\xff", "+/8="}};
  for (const auto& [in, out] : cases) {
    // The cast makes the byte 0xFF count as 255 where char is signed. The length is passed along,
    // so a zero byte would not end the input.
    EXPECT_EQ(base64(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), out) << in;
  }
}

TEST(PathText, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(lossy_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  // 0xFF never occurs in UTF-8, and 0xC3 at the end lacks its second byte; each is replaced by
  // U+FFFD, written EF BF BD. The literals are split because b is a hexadecimal digit.
  EXPECT_EQ(lossy_utf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // 0xE9 would begin a character of three bytes, but the t after it does not continue one. So just
  // the one byte is replaced and the t survives.
  EXPECT_EQ(path_text(std::filesystem::path("/x/\xE9t\xE9")), "/x/\xEF\xBF\xBDt\xEF\xBF\xBD");
}
