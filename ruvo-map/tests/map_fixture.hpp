// Small builders for the map tests: texts with CRLF line ends, read files, and
// tiles written in the layout of a chosen version.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace map_test {

namespace fs = std::filesystem;

// The lines, each ended by CR LF.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) (out += l) += "\r\n";
  return out;
}

inline ruvo_cfg::CfgFile cfg(std::string_view text, const fs::path& path = "test.cfg") {
  return ruvo_cfg::CfgFile::from_bytes(path, text);
}

// A number as text, the way the game files write them.
inline std::string num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
inline std::string num(std::int64_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

struct TileObject {
  std::string file;
  std::int64_t id = 0;
  double x = 0, y = 0, rotation = 0;
  std::string label;
};

// An "[object]" block in the newest layout (a tile without a version line).
inline std::string object_block(const TileObject& o) {
  std::string s = crlf({"[object]", "0", o.file, num(o.id), num(o.x), num(o.y), "0", num(o.rotation), "0", "0"});
  if (o.label.empty()) return s + crlf({"0", ""});
  return s + crlf({"1", o.label, ""});
}

// Every test starts and ends without content roots, so no cached listing of
// another test is seen.
class RootsTest : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_cfg::reset_content_roots(); }
  void TearDown() override { ruvo_cfg::reset_content_roots(); }
  ruvo_testing::TempDir tmp;
};

}  // namespace map_test
