/*
 * Checks how the bytes of a configuration file become lines of UTF-8 text. Decoding and splitting
 * are first tested apart with tables of cases, and the splitter also against a simple reference on
 * random input. CfgFile then runs both, decoding before splitting, on bytes in memory and on files
 * in a temporary folder. The last test pins down how a read error is built: the path in the
 * message, the reason in its cause.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ruvo_cfg/text.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_cfg;
using ruvo_testing::bytes;

namespace {

struct DecodeCase {
  const char* what;
  std::string input;
  std::string expected;
};

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// A UTF-16LE or UTF-8 mark settles the encoding and is removed once. Without a mark, valid UTF-8
// stays as it is and other bytes are read as a single-byte code page. After a UTF-8 mark there is
// no such fallback: invalid bytes become replacement characters.
TEST(DecodeText, ByteOrderMarksAndDetection) {
  // The surrogate pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. E2 82 is the start of a
  // valid sequence, so cutting it short costs one replacement, while in ED A0 80 no two bytes
  // belong together and each is replaced.
  const DecodeCase cases[] = {
      {"UTF-16LE mark", bytes({0xFF, 0xFE, 'a', 0, 0xE9, 0, 0x14, 0x04}), "a\xC3\xA9\xD0\x94"},
      {"UTF-16LE mark alone", bytes({0xFF, 0xFE}), ""},
      {"UTF-16LE odd last byte", bytes({0xFF, 0xFE, 'A', 0, 'B'}), "A" + kFffd},
      {"UTF-16LE surrogate pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
      {"UTF-16LE lone trail surrogate", bytes({0xFF, 0xFE, 0x00, 0xDC, 'A', 0}), kFffd + "A"},
      {"UTF-16LE lead surrogate before a plain unit", bytes({0xFF, 0xFE, 0x3D, 0xD8, 'A', 0}), kFffd + "A"},
      {"UTF-16LE lead surrogate at the end", bytes({0xFF, 0xFE, 'A', 0, 0x3D, 0xD8}), "A" + kFffd},
      {"UTF-16LE second mark is text", bytes({0xFF, 0xFE, 0xFF, 0xFE}), "\xEF\xBB\xBF"},
      {"UTF-8 mark", bytes({0xEF, 0xBB, 0xBF, 'o', 'k'}), "ok"},
      {"UTF-8 mark, invalid byte", bytes({0xEF, 0xBB, 0xBF, 'a', 0xFF, 'b'}), "a" + kFffd + "b"},
      {"UTF-8 mark, cut sequence is one error", bytes({0xEF, 0xBB, 0xBF, 0xE2, 0x82, 'x'}), kFffd + "x"},
      {"UTF-8 mark, truncated at the end", bytes({0xEF, 0xBB, 0xBF, 'a', 0xF0, 0x9F, 0x98}), "a" + kFffd},
      {"UTF-8 mark, encoded surrogate", bytes({0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}), kFffd + kFffd + kFffd},
      {"UTF-8 mark, overlong", bytes({0xEF, 0xBB, 0xBF, 0xC0, 0xAF}), kFffd + kFffd},
      {"big-endian mark is not a mark", bytes({0xFE, 0xFF, 0x00, 'A'}), std::string("\xC3\xBE\xC3\xBF\x00" "A", 6)},
      {"single FF", bytes({0xFF}), "\xC3\xBF"},
      {"half a UTF-8 mark", bytes({0xEF, 0xBB}), "\xC3\xAF\xC2\xBB"},
      {"ASCII", "plain [text]\r\n", "plain [text]\r\n"},
      {"UTF-8 without mark", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
      {"UTF-8 that also fits windows-1252", "\xC3\xA4", "\xC3\xA4"},
      {"windows-1252 without mark", "caf\xE9", "caf\xC3\xA9"},
      {"windows-1252 holes stay C1 controls", "\x81\x8D\xE9", "\xC2\x81\xC2\x8D\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.input), c.expected) << c.what;
}

struct SplitCase {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
};

// LF, CR and CR LF each end one line. A line end closes a line and does not open another, so "a\n"
// is one line and the empty text has none. In "a\r\r\nb" the first CR ends "a" and the CR LF ends
// an empty line.
TEST(SplitLines, LineEnds) {
  const SplitCase cases[] = {
      {"empty", "", {}},
      {"only LF", "\n", {""}},
      {"empty line kept", "a\n\nb", {"a", "", "b"}},
      {"trailing LF", "a\n", {"a"}},
      {"trailing CR", "a\r", {"a"}},
      {"no line end", "a", {"a"}},
      {"two CRs", "a\r\rb", {"a", "", "b"}},
      {"CRLF", "a\r\nb", {"a", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"no trimming", " a \t\r\n\r\n b", {" a \t", "", " b"}},
      {"other controls are text", "a\x0B\x0C\x85" "b", {"a\x0B\x0C\x85" "b"}},
      {"lone CRs throughout", "x\ry\rz\r", {"x", "y", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.what;
}

TEST(SplitLines, AgreesWithACharacterByCharacterSplit) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  // Half of the characters are line ends, which makes runs and CR LF pairs frequent.
  const char alphabet[] = {'a', 'b', '\r', '\n'};
  for (int round = 0; round < 5000; ++round) {
    std::string text(rng() % 300, ' ');
    for (char& c : text) c = alphabet[rng() % 4];
    std::vector<std::string> expected;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || text[i] == '\r') {
        expected.push_back(line);
        line.clear();
        // Steps over the LF of a CR LF so that the pair counts once; the length check comes first
        // because the CR may be the last character.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        line.push_back(text[i]);
      }
    }
    // Only an unfinished line is added here; a text that stops at a line end has already delivered
    // its last line.
    if (!line.empty()) expected.push_back(line);
    ASSERT_EQ(split_lines(text), expected) << ::testing::PrintToString(text);
  }
}

TEST(CfgFile, FromBytesDecodesThenSplits) {
  // The bytes are not UTF-8 and are expected in their windows-1250 reading: A3 becomes Ł, where
  // windows-1252 would give a pound sign. Text without a mark is therefore not tied to one code
  // page.
  const CfgFile f = CfgFile::from_bytes("maps/a.cfg", "[name]\r\nKrak\xF3w \xA3\xF3" "d\x9F pe\xB3na\r\n\r\nend");
  EXPECT_EQ(f.path, std::filesystem::path("maps/a.cfg"));
  const std::vector<std::string> expected = {"[name]", "Krak\xC3\xB3w \xC5\x81\xC3\xB3" "d\xC5\xBA pe\xC5\x82na", "",
                                             "end"};
  EXPECT_EQ(f.lines, expected);

  // Shows why decoding comes first: in UTF-16LE each line end byte is followed by a zero byte,
  // which a split on raw bytes would leave in the lines.
  const CfgFile u = CfgFile::from_bytes("u.cfg", bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}));
  EXPECT_EQ(u.lines, (std::vector<std::string>{"a", "b"}));

  const CfgFile m = CfgFile::from_bytes("m.cfg", bytes({0xEF, 0xBB, 0xBF, 'x', '\n'}));
  EXPECT_EQ(m.lines, (std::vector<std::string>{"x"}));
}

TEST(CfgFile, ReadsThroughFileAccess) {
  ruvo_testing::TempDir dir;
  ruvo_testing::write_file(dir / "bus.cfg", "[friendlyname]\r\nSolaris \xA3\xF3" "d\x9F pe\xB3na\r\n");
  const Result<CfgFile> f = CfgFile::read(dir / "bus.cfg");
  ASSERT_TRUE(f.has_value()) << err(f.error());
  EXPECT_EQ(f->path, dir / "bus.cfg");
  EXPECT_EQ(f->lines, (std::vector<std::string>{"[friendlyname]", "Solaris \xC5\x81\xC3\xB3" "d\xC5\xBA pe\xC5\x82na"}));
}

TEST(CfgFile, ReadErrorNamesThePathAsGiven) {
  ruvo_testing::TempDir dir;
  // The file serves only to bring the vehicles folder into being.
  ruvo_testing::write_file(dir / "vehicles" / "placeholder", "");
  const std::filesystem::path asked[] = {
      dir / "missing" / ".." / "nope.cfg",  // as given, not normalised
      dir / "vehicles",                     // a folder where a file is expected
  };
  for (const auto& path : asked) {
    const Result<CfgFile> f = CfgFile::read(path);
    ASSERT_FALSE(f.has_value()) << path;
    const std::string text = err(f.error());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(path.string() + ": ", 0), 0u) << text;
    EXPECT_EQ(f.error().message, path.string());
    ASSERT_NE(f.error().cause, nullptr);
    // err joins a message and its cause with ": ", so the path must stand in the outer message
    // alone or it would appear twice.
    EXPECT_EQ(text, path.string() + ": " + err(*f.error().cause));
  }
  // Once each, with the reason; the reason alone for a message that names the path itself.
  ruvo_testing::write_file(dir / "huge.cfg", "");
  // 2 << 30 is 2147483648, so the size is one byte more, the number quoted in the expected reason.
  std::filesystem::resize_file(dir / "huge.cfg", (2ULL << 30) + 1);  // sparse: nothing is written
  const struct {
    std::filesystem::path path;
    std::string reason;
  } said[] = {{dir / "nope.cfg", "No such file or directory"}, {dir / "vehicles", "not a regular file"},
                 {dir / "huge.cfg", "too large (2147483649 bytes)"}};
  for (const auto& s : said) {
    const Result<CfgFile> f = CfgFile::read(s.path);
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(err(f.error()), s.path.string() + ": " + s.reason);
    // reason drops the path, for callers that print it themselves.
    EXPECT_EQ(CfgFile::reason(f.error()), s.reason);
  }
  // The kind can be read from the outer error, without going down to the cause.
  EXPECT_EQ(CfgFile::read(dir / "vehicles").error().kind, ErrorKind::InvalidInput);
  EXPECT_EQ(CfgFile::read(dir / "nope.cfg").error().kind, ErrorKind::NotFound);
  // E9 alone is not valid UTF-8, so the message shows U+FFFD in its place. The file is never
  // created, which provokes the error.
  const Result<CfgFile> odd = CfgFile::read(dir / "caf\xE9.cfg");
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error().message, (dir / "caf").string() + "\uFFFD.cfg");
}

}  // namespace
