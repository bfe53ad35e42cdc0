/*
 * Handles the launcher's side of a settings optimisation through four small files in the data
 * folder: a request, a running marker, a backup of the settings and a result. Arming writes the
 * request, and the status call gathers request, backup and result for display. Restoring is
 * refused while the marker exists; otherwise it merges the backup into the stored settings and
 * then removes all four files.
 */
#include "ruvo_launcher_lib/settings/optimise.hpp"

#include <unistd.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"

namespace ruvo_launcher_lib::optimise {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

fs::path in_data(std::string_view file) { return data_dir() / file; }

void remove_quietly(std::string_view file) { ::unlink(in_data(file).c_str()); }

}  // namespace

// An absent file, a failed read and text that doesn't parse all give no value.
std::optional<json> read(const fs::path& folder, std::string_view file) {
  auto text = read_if_present(folder / file);
  if (!text || !*text) return std::nullopt;
  return ruvo_cfg::json_read::parse(**text);
}

ruvo_cfg::Result<void> arm(std::uint32_t target) {
  // Compact on purpose: the engine reads it as {"target":n}.
  return write_replacing(in_data(kArmedFile), json{{"target", target}}.dump());
}

std::optional<std::uint32_t> armed() {
  const auto request = read(data_dir(), kArmedFile);
  if (!request || !request->is_object()) return std::nullopt;
  const auto target = request->find("target");
  // A target written as 60.0 is a floating-point number and counts as no request.
  if (target == request->end() || !target->is_number_integer()) return std::nullopt;
  if (target->is_number_unsigned()) return static_cast<std::uint32_t>(target->get<std::uint64_t>());
  const auto value = target->get<std::int64_t>();
  // A negative target counts as no request too.
  if (value < 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void disarm() { remove_quietly(kArmedFile); }

bool running() { return entry_exists(in_data(kRunningFile)); }

std::optional<json> backup_in(const fs::path& folder) {
  auto saved = read(folder, kBackupFile);
  if (!saved || !saved->is_object()) return std::nullopt;
  return saved;
}

std::optional<json> backup() { return backup_in(data_dir()); }

std::optional<json> last_result() { return read(data_dir(), kResultFile); }

json status() {
  const auto target = armed();
  // Both branches are made json so that the conditional has one type; null stands for "not armed".
  return json{{"armed", target ? json(*target) : json(nullptr)},
              {"backup", backup().has_value()},
              {"last", last_result().value_or(nullptr)}};
}

// Merges key by key: settings the backup doesn't name keep their present value. On false the
// settings are untouched.
bool restore_into(json& settings) {
  const auto saved = backup();
  if (!saved || !settings.is_object()) return false;
  for (const auto& [key, value] : saved->items()) settings[key] = value;
  return true;
}

ruvo_cfg::Result<json> restore() {
  if (running()) return ruvo_cfg::fail(tr("Close the game first: it is optimising the settings."));
  json restored;
  auto saved = update_settings([&](json& settings) -> ruvo_cfg::Result<void> {
    if (!restore_into(settings)) return ruvo_cfg::fail(tr("No settings were saved before an optimisation."));
    // Copied inside the callback, where the merged settings are at hand, to be returned after the
    // save.
    restored = settings;
    return {};
  });
  if (!saved) return ruvo_cfg::fail(saved.error());
  // Runs after a successful save and not before, so a failed one keeps the backup for another try.
  forget();
  return restored;
}

// Drops a waiting request and the running marker as well, not just the backup. Files that don't
// exist are no problem, as the result of each removal is ignored.
void forget() {
  for (std::string_view file : {kBackupFile, kResultFile, kArmedFile, kRunningFile}) remove_quietly(file);
}

}  // namespace ruvo_launcher_lib::optimise
