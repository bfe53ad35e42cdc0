/*
 * Turns the text of holiday and time zone files into records. Both load functions go through one
 * template, which reads the file, passes a read error on, and otherwise hands the text to the
 * record's own parse. Parsing reports no errors: a known keyword pulls its values from the reader
 * in file order, and other keywords are passed over.
 */
#include "ruvo_map/calendar.hpp"

#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/reader.hpp"

namespace ruvo_map::calendar {

namespace {

template <class Record>
ruvo_cfg::Result<Record> load_file(const std::filesystem::path& path) {
  auto file = ruvo_cfg::CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return Record::parse(*file);
}

}  // namespace

ruvo_cfg::Result<Calendar> Calendar::load(const std::filesystem::path& path) { return load_file<Calendar>(path); }

Calendar Calendar::parse(const ruvo_cfg::CfgFile& file) {
  Calendar c;
  ruvo_cfg::CfgReader r(file, ruvo_cfg::KeywordMode::Plain, false);
  while (const auto keyword = r.next_keyword()) {
    if (*keyword == "holidays") {
      HolidayRange range;
      range.from = r.i32();
      range.to = r.i32();
      range.name = r.str();
      c.ranges.push_back(std::move(range));
    } else if (*keyword == "holiday") {
      Holiday h;
      h.day = r.i32();
      h.name = r.str();
      c.holidays.push_back(std::move(h));
    }
  }
  return c;
}

ruvo_cfg::Result<TimeZone> TimeZone::load(const std::filesystem::path& path) { return load_file<TimeZone>(path); }

TimeZone TimeZone::parse(const ruvo_cfg::CfgFile& file) {
  TimeZone z;
  ruvo_cfg::CfgReader r(file, ruvo_cfg::KeywordMode::Plain, false);
  while (const auto keyword = r.next_keyword()) {
    if (*keyword == "timezone") {
      z.timezone = r.f32();
    } else if (*keyword == "location") {
      z.location = r.rest_of_block();
    } else if (*keyword == "dst") {
      Dst d;
      // The integers stand before the decimal numbers in the block, so swapping these loops would
      // put values into the wrong fields.
      for (std::int32_t& i : d.ints) i = r.i32();
      for (float& n : d.numbers) n = r.f32();
      z.dst.push_back(d);
    }
  }
  return z;
}

std::optional<std::pair<double, double>> TimeZone::lat_lon() const {
  // A block of fewer than two lines gives no position; lines after the second are ignored.
  if (location.size() < 2) return std::nullopt;
  return std::pair{ruvo_cfg::number::parse_f64(location[0]), ruvo_cfg::number::parse_f64(location[1])};
}

}  // namespace ruvo_map::calendar
