// A plugin's settings: what the player sent, checked against the plugin's
// schema, kept in its `settings.json`.
#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/path_text.hpp"
#include "plugins/plugins_detail.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"

namespace ruvo_launcher_lib::plugins {

namespace {

using nlohmann::json;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

constexpr std::size_t kMaxTextChars = 256;

// The first `limit` characters (Unicode scalar values; a broken byte counts as one).
std::string first_scalars(const std::string& text, std::size_t limit) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  for (std::size_t count = 0; count < limit && at < length; ++count) {
    UChar32 c = 0;
    U8_NEXT(s, at, length, c);
  }
  return text.substr(0, static_cast<std::size_t>(at));
}

double bound_of(const json& setting, const char* name, double fallback) {
  const auto it = setting.find(name);
  return it != setting.end() && it->is_number() ? it->get<double>() : fallback;
}

// A number brought into the setting's range and onto its step; none when it
// cannot be (no range, or a result that is not finite).
std::optional<double> fitted_number(const json& setting, double value) {
  const double lo = bound_of(setting, "min", std::numeric_limits<double>::lowest());
  const double hi = bound_of(setting, "max", std::numeric_limits<double>::max());
  // A maximum below the minimum leaves no value to take; the stored one stays.
  if (!(lo <= hi)) return std::nullopt;
  double v = std::clamp(value, lo, hi);
  const auto min = setting.find("min");
  const auto step = setting.find("step");
  if (min != setting.end() && min->is_number() && step != setting.end() && step->is_number() &&
      step->get<double>() > 0) {
    const double s = step->get<double>();
    const double steps = std::round((v - lo) / s);
    v = std::clamp(lo + steps * s, lo, hi);
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The value as the setting takes it, or none when it does not fit.
std::optional<json> taken_value(const json& setting, const json& v) {
  const auto type = setting.find("type");
  if (type == setting.end() || !type->is_string()) return std::nullopt;
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "bool") {
    if (v.is_boolean()) return v;
  } else if (t == "text") {
    if (v.is_string()) return json(first_scalars(v.get_ref<const std::string&>(), kMaxTextChars));
  } else if (t == "number") {
    if (v.is_number()) {
      if (auto n = fitted_number(setting, v.get<double>())) return json(*n);
    }
  } else if (t == "choice") {
    const auto choices = setting.find("choices");
    if (v.is_string() && choices != setting.end() && choices->is_array() &&
        std::find(choices->begin(), choices->end(), v) != choices->end()) {
      return v;
    }
  }
  return std::nullopt;
}

bool inside_original(const fs::path& folder, const std::optional<fs::path>& original) {
  if (!original) return false;
  std::error_code ec1;
  std::error_code ec2;
  // Links count where they lead: a content plugin's data folder may be a link into the installation.
  const fs::path real_folder = fs::weakly_canonical(folder, ec1);
  const fs::path real_original = fs::weakly_canonical(*original, ec2);
  if (ruvo_launcher_lib::detail::starts_with_components(folder, *original)) return true;
  return !ec1 && !ec2 && ruvo_launcher_lib::detail::starts_with_components(real_folder, real_original);
}

ruvo_cfg::Error in_original(std::string_view name) {
  return ruvo_cfg::Error(
      fmt::format("{} keeps its settings in the original RUVO folder, which the launcher does not change", name),
      ruvo_cfg::ErrorKind::Unsupported);
}

}  // namespace

Result<void> save_settings_in(const std::vector<fs::path>& folders, std::string_view name, const json& values,
                              const std::optional<fs::path>& original) {
  const std::string wanted = key(name);
  const std::vector<Found> found = find_all(folders);
  const auto plugin = std::find_if(found.begin(), found.end(), [&](const Found& f) { return key(f.name) == wanted; });
  if (plugin == found.end()) return fail(fmt::format("no plugin {}", name), ruvo_cfg::ErrorKind::NotFound);
  const std::string no_settings = fmt::format("{} has no settings", name);
  if (!plugin->data) return fail(no_settings, ruvo_cfg::ErrorKind::Unsupported);
  const fs::path data = *plugin->data;
  const std::optional<json> schema = read_json(data / kSchemaFile);
  if (!schema) return fail(no_settings, ruvo_cfg::ErrorKind::Unsupported);
  if (inside_original(data, original)) return fail(in_original(name));

  ProcessLock hold(detail::write_lock(), data_dir() / detail::kLockFile);
  const fs::path file = data / kValuesFile;
  // A values file that is a link is replaced where it points: that must not be the installation either.
  auto target = save_target(file);
  if (!target) return fail(target.error());
  if (inside_original(target->parent_path(), original)) return fail(in_original(name));
  // A values file that is there but cannot be read is never replaced by what
  // little the player just sent.
  auto stored = detail::read_small_file(file);
  if (!stored) return fail(stored.error());
  json current = json::object();
  if (*stored) {
    if (auto parsed = ruvo_cfg::json_read::parse(**stored); parsed && parsed->is_object()) current = std::move(*parsed);
  }

  const auto settings = schema->is_object() ? schema->find("settings") : schema->end();
  if (settings != schema->end() && settings->is_array() && values.is_object()) {
    for (const json& setting : *settings) {
      if (!setting.is_object()) continue;
      const auto k = setting.find("key");
      if (k == setting.end() || !k->is_string()) continue;
      const auto sent = values.find(k->get_ref<const std::string&>());
      if (sent == values.end()) continue;
      if (auto v = taken_value(setting, *sent)) current[k->get_ref<const std::string&>()] = std::move(*v);
    }
  }

  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) return fail(ruvo_cfg::os_error(ec.value()).context(ruvo_launcher_lib::detail::path_text(data)));
  return write_replacing(file, current.dump(2, ' ', false, json::error_handler_t::replace));
}

Result<void> save_settings(std::string_view name, const json& values) {
  auto game = root();
  return save_settings_in(dirs(), name, values, game ? std::optional<fs::path>(*game) : std::nullopt);
}

}  // namespace ruvo_launcher_lib::plugins
