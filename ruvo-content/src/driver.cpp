/*
 * Turns a driver's personnel file into a Driver record and back. Reading goes from load through
 * parse, which fills the record section by section, merges the counts of each bus and checks the
 * ratings last. Writing goes from save through to_bytes, which refuses unsuitable names, formats
 * the sections as UTF-8 and converts the whole text to UTF-16LE. parse finds a bus through a hash
 * index, while add_bus_hektom searches the list directly; both follow the same rules for blank
 * names, repeated names and overflow.
 */
#include "ruvo_content/driver.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "game_file.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_content::driver {

namespace {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;

// Bus name -> its entry in perbusinfo, so that a file of many sections stays
// one pass; the first entry of a name is the one that counts.
using BusIndex = std::unordered_map<std::string, std::size_t>;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
  // limit was passed: the maximum plus 1 stays the maximum.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool blank(std::string_view name) { return ruvo_cfg::trim(name).empty(); }

void add_indexed(Driver& d, BusIndex& index, std::string bus, std::int64_t hektom) {
  if (blank(bus)) return;
  // The index stores positions, so it must grow in step with perbusinfo: a new name gets the
  // current size, which is where push_back then puts it. try_emplace copies the name into its key,
  // which leaves `bus` free to be moved afterwards.
  const auto [it, fresh] = index.try_emplace(bus, d.perbusinfo.size());
  if (fresh) {
    d.perbusinfo.push_back(BusHektom{std::move(bus), hektom});
  } else {
    auto& entry = d.perbusinfo[it->second].hektom;
    entry = saturating_add(entry, hektom);
  }
}

// Nearest whole number, halves away from zero, held within 64 bits.
std::int64_t whole_hektom(double value) {
  // NaN goes first: it would fail both comparisons below and reach the cast, which is undefined
  // for it.
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // The bound is 2^63, which a double holds exactly, unlike the largest 64-bit integer; hence >=
  // here. -2^63 itself fits, so the lower test is a plain <. Halves move outwards: 2.5 gives 3 and
  // -2.5 gives -3.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The shortest text that reads back as the same value.
std::string shortest(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc{} ? std::string(buf, end) : std::string("?");
}

void reset_odd_ratings(Driver& d) {
  // The values are put into the log text before they are cleared, and d.path must already be set
  // because the message names the file.
  if (ratings_consistent(d.rating)) return;
  std::string values = "[";
  for (std::size_t i = 0; i < d.rating.size(); ++i) {
    if (i > 0) values += ", ";
    values += shortest(d.rating[i]);
  }
  values += "]";
  ruvo_cfg::log::info("ruvo_content::driver",
                      fmt::format("personnel file {}: ratings {} are not Ruvo.exe's counters; started afresh",
                                  d.path.string(), values));
  d.rating.fill(0.0);
}

// Expects a valid code point. Above U+FFFF it writes a surrogate pair: U+1F600 less 0x10000 is
// 0xF600, which splits into D83D and DE00, written as the bytes 3D D8 00 DE.
void put_utf16le(std::string& out, char32_t c) {
  const auto unit = [&out](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    c -= 0x10000;
    unit(0xD800 + (c >> 10));
    unit(0xDC00 + (c & 0x3FF));
  }
}

// UTF-8 to UTF-16LE; a byte that starts no valid sequence becomes U+FFFD.
void append_utf16le(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Sequence length, payload bits of the lead byte, and the least code point
    // that needs this length (anything below is an overlong form).
    std::size_t len = 0;
    char32_t c = 0;
    char32_t least = 0;
    // Lead bytes outside these ranges, such as a stray continuation byte or 0xC0, leave len at 0
    // and so count as invalid.
    if (b0 < 0x80) {
      len = 1;
      c = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      c = b0 & 0x1F;
      least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      c = b0 & 0x0F;
      least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      c = b0 & 0x07;
      least = 0x10000;
    }
    // Also false when the text ends inside a sequence, so the loop below cannot read past the end.
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      // Each continuation byte adds six bits: C3 9F gives 3 * 64 + 31 = 0xDF, ß.
      c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, surrogates such as ED A0 80, and values beyond
    // Unicode.
    if (ok && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      put_utf16le(out, 0xFFFD);
      // Steps over one byte, not the expected length, so a valid character right after a broken
      // lead byte is kept.
      ++i;
      continue;
    }
    put_utf16le(out, c);
    i += len;
  }
}

}  // namespace

bool ratings_consistent(const std::array<double, 5>& r) {
  for (const double v : r) {
    // An infinite r[4] would otherwise let any r[1] from 0 up pass.
    if (!std::isfinite(v)) return false;
  }
  // The 1e-9 gives room for rounding. {0.5, 2, 3, 6, 4} passes, while 7 in the fourth place
  // exceeds 2 * 3 and fails. Five zeros pass too, so a reset record is consistent.
  return r[0] >= 0 && r[0] <= 1 && r[1] >= 0 && r[1] <= r[4] && r[2] >= 0 && r[3] >= 0 &&
         r[3] <= 2 * r[2] + 1e-9;
}

void add_bus_hektom(Driver& driver, std::string_view bus, std::int64_t hektom) {
  if (blank(bus)) return;
  for (BusHektom& entry : driver.perbusinfo) {
    if (entry.name == bus) {
      entry.hektom = saturating_add(entry.hektom, hektom);
      return;
    }
  }
  // A count of 0 is appended as well, but to_bytes leaves such an entry out.
  driver.perbusinfo.push_back(BusHektom{std::string(bus), hektom});
}

Driver Driver::parse(const CfgFile& file) {
  Driver d;
  d.path = file.path;
  BusIndex index;
  CfgReader reader(file, ruvo_cfg::KeywordMode::Plain, /*skip=*/false);
  // Sections may come in any order, and unknown keywords are ignored. A repeated section
  // overwrites the earlier values, except perbusinfo, which adds up per bus.
  while (auto keyword = reader.next_keyword()) {
    if (*keyword == "ident") {
      // The values are taken in the order in which to_bytes writes them; the two must change
      // together.
      d.name = reader.str();
      d.sex = reader.str();
      for (auto& n : d.ident_numbers) n = reader.i32();
    } else if (*keyword == "busstops") {
      d.stops = reader.i32();
      d.late = reader.i32();
      d.early = reader.i32();
    } else if (*keyword == "hektom") {
      d.hektom = reader.f64();
    } else if (*keyword == "crashs") {
      for (auto& n : d.crashs) n = reader.i32();
    } else if (*keyword == "tickets") {
      d.tickets = reader.f64();
      d.cash = reader.f64();
    } else if (*keyword == "rating") {
      for (auto& v : d.rating) v = reader.f64();
    } else if (*keyword == "perbusinfo") {
      // The name is read in a statement of its own because C++ does not fix the order in which
      // arguments are evaluated, and the name comes before the number.
      std::string bus = reader.str();
      add_indexed(d, index, std::move(bus), whole_hektom(reader.f64()));
    }
  }
  // Runs after the loop, when the last rating section has been read.
  reset_odd_ratings(d);
  return d;
}

ruvo_cfg::Result<Driver> Driver::load(const std::filesystem::path& path) {
  auto file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(file.error());
  return parse(*file);
}

ruvo_cfg::Result<std::string> Driver::to_bytes() const {
  const std::string_view written_sex = sex.empty() ? std::string_view("M") : std::string_view(sex);
  bool refused = detail::has_control_character(name) || detail::has_control_character(written_sex);
  for (const BusHektom& bus : perbusinfo) {
    // A bus with 0 hectometres is not written, so its name cannot cause a refusal. In a written
    // name a line break would shift the value lines after it.
    refused = refused || (bus.hektom != 0 && detail::has_control_character(bus.name));
  }
  if (refused) return ruvo_cfg::fail(detail::control_character_error());

  fmt::memory_buffer text;
  auto out = std::back_inserter(text);
  fmt::format_to(out, "-----------------------\r\nDriver File\r\n-----------------------\r\n\r\n");
  fmt::format_to(out, "Created with Kelvara\r\n\r\n");
  fmt::format_to(out, "[ident]\r\n{}\r\n{}\r\n{}\r\n{}\r\n\r\n", name, written_sex, ident_numbers[0],
                 ident_numbers[1]);
  fmt::format_to(out, "[busstops]\r\n{}\r\n{}\r\n{}\r\n\r\n", stops, late, early);
  // Distance and tickets are written without decimals, cash and ratings with six, so a fraction in
  // the distance does not survive saving and loading.
  fmt::format_to(out, "[hektom]\r\n{:.0f}\r\n\r\n", hektom);
  fmt::format_to(out, "[crashs]\r\n{}\r\n{}\r\n{}\r\n{}\r\n\r\n", crashs[0], crashs[1], crashs[2], crashs[3]);
  fmt::format_to(out, "[tickets]\r\n{:.0f}\r\n{:.6f}\r\n\r\n", tickets, cash);
  fmt::format_to(out, "[rating]\r\n");
  for (const double v : rating) fmt::format_to(out, "{:.6f}\r\n", v);
  for (const BusHektom& bus : perbusinfo) {
    if (bus.hektom != 0) fmt::format_to(out, "\r\n[perbusinfo]\r\n{}\r\n{}\r\n", bus.name, bus.hektom);
  }

  std::string bytes = "\xFF\xFE";
  // Enough for any text: a UTF-8 byte yields at most two bytes of UTF-16, be it ASCII, part of a
  // longer sequence or an invalid byte turned into U+FFFD. The other 2 are the byte-order mark.
  bytes.reserve(2 + 2 * text.size());
  append_utf16le(bytes, std::string_view(text.data(), text.size()));
  return bytes;
}

ruvo_cfg::Result<void> Driver::save(const std::filesystem::path& target) const {
  auto bytes = to_bytes();
  // A refused record ends here, before the target is touched.
  if (!bytes) return ruvo_cfg::fail(bytes.error());
  return detail::write_game_file(target, *bytes);
}

}  // namespace ruvo_content::driver
