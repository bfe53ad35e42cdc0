// Cleaning, the built-in moderator's text checks and word lists, and the icon
// checks with and without a classifier.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ruvo_serverlist/moderation.hpp"
#include "ruvo_testing/server_list.hpp"

namespace {

namespace mod = ruvo_serverlist::moderation;
using ruvo_testing::net::png_header;
using ruvo_testing::net::png_icon;
using ruvo_testing::net::StandInClassifier;

// The limit counts code points of the cleaned text, so blanks that were merged or trimmed do not
// use it up.
TEST(Clean, ControlCharactersAndWhiteSpaceBecomeSingleBlanksAndTheCutNeverEndsOnOne) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x01b" would
  // be one character, not a control character and a "b". With a limit of 3, the four two-byte
  // letters keep three of them, which is six bytes.
  const Case cases[] = {
      {"  Depot \t  Nord  ", 48, "Depot Nord"},
      {"a\x01" "b\x7f" "c", 48, "a b c"},
      {"a\xc2\x85" "b\xc2\x9f" "c", 48, "a b c"},          // U+0085 and U+009F
      {"a\xe3\x80\x80\xe3\x80\x80" "b", 48, "a b"},         // ideographic spaces
      {"abcd efg", 5, "abcd"},                              // the blank would be last
      {"abcd efg", 6, "abcd e"},
      {std::string(60, 'x'), 48, std::string(48, 'x')},
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", 3, "\xc3\xa4\xc3\xb6\xc3\xbc"},  // characters, not bytes
      {"a\xff" "b", 48, "a\xef\xbf\xbd" "b"},               // broken UTF-8 reads as U+FFFD
      {"a\xe2\x80\x8b" "b", 48, "a\xe2\x80\x8b" "b"},       // a zero-width space is no white space
      {" \t\n", 48, ""},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mod::clean(c.text, c.max), c.want) << c.text;
}

TEST(BuiltinModerator, RefusesHiddenCharactersAddressesAndBadLanguageInThatOrder) {
  const mod::BuiltinModerator m;
  struct Case {
    std::string text;
    // Holds the expected reason for a refusal; nullopt means that the text is accepted.
    std::optional<std::string> reason;
  };
  // check_text judges the text as given, so a tab is refused here although show_text would first
  // clean it to a blank. "http:" is enough for an address even without slashes, while "t.me" needs
  // the slash after it. Full-width letters match the same words as plain ones.
  const Case cases[] = {
      {"Depot Nord", std::nullopt},
      {"  Depot Nord  ", std::nullopt},
      {"Depot\xe2\x80\x8bNord", "hidden or control characters"},  // U+200B
      {"Depot\xe2\x80\xae" "droN", "hidden or control characters"}, // U+202E
      {"\xef\xbb\xbf" "Depot", "hidden or control characters"},     // U+FEFF
      {"Depot\xe2\x81\xa4", "hidden or control characters"},        // U+2064
      {"Depot\xe2\x81\xa6" "x", std::nullopt},                      // U+2066 is not in the set
      {"Depot\tNord", "hidden or control characters"},
      {"Join HTTPS://spam.example", "an address"},
      {"see http:spam", "an address"},
      {"WWW.spam.example", "an address"},
      {"discord.gg/abc", "an address"},
      {"ask on T.ME/spam", "an address"},
      {"t.me is fine without a slash", std::nullopt},
      {"www.\xe2\x80\x8b", "hidden or control characters"},  // hidden characters come first
      {"SHIT happens", "inappropriate language"},
      {"\xef\xbd\x86\xef\xbd\x95\xef\xbd\x83\xef\xbd\x8b this", "inappropriate language"},  // full-width letters
      {"Fucking buses", "inappropriate language"},   // a listed stem
      {"please kill   yourself", "inappropriate language"},  // a listed phrase, any white space
      {"Scunthorpe Class Assembly", std::nullopt},  // whole words only
      {"skill yourself up", std::nullopt},
      {"Shi tzu", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(m.check_text(c.text), c.reason) << c.text;
}

TEST(ShowListing, HidesRefusedTextsMarksThemCoveredAndLetsOnlyFineIconsThrough) {
  const mod::BuiltinModerator m;
  // The name is cleaned and the message cut from 130 to 120 characters; neither counts as
  // covering. Having no icon leaves icon_ok false.
  const mod::Listing shown = mod::show_listing(m, "  Depot   Nord ", std::string(130, 'm'), std::nullopt);
  EXPECT_EQ(shown.name, "Depot Nord");
  EXPECT_EQ(shown.motd, std::string(120, 'm'));
  EXPECT_FALSE(shown.covered);
  EXPECT_FALSE(shown.icon_ok);

  // One refused text is enough to set covered, but the name that passed is kept.
  const mod::Listing hidden = mod::show_listing(m, "Depot", "come to www.spam.example", png_icon(16, 16));
  EXPECT_EQ(hidden.name, "Depot");
  EXPECT_EQ(hidden.motd, "[hidden]");
  EXPECT_TRUE(hidden.covered);
  EXPECT_FALSE(hidden.icon_ok) << "no classifier is installed";

  // A control character is cleaned to a blank before the check; the text passes.
  EXPECT_EQ(mod::show_text(m, "Depot\x01Nord", 48), (mod::Shown{"Depot Nord", false}));
  // A zero-width space is not white space to clean, so it is still there when the check runs and
  // the text is refused.
  EXPECT_EQ(mod::show_text(m, "Depot\xe2\x80\x8bNord", 48), (mod::Shown{"[hidden]", true}));
}

TEST(PngSize, ReadsTheHeaderOnly) {
  EXPECT_EQ(mod::png_size(png_icon(3, 7)), (mod::Size{3, 7}));
  // png_size reports what the header claims, however large; icon_verdict applies the limits.
  EXPECT_EQ(mod::png_size(png_header(65535, 65535)), (mod::Size{65535, 65535}));
  // The header needs 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type and 4 each for
  // width and height. With 23 the height is incomplete.
  EXPECT_EQ(mod::png_size(png_icon(3, 7).substr(0, 23)), std::nullopt);
  std::string renamed = png_icon(3, 7);
  // Byte 12 is the first letter of the chunk type, so this turns "IHDR" into a chunk that is not
  // the header.
  renamed[12] = 'i';
  EXPECT_EQ(mod::png_size(renamed), std::nullopt);
  EXPECT_EQ(mod::png_size("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"),
            std::nullopt);
}

TEST(IconVerdict, SizeChecksFirstThenTheClassifiersScore) {
  const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43\x00", 25);
  std::string padded = png_icon(64, 64);
  padded.resize(mod::kIconBytes + 1, '\0');
  // One reason serves for both limits, the sides and the bytes.
  const auto too_big = mod::Verdict::refused("too big (at most 128x128 and 256 KB)");
  const StandInClassifier low(0.34F);
  const StandInClassifier high(0.35F);
  // Stands for a classifier that ran but could give no score.
  const StandInClassifier none(std::nullopt);
  const StandInClassifier nan(std::numeric_limits<float>::quiet_NaN());
  const StandInClassifier plus_inf(std::numeric_limits<float>::infinity());
  const StandInClassifier minus_inf(-std::numeric_limits<float>::infinity());
  struct Case {
    const char* what;
    const mod::ImageClassifier* classifier;
    std::string png;
    mod::Verdict want;
  };
  // A side of 0 is refused like one that is too long. NaN and minus infinity give unsure, not
  // fine, although minus infinity is below the threshold; plus infinity is flagged like any high
  // score. The last icon has a good header but no image to decode, so it is refused even with a
  // classifier that would pass it.
  const Case cases[] = {
      {"jpeg", &low, jpeg, mod::Verdict::refused("not a PNG")},
      {"129x16", &low, png_icon(129, 16), too_big},
      {"16x129", &low, png_icon(16, 129), too_big},
      {"0x16", &low, png_header(0, 16), too_big},
      {"header 65535x65535", &low, png_header(65535, 65535), too_big},
      {"over 256 KiB", &low, padded, too_big},
      {"no classifier", nullptr, png_icon(64, 64), mod::Verdict::unsure()},
      {"128x128 at 0.34", &low, png_icon(128, 128), mod::Verdict::fine()},
      {"0.35", &high, png_icon(64, 64), mod::Verdict::refused("flagged by the image check")},
      {"no score", &none, png_icon(64, 64), mod::Verdict::unsure()},
      {"NaN", &nan, png_icon(64, 64), mod::Verdict::unsure()},
      {"+inf", &plus_inf, png_icon(64, 64), mod::Verdict::refused("flagged by the image check")},
      {"-inf", &minus_inf, png_icon(64, 64), mod::Verdict::unsure()},
      {"unreadable", &low, png_header(16, 16), mod::Verdict::refused("not a readable PNG")},
  };
  for (const Case& c : cases) EXPECT_EQ(mod::icon_verdict(c.classifier, c.png), c.want) << c.what;
}

TEST(IconVerdict, TheClassifierSeesTheDecodedRgbaPixels) {
  const StandInClassifier seeing(0.1F);
  // The sides differ and so do the four channel values, so swapped sides, swapped channels or a
  // lost alpha would show up below. It is an ASSERT because last() tells something useful only
  // after the classifier was called.
  ASSERT_EQ(mod::icon_verdict(&seeing, png_icon(5, 3, {200, 10, 30, 128})), mod::Verdict::fine());
  const StandInClassifier::Seen seen = seeing.last();
  EXPECT_EQ(seen.width, 5u);
  EXPECT_EQ(seen.height, 3u);
  // 60 bytes, which means that no row padding reaches the classifier.
  EXPECT_EQ(seen.bytes, 5u * 3u * 4u);
  EXPECT_EQ(seen.first, (std::array<std::uint8_t, 4>{200, 10, 30, 128}));
}

TEST(BuiltinModerator, AsksTheInstalledClassifierAndNoneOnceItIsRemoved) {
  const mod::BuiltinModerator m;
  // The moderator is made before the classifier is installed, so it must look the classifier up at
  // each check. This first check also relies on no other test leaving one installed.
  EXPECT_EQ(m.check_icon(png_icon(64, 64)), mod::Verdict::unsure());
  auto classifier = std::make_shared<StandInClassifier>(0.2F);
  mod::install_classifier(classifier);
  EXPECT_EQ(m.check_icon(png_icon(64, 64)), mod::Verdict::fine());
  // Also leaves the process without a classifier for the tests that follow.
  mod::install_classifier(nullptr);
  EXPECT_EQ(m.check_icon(png_icon(64, 64)), mod::Verdict::unsure());
  // The test's own pointer keeps the classifier alive after its removal; one call shows that the
  // last check did not reach it.
  EXPECT_EQ(classifier->calls(), 1);
}

}  // namespace
