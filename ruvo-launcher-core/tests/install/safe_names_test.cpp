/*
 * Checks the text rules for paths that come from a mod or stand in an install record. safe_rel
 * tidies a name into a plain relative path or returns nothing, whereas check_rel and
 * check_installed_rel change nothing and refuse with an error that quotes the path. is_junk picks
 * out files that desktop systems leave in archives.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace {

using ruvo_launcher_lib::install::check_installed_rel;
using ruvo_launcher_lib::install::check_rel;
using ruvo_launcher_lib::install::is_junk;
using ruvo_launcher_lib::install::safe_rel;

TEST(SafeRel, CleansOrRefuses) {
  // Device names are matched without case on the part before the first dot, blanks before it
  // ignored, so "nul  .txt" is refused while COM10 and console.txt pass. A superscript one counts
  // as the digit, as on Windows.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a\\b/./c//d.txt", "a/b/c/d.txt"},
      {"a/COM", "a/COM"},
      {"a/COM10", "a/COM10"},
      {"a/console.txt", "a/console.txt"},
      {"../x", std::nullopt},
      {"C:/x", std::nullopt},
      {"/x", std::nullopt},
      {"\\x", std::nullopt},
      {"a/CON.txt", std::nullopt},
      {"a/com1", std::nullopt},
      {"a/LPT3.dat", std::nullopt},
      {"a/COM\xC2\xB9.txt", std::nullopt},
      {"a/nul  .txt", std::nullopt},
      {"a/conin$", std::nullopt},
      {"a/b./c", std::nullopt},
      {"a/b /c", std::nullopt},
      {"a:b", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      // Every control character, so that no name can add a line to a record.
      {"Sceneryobjects/foo\nVehicles/a.sco", std::nullopt},
      {"a\rb", std::nullopt},
      {"a/\x1F.cfg", std::nullopt},
      {"a/b\x7F", std::nullopt},
      {"a\tb", std::nullopt},
      {"a/\xC2\xA0" "b", "a/\xC2\xA0" "b"},  // a no-break space is no control character
      {"", std::nullopt},
      {"./.", std::nullopt},
      {std::string(1025, 'a'), std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_rel(in), out) << in;

  std::string parts64;
  // Each round adds one part; the slash at the end adds none, so "q" is the 65th.
  for (int i = 0; i < 64; ++i) parts64 += "p/";
  EXPECT_TRUE(safe_rel(parts64).has_value());
  EXPECT_FALSE(safe_rel(parts64 + "q").has_value());
}

TEST(SafeRel, ChecksOfPlainPaths) {
  EXPECT_TRUE(check_rel("Vehicles/Bus/bus.cfg"));
  // safe_rel would tidy the first two; check_rel refuses them because it does not rewrite.
  for (const char* rel : {"a\\b", "a/./b", "../x"}) {
    const auto refused = check_rel(rel);
    ASSERT_FALSE(refused) << rel;
    EXPECT_EQ(refused.error().message.find("refused to write \""), 0U);
  }
  EXPECT_EQ(check_rel("a\\b").error().message, "refused to write \"a\\\\b\": it is not a plain path inside the mod");

  // A device name is accepted here, though safe_rel refuses it.
  EXPECT_TRUE(check_installed_rel("Vehicles/CON"));
  for (const char* rel : {"Vehicles/", "Vehicles\\..\\x", "/x", "", "a//b", "a/./b", "C:/x", "Sceneryobjects/foo\nVehicles",
                          "Vehicles/a\r", "a/\x7F"}) {
    EXPECT_FALSE(check_installed_rel(rel)) << rel;
  }
  // The line feed is quoted as \n, which keeps the message on one line.
  EXPECT_EQ(check_installed_rel("a\n/..").error().message,
            "refused \"a\\n/..\": it is not a plain path inside the content folder");
}

TEST(SafeRel, JunkByExactOrCaselessNames) {
  for (const char* junk : {"__MACOSX/x.bus", "a/.DS_Store", "a/THUMBS.DB", "a/Desktop.ini", "a/._x.bus", "._a/x"}) {
    EXPECT_TRUE(is_junk(junk)) << junk;
  }
  // __MACOSX and .DS_Store must match exactly, unlike Thumbs.db, and "._" must start a part as a
  // pair.
  for (const char* fine : {"a/__macosx/x", "a/.ds_store", "", "a/_", "a/.b"}) EXPECT_FALSE(is_junk(fine)) << fine;
}

}  // namespace
