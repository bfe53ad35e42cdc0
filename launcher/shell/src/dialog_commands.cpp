/*
 * Runs the pickers and the graphics-profile dialogs and turns their outcome into JSON for the
 * page. Each command blocks in the dialog it was given. A cancelled dialog answers null, which is
 * a success and not an error. Only the profile import and export can answer an error, with the
 * text of the failed transfer.
 */
#include <string>

#include "kelvara_launcher_app/commands.hpp"
#include "ruvo_launcher_lib/settings/graphics_profile_transfer.hpp"

namespace kelvara_launcher_app::commands {

namespace fd = ruvo_launcher_lib::file_dialog;
namespace fs = std::filesystem;

namespace {

// Paths reach the page as UTF-8; bytes that are not become U+FFFD.
std::string path_text(const fs::path& p) {
  // A plain dump throws on invalid UTF-8, so the text is dumped with replacement and parsed back.
  // A name with the bytes "a", 0xFF, "b" comes out as "a", U+FFFD, "b", and such a text no longer
  // names the file on disk.
  const std::string once = nlohmann::json(p.native()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(once).get<std::string>();
}

nlohmann::json path_or_null(const std::optional<fs::path>& p) { return p ? nlohmann::json(path_text(*p)) : nullptr; }

}  // namespace

Answer<nlohmann::json> pick_file(Dialogs& dialogs, const std::string& title) {
  return path_or_null(fd::pick_file(dialogs, title));
}

Answer<nlohmann::json> pick_folder(Dialogs& dialogs, const std::string& title) {
  return path_or_null(fd::pick_folder(dialogs, title));
}

Answer<nlohmann::json> pick_mod(Dialogs& dialogs, bool archive) { return path_or_null(fd::pick_mod(dialogs, archive)); }

Answer<nlohmann::json> pick_hofs(Dialogs& dialogs, const std::string& title, const std::string& filter) {
  auto chosen = fd::pick_hofs(dialogs, title, filter);
  // Null is kept for a cancel; a confirmed choice is always an array, even for one path.
  if (!chosen) return nullptr;
  nlohmann::json out = nlohmann::json::array();
  for (const fs::path& p : *chosen) out.push_back(path_text(p));
  return out;
}

Answer<nlohmann::json> graphics_profile_import(Dialogs& dialogs) {
  // The flag tells the shared picker which way the profile goes: false to import, true to export.
  auto chosen = fd::pick_graphics_profile(dialogs, false);
  if (!chosen) return nullptr;
  auto stored = ruvo_launcher_lib::graphics_profiles::import_graphics_profile(*chosen);
  if (!stored) return tl::unexpected(ruvo_cfg::err(stored.error()));
  return *stored;
}

Answer<nlohmann::json> graphics_profile_export(Dialogs& dialogs, std::string_view name) {
  auto chosen = fd::pick_graphics_profile(dialogs, true);
  if (!chosen) return nullptr;
  auto written = ruvo_launcher_lib::graphics_profiles::export_graphics_profile(name, *chosen);
  if (!written) return tl::unexpected(ruvo_cfg::err(written.error()));
  return true;
}

}  // namespace kelvara_launcher_app::commands
