/*
 * Turns a duty and the launcher settings into a flat argument list, with each flag and its value
 * as separate elements. duty_args collects the game folder, the settings and the configured
 * driver, then hands them to duty_args_with_settings, which starts the list and picks one of three
 * forms. A tutorial wins over a situation, and a situation over a free drive; the first two return
 * early and carry no LAN, date or timetable flags. The helpers append to one shared vector, and an
 * error on the way discards the whole list.
 */
#include "ruvo_launcher_lib/drives/duty_args.hpp"

#include <fmt/format.h>

#include <charconv>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"

namespace ruvo_launcher_lib::duty {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// An absent value and one of nothing but blanks both come out empty, so callers need a single test
// for "not given".
std::string trimmed(const std::optional<std::string>& s) { return s ? std::string(ruvo_cfg::trim(*s)) : std::string(); }
bool blank(const std::optional<std::string>& s) { return trimmed(s).empty(); }

// Only a JSON boolean counts; anything else is `missing`.
bool setting(const json& settings, const char* key, bool missing) {
  // Settings that could not be loaded arrive as JSON null and stop here, so each lookup then
  // yields its own default.
  if (!settings.is_object()) return missing;
  const auto it = settings.find(key);
  if (it == settings.end() || !it->is_boolean()) return missing;
  return it->get<bool>();
}

void add(Args& args, std::string flag, std::string value) {
  args.push_back(std::move(flag));
  args.push_back(std::move(value));
}

void add_if(Args& args, std::string flag, const std::optional<std::string>& value) {
  // Flag and value are dropped together; a flag left alone would take the next flag as its value.
  if (!blank(value)) add(args, std::move(flag), trimmed(value));
}

std::string driver_file(std::string_view name) { return fmt::format("Drivers/{}.rdr", ruvo_cfg::trim(name)); }

// The year of a duty date: its text up to the first "-", an optional sign and
// digits only; none when that does not read as a signed 32-bit number.
std::optional<int> year_of(std::string_view date) {
  // Without a "-" the whole text is taken. "1994-06-01" gives "1994", while a leading "-" leaves
  // nothing and so no year.
  std::string_view s = date.substr(0, date.find('-'));
  if (s.starts_with('+')) s.remove_prefix(1);
  // from_chars would stop quietly at the first non-digit and does not accept a "+", hence the sign
  // removal and this check before it.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int year = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), year);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return year;
}

void situation_args(const Duty& d, Args& args) {
  add(args, "--situation", *d.situation);
  if (!blank(d.profile)) add(args, "--driver", driver_file(*d.profile));
  add(args, "--traffic", fmt::format("{}", d.traffic.value_or(30)));
  // Passengers are on unless the duty says false outright.
  if (d.passengers != false) args.emplace_back("--passengers");
}

void timetable_args(const Duty& d, Args& args) {
  // A line that is present but blank still gets past this test, so schedule false then gives
  // --schedule and --no-timetable-buses without --line.
  if (d.schedule == false && !d.line) return;
  args.emplace_back("--schedule");
  if (d.schedule == false) args.emplace_back("--no-timetable-buses");
  if (blank(d.line)) return;
  add(args, "--line", trimmed(d.line));
  if (blank(d.tour)) return;
  add(args, "--tour", trimmed(d.tour));
  if (blank(d.trip)) return;
  add(args, "--trip", trimmed(d.trip));
  if (d.whole_tour) args.emplace_back("--whole-tour");
}

ruvo_cfg::Result<void> lan_args(const Duty& d, const std::string& driver, const ArgsServices& services, Args& args) {
  const std::string lan = trimmed(d.lan);
  // "off" and "host" match in any ASCII case, but the "join:" prefix must be in lower case; other
  // text is an InvalidInput error.
  if (lan.empty() || ruvo_cfg::equals_ascii_nocase(lan, "off")) return {};
  if (ruvo_cfg::equals_ascii_nocase(lan, "host")) {
    add(args, "--lan-host", "0");
    add_if(args, "--session-buses", d.session_buses);
  } else if (lan.starts_with("join:")) {
    const std::string target(ruvo_cfg::trim(std::string_view(lan).substr(5)));
    // Only success or failure counts here. The target itself goes on the command line, and an
    // empty one, from a bare "join:", is checked too and then passed as "auto".
    if (auto described = services.describe_join(target); !described) {
      return ruvo_cfg::fail(described.error().context("LAN join"));
    }
    add(args, "--lan-join", target.empty() ? "auto" : target);
    if (d.lan_ws_fallback && !d.lan_ws_fallback->empty()) add(args, "--lan-ws-fallback", *d.lan_ws_fallback);
    if (d.allow_server_fleet) args.emplace_back("--allow-server-fleet");
  } else {
    return ruvo_cfg::fail(fmt::format("LAN play: '{}' is neither host nor join:<code or address>", lan),
                          ruvo_cfg::ErrorKind::InvalidInput);
  }
  if (!blank(d.lan_name)) {
    // The duty's own LAN name comes first, then the driver's name; with neither, no --lan-name is
    // added.
    add(args, "--lan-name", trimmed(d.lan_name));
  } else if (!ruvo_cfg::trim(driver).empty()) {
    add(args, "--lan-name", std::string(ruvo_cfg::trim(driver)));
  }
  return {};
}

ruvo_cfg::Result<void> drive_args(const Duty& d, const json& settings, const ArgsServices& services, Args& args) {
  add(args, "--map", d.map);
  add(args, "--bus", d.bus);
  const std::string time = trimmed(d.time);
  add(args, "--time", time.empty() ? "09:00" : time);
  // Remembers where the time value sits so that the real time can replace it below. An index stays
  // valid when later appends reallocate the vector, as a reference would not.
  const std::size_t time_value = args.size() - 1;
  add_if(args, "--paint", d.paint);
  add_if(args, "--plate", d.plate);
  add_if(args, "--number", d.number);
  if (d.setvars) {
    std::string vars;
    for (const auto& [name, value] : *d.setvars) {  // std::map: ascending name bytes
      // Names are trimmed after sorting, so " b "=2 and "a"=1 give "b=2,a=1". A blank name is
      // skipped, a blank value is kept as "name=".
      if (ruvo_cfg::trim(name).empty()) continue;
      if (!vars.empty()) vars.push_back(',');
      vars += fmt::format("{}={}", ruvo_cfg::trim(name), ruvo_cfg::trim(value));
    }
    if (!vars.empty()) add(args, "--setvar", vars);
  }
  add_if(args, "--depot", d.depot);
  // A HOF chosen from inside a vehicle file is no HOF file of its own.
  if (!blank(d.hof)) {
    const std::string lower = ruvo_cfg::ascii_lower(*d.hof);
    if (lower.find(".bus") == std::string::npos && lower.find(".rvh") == std::string::npos) {
      add(args, "--hof", trimmed(d.hof));
    }
  }
  // Entry 0 is a real choice. A negative entry asks for --auto-entry, but only together with a
  // line; without one nothing is added.
  if (d.entry && *d.entry >= 0) {
    add(args, "--entry", fmt::format("{}", *d.entry));
  } else if (d.entry && !blank(d.line)) {
    args.emplace_back("--auto-entry");
  }

  const bool real_time = setting(settings, "use_real_time", false);
  const bool real_date = setting(settings, "use_real_date", false);
  // The clock is asked once, so time and date come from the same moment. When it gives nothing,
  // the duty's own time and date stand.
  const std::optional<LocalTime> now = real_time || real_date ? services.now() : std::nullopt;
  if (real_time && now) {
    args[time_value] = fmt::format("{:02}:{:02}", now->hour, now->minute);
    args.emplace_back("--keep-time");
  }
  std::string date = trimmed(d.date);
  if (real_date && now) {
    std::optional<int> year;
    // The duty's year survives unless use_real_year is on: "1994-06-01" on 3 May 2025 becomes
    // "1994-05-03". A missing or unreadable year falls back to the current one.
    if (!date.empty() && !setting(settings, "use_real_year", false)) year = year_of(date);
    date = fmt::format("{:04}-{:02}-{:02}", year.value_or(now->year), now->month, now->day);
  }
  if (!date.empty()) add(args, "--date", date);
  add_if(args, "--weather", d.weather);
  add(args, "--traffic", fmt::format("{}", d.traffic.value_or(30)));
  if (d.passengers != false) args.emplace_back("--passengers");
  timetable_args(d, args);
  if (d.autostart == true) args.emplace_back("--autostart");
  if (d.comfortable_cabin_on_start == true) args.emplace_back("--comfortable-cabin-on-start");
  if (d.on_foot == true) args.emplace_back("--on-foot");

  // Settled before lan_args runs, which may use it as the LAN name, although --driver itself is
  // added last.
  std::string driver;
  if (!blank(d.profile)) {
    driver = *d.profile;
  } else if (services.configured_driver) {
    driver = services.configured_driver();
  }
  const std::string season = trimmed(d.season);
  if (!season.empty() && !ruvo_cfg::equals_ascii_nocase(season, "auto")) add(args, "--season", ruvo_cfg::ascii_lower(season));
  if (auto lan = lan_args(d, driver, services, args); !lan) return lan;
  if (!ruvo_cfg::trim(driver).empty()) add(args, "--driver", driver_file(driver));
  return {};
}

}  // namespace

ruvo_cfg::Result<std::vector<std::string>> duty_args_with_settings(const Duty& duty,
                                                                   const std::filesystem::path& game_folder,
                                                                   const nlohmann::json& settings,
                                                                   const ArgsServices& services) {
  Args args;
  add(args, "--root", ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, game_folder.native()));
  args.emplace_back("--no-menu");
  // Plugins stay off unless the setting is an explicit false.
  if (setting(settings, "disable_plugins", true)) args.emplace_back("--no-plugins");
  if (duty.tutorial) {
    add(args, "--tutorial", fmt::format("{}", *duty.tutorial));
    return args;
  }
  if (!blank(duty.situation)) {
    situation_args(duty, args);
    return args;
  }
  if (auto drive = drive_args(duty, settings, services, args); !drive) return ruvo_cfg::fail(drive.error());
  return args;
}

ruvo_cfg::Result<std::vector<std::string>> duty_args(const Duty& duty) {
  auto game_folder = root();
  if (!game_folder) return ruvo_cfg::fail(game_folder.error());
  const nlohmann::json settings = get_settings().value_or(nlohmann::json());
  ArgsServices services;
  // Called only when a free drive has no profile of its own, so the config is not loaded
  // otherwise.
  services.configured_driver = [] { return load_config().profile; };
  return duty_args_with_settings(duty, *game_folder, settings, services);
}

}  // namespace ruvo_launcher_lib::duty
