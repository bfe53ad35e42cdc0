/*
 * Round trips between the test encoder and SessionCode::decode. CodeFields become text through
 * encode_session, or step by step through code_body, with_checksum and code_chars when a test has
 * to read or alter the bytes, and the result is compared with the fields or with a whole error
 * text. Since messages are matched in full, a changed wording fails here just like a changed rule.
 * The last test covers looks_like_code, which sorts text before any decoding.
 */
#include "ruvo_net/session_code.hpp"

#include <gtest/gtest.h>

#include "ruvo_testing/session_encoder.hpp"

namespace {

using ruvo_net::SessionCode;
using ruvo_testing::net::CodeForm;
using ruvo_testing::net::CodeFields;
using ruvo_testing::net::encode_session;

// A text that decodes gives "decoded", which equals no error message, so an unexpected success
// shows up as an ordinary mismatch.
std::string error_of(std::string_view text) {
  auto got = SessionCode::decode(text);
  return got ? std::string("decoded") : got.error().message;
}

std::vector<std::string> host_texts(const SessionCode& code) {
  std::vector<std::string> out;
  for (const auto& s : code.addrs()) out.push_back(s.text());
  return out;
}

// Without separators and prefix: the characters as the decoder counts them.
std::string bare(std::string written) {
  std::erase(written, '-');
  // The dashes go first, so the four characters dropped here are exactly RUVO. A shorter text
  // would make substr throw.
  return written.substr(4);
}

TEST(SessionCode, EveryFormDecodesToWhatTheEngineEncoded) {
  struct Case {
    const char* name;
    CodeFields fields;
    std::vector<std::string> hosts;
  };
  // The ports touch both ends, 1 and 65535, and the second id fills all 48 bits. A code has one
  // port for all its addresses, so three addresses give three texts ending in :27015.
  const Case cases[] = {
      {"masked single", {18, {{192, 168, 1, 20}}, 27015, 0x123456789ABC, CodeForm::masked_single}, {"192.168.1.20:27015"}},
      {"plain single", {17, {{10, 0, 0, 5}}, 1, 0xFFFFFFFFFFFF, CodeForm::plain_single}, {"10.0.0.5:1"}},
      {"two addresses", {18, {{10, 0, 0, 5}, {25, 1, 2, 3}}, 65535, 42, CodeForm::masked_multi},
       {"10.0.0.5:65535", "25.1.2.3:65535"}},
      {"three addresses", {255, {{127, 0, 0, 1}, {127, 0, 0, 2}, {127, 0, 0, 3}}, 27015, 1, CodeForm::masked_multi},
       {"127.0.0.1:27015", "127.0.0.2:27015", "127.0.0.3:27015"}},
  };
  for (const Case& c : cases) {
    const std::string code = encode_session(c.fields);
    auto got = SessionCode::decode(code);
    ASSERT_TRUE(got) << c.name << ": " << code << ": " << got.error().message;
    EXPECT_EQ(got->protocol, c.fields.protocol) << c.name;
    EXPECT_EQ(got->port, c.fields.port) << c.name;
    EXPECT_EQ(got->id, c.fields.id) << c.name;
    EXPECT_EQ(host_texts(*got), c.hosts) << c.name;
  }
}

TEST(SessionCode, ThePlainFormCarriesItsIdUnscrambled) {
  const CodeFields fields{18, {{192, 168, 0, 9}}, 27015, 0x0000DEADBEEF, CodeForm::plain_single};
  const auto bytes = ruvo_testing::net::code_body(fields);
  std::uint64_t raw = 0;
  // The id is the last six of the 13 body bytes, highest byte first: 00 00 DE AD BE EF folds up to
  // 0xDEADBEEF.
  for (std::size_t i = 7; i < 13; ++i) raw = (raw << 8) | bytes[i];
  auto got = SessionCode::decode(encode_session(fields));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, raw);
}

TEST(SessionCode, CaseBlanksSeparatorsAndThePrefixDoNotMatter) {
  const CodeFields fields{18, {{10, 1, 2, 3}, {26, 4, 5, 6}}, 4000, 777, CodeForm::masked_multi};
  const std::string code = encode_session(fields);
  const std::string chars = bare(code);
  auto expected = SessionCode::decode(chars);
  ASSERT_TRUE(expected) << expected.error().message;
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string scattered = "ruVo";
  for (std::size_t i = 0; i < chars.size(); ++i) scattered += std::string(1, chars[i]) + (i % 3 == 0 ? " _" : "-\t");
  // The last variant holds a no-break space and an ideographic space, which take two and three
  // bytes in UTF-8, so blanks have to be recognised as whole characters and not byte by byte.
  const std::string variants[] = {
      code, lower, "  " + code + "\n", scattered, "Ruvo" + chars, "RUVO_" + chars,
      "RUVO-" + chars.substr(0, 10) + "\u00A0" + chars.substr(10) + "\u3000",
  };
  for (const std::string& v : variants) {
    auto got = SessionCode::decode(v);
    ASSERT_TRUE(got) << v << ": " << got.error().message;
    EXPECT_EQ(*got, *expected) << v;
  }
}

// Two addresses need 31 characters and are filled up to 32 with one A; three need 37 and get AAA
// up to 40. The single A may be left off, as the 31-character text shows, but a filler that is
// present must be all A.
TEST(SessionCode, PaddedLengthsAreCutOnlyWhenThePaddingIsAllA) {
  const std::string two = bare(encode_session({18, {{10, 0, 0, 1}, {10, 0, 0, 2}}, 27015, 5, CodeForm::masked_multi}));
  const std::string three =
      bare(encode_session({18, {{10, 0, 0, 1}, {10, 0, 0, 2}, {10, 0, 0, 3}}, 27015, 5, CodeForm::masked_multi}));
  ASSERT_EQ(two.size(), 32u);
  ASSERT_EQ(three.size(), 40u);
  ASSERT_TRUE(two.ends_with("A"));
  ASSERT_TRUE(three.ends_with("AAA"));
  EXPECT_EQ(SessionCode::decode(two)->hosts.size(), 2u);
  EXPECT_EQ(SessionCode::decode(two.substr(0, 31))->hosts.size(), 2u);
  EXPECT_EQ(SessionCode::decode(three)->hosts.size(), 3u);
  EXPECT_EQ(SessionCode::unpadded(two), two.substr(0, 31));
  EXPECT_EQ(SessionCode::unpadded(two.substr(0, 31) + "B"), std::nullopt);

  const auto length = [](int n) {
    return "a session code has 24, 32, 40 characters after RUVO- (this one has " + std::to_string(n) +
           ") - copy the whole code";
  };
  // A wrong filler is reported as a wrong length, so the message can name 32 although 32 is in its
  // own list.
  EXPECT_EQ(error_of(two.substr(0, 31) + "B"), length(32));
  EXPECT_EQ(error_of(three.substr(0, 37) + "AAB"), length(40));
  EXPECT_EQ(error_of(three.substr(0, 37) + "AA"), length(39));
  EXPECT_EQ(error_of(""), length(0));
  EXPECT_EQ(error_of("RUVO-"), length(0));
  EXPECT_EQ(error_of("RUVO-ABCD"), length(4));
  EXPECT_EQ(error_of(two.substr(0, 23)), length(23));
}

TEST(SessionCode, CharactersOutsideTheAlphabetAreNamed) {
  const std::string chars = bare(encode_session({}));
  // c may be longer than the one byte it replaces: U+00E9 is two bytes in UTF-8, and the message
  // has to quote it whole.
  const auto with_at = [&](std::size_t at, std::string_view c) {
    std::string s = chars;
    s.replace(at, 1, c);
    return s;
  };
  const auto look_alike = [](std::string_view c) {
    return "the character '" + std::string(c) +
           "' never appears in a session code - check the character that looks like it";
  };
  const auto foreign = [](std::string_view c) {
    return "the character '" + std::string(c) + "' is not part of a session code";
  };
  EXPECT_EQ(error_of(with_at(5, "O")), look_alike("O"));
  EXPECT_EQ(error_of(with_at(5, "o")), look_alike("O"));
  EXPECT_EQ(error_of(with_at(0, "0")), look_alike("0"));
  EXPECT_EQ(error_of(with_at(23, "i")), look_alike("I"));
  EXPECT_EQ(error_of(with_at(3, "!")), foreign("!"));
  EXPECT_EQ(error_of(with_at(3, "\u00E9")), foreign("\u00E9"));
  // The first bad character from the left is the one reported.
  EXPECT_EQ(error_of(with_at(20, "1").replace(2, 1, "?")), foreign("?"));
}

TEST(SessionCode, TheKindTagMustFitTheLength) {
  const auto body = ruvo_testing::net::code_body({});
  ASSERT_EQ(body.size(), 13u);
  // The same 13 bytes are given different tags, so nothing but the tag decides whether the code is
  // accepted.
  const auto code_with = [&](std::uint16_t tag) {
    return ruvo_testing::net::code_chars(ruvo_testing::net::with_checksum(body, tag));
  };
  const std::string typo = "the session code has a typo (its checksum does not match)";
  EXPECT_EQ(error_of(code_with(0x4D41)), typo);
  EXPECT_EQ(error_of(code_with(0x1234)), typo);
  auto masked = SessionCode::decode(code_with(0x4F43));
  ASSERT_TRUE(masked);
  EXPECT_EQ(host_texts(*masked), std::vector<std::string>{"192.168.1.20:27015"});

  std::string changed = code_with(0x4F43);
  // B becomes C and anything else becomes B, so the character is sure to change and stays within
  // the alphabet; only the checksum can object.
  changed[7] = changed[7] == 'B' ? 'C' : 'B';
  EXPECT_EQ(error_of(changed), typo);
}

TEST(SessionCode, LooksLikeCodeSendsOnlyCodeShapedTextsToTheDecoder) {
  const std::string code = encode_session({});
  // After the prefix four characters are enough and three are not. Without the prefix a short word
  // such as ABCDEF is turned away, while a full-length code is accepted.
  const struct {
    std::string text;
    bool code;
  } cases[] = {
      {code, true},
      {bare(code), true},
      {"ruvo" + bare(code), true},
      {"  " + code + "  ", true},
      {"RUVO-ABCD", true},  // a wrong length still reaches the decoder, which says so
      {"RUVO-ABC", false},
      {"ruvo-abcd-efgh", true},
      {"192.168.1.20", false},
      {"myhost:27015", false},
      {"27015", false},
      {"localhost", false},
      {"ABCDEF", false},
      {"ab!cd" + bare(code), false},
      {"", false},
      {"---", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ruvo_net::looks_like_code(c.text), c.code) << c.text;
}

}  // namespace
