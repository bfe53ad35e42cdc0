/*
 * Turns the installer's records and the map plan into JSON objects and reads an install mode from
 * text. Each record conversion starts from an empty object and adds its keys in a fixed order,
 * which ordered_json keeps in the output. Modes pass through one word table, so the progress and
 * source records spell them alike.
 */
#include "ruvo_launcher_lib/install/records.hpp"

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib::install {

using nlohmann::ordered_json;

// Case and surrounding white space do not matter: " In-Place " gives InPlace. Whatever matches no
// word, an empty text included, falls back to Extract instead of failing.
InstallMode InstallMode::parse(std::string_view text) {
  const std::string word = ruvo_cfg::ascii_lower(ruvo_cfg::trim(text));
  if (word == "auto") return Auto;
  if (word == "mount" || word == "inplace" || word == "in-place") return InPlace;
  return Extract;
}

// Answers one spelling per mode, which parse reads back to the same mode; "mount" comes back as
// "inplace".
std::string_view InstallMode::word() const {
  switch (value_) {
    case InPlace:
      return "inplace";
    case Auto:
      return "auto";
    case Extract:
      break;
  }
  return "extract";
}

ordered_json to_json(InstallMode mode) { return std::string(mode.word()); }

ordered_json to_json(const Progress& p) {
  ordered_json j = ordered_json::object();
  j["id"] = p.id;
  j["source"] = p.source;
  j["name"] = p.name;
  j["state"] = p.state;
  j["mode"] = to_json(p.mode);
  j["files_done"] = p.files_done;
  j["files_total"] = p.files_total;
  j["bytes_done"] = p.bytes_done;
  j["bytes_total"] = p.bytes_total;
  j["free_bytes"] = p.free_bytes;
  j["needed_bytes"] = p.needed_bytes;
  j["message"] = p.message;
  j["report"] = p.report;
  j["warnings"] = p.warnings;
  j["installed"] = p.installed;
  j["kept_aside"] = p.kept_aside;
  j["from_inbox"] = p.from_inbox;
  j["started"] = p.started;
  // The key is present even while there is no finish value; it then holds null.
  j["finished"] = p.finished ? ordered_json(*p.finished) : ordered_json(nullptr);
  return j;
}

ordered_json to_json(const SourceInfo& s) {
  ordered_json j = ordered_json::object();
  j["is_archive"] = s.is_archive;
  j["is_zip"] = s.is_zip;
  j["files"] = s.files;
  j["unpacked_bytes"] = s.unpacked_bytes;
  j["archive_bytes"] = s.archive_bytes;
  j["needed_bytes"] = s.needed_bytes;
  j["free_bytes"] = s.free_bytes;
  j["fits"] = s.fits;
  j["in_place"] = s.in_place;
  j["in_place_ok"] = s.in_place_ok;
  j["suggested"] = to_json(s.suggested);
  return j;
}

}  // namespace ruvo_launcher_lib::install

namespace ruvo_launcher_lib::map_uses {

nlohmann::ordered_json to_json(const Plan& plan) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Empty lists stay arrays: the page iterates them without a null check.
  j["kept"] = nlohmann::ordered_json::array();
  for (const auto& k : plan.kept) j["kept"].push_back(k);
  j["freed"] = nlohmann::ordered_json::array();
  for (const auto& f : plan.freed) j["freed"].push_back(f);
  j["bytes"] = plan.bytes;
  return j;
}

}  // namespace ruvo_launcher_lib::map_uses
