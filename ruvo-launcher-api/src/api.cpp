/*
 * Turns a command name and a JSON value of arguments into a call on the launcher's services,
 * through two constant tables: one whose handlers answer JSON and one whose handlers answer raw
 * bytes. The entry points find the row by binary search, refuse arguments nested too deep, then
 * run the handler with exceptions turned into errors. A handler reads its arguments by key, stops
 * at the first bad one and passes the rest to the function that does the work. call wraps answer
 * and translates its errors, while call_bytes leaves them as they are. Nothing here keeps state
 * between calls.
 */
#include "ruvo_launcher_api/api.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_api/addons.hpp"
#include "ruvo_launcher_api/checks.hpp"
#include "ruvo_launcher_api/controls.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/depot.hpp"
#include "ruvo_launcher_api/drive_listings.hpp"
#include "ruvo_launcher_api/games.hpp"
#include "ruvo_launcher_api/install_commands.hpp"
#include "ruvo_launcher_api/list_dir.hpp"
#include "ruvo_launcher_api/listings.hpp"
#include "ruvo_launcher_api/mod_changes.hpp"
#include "ruvo_launcher_api/player_data.hpp"
#include "ruvo_launcher_api/player_notes.hpp"
#include "ruvo_launcher_api/page_log.hpp"
#include "ruvo_launcher_api/plugin_catalog.hpp"
#include "ruvo_launcher_api/preview.hpp"
#include "ruvo_launcher_api/background.hpp"
#include "ruvo_launcher_api/updates.hpp"
#include "ruvo_launcher_api/servers.hpp"
#include "ruvo_launcher_api/settings_commands.hpp"
#include "ruvo_launcher_api/startup.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_launcher_api/vehicles.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"
#include "ruvo_launcher_lib/player/input_profiles.hpp"
#include "ruvo_launcher_lib/player/situations.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"
#include "ruvo_launcher_lib/settings/optimise.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
using std::chrono::seconds;
using Handler = Answer<json> (*)(const json& args, Platform& host);

// One row of the JSON table. The handler is a plain function pointer, so a row can hold a named
// function or a lambda without captures, and everything a command needs has to arrive through args
// and host.
struct Command {
  // A view, not a copy: it must point at text that outlives the table, which the string literals
  // in the rows do.
  std::string_view name;
  // The conversion to this pointer needs the exact return type. Rows whose callee gives some other
  // type, such as bare JSON, therefore spell out `-> Answer<json>`, and rows without it rely on
  // the callee returning that type already.
  Handler handler;
};

// Reads one argument into `var`; the first one that fails ends the command.
#define RUVO_ARG(var, T, key)                                  \
  auto var##_read = arg<T>(args, key);                         \
  if (!var##_read) return tl::unexpected(std::move(var##_read.error())); \
  auto& var = *var##_read

// Keeps an absent value visible as JSON null instead of dropping its key. Presence is what is
// tested, not the value, so an optional holding 0 gives 0 and only an empty optional gives null.
template <class T>
json value_or_null(const std::optional<T>& v) {
  // Both branches are wrapped in json so that the conditional has one type; a bare nullptr and a
  // bare T would not agree.
  return v ? json(*v) : json(nullptr);
}

// Shared by the JSON and the byte form of route_map, so both accept the same arguments and fail
// with the same texts. The reads run in order and the first failure returns at once: if map and
// date are both bad, only the error for map is reported.
Answer<RouteMapRequest> route_request(const json& args) {
  RUVO_ARG(map, std::string, "map");
  RUVO_ARG(date, std::string, "date");
  RUVO_ARG(trip, std::string, "trip");
  // The three flags stay optional all the way into the request, so the receiver can still tell an
  // absent flag from one sent as false.
  RUVO_ARG(surface, std::optional<bool>, "surface");
  RUVO_ARG(editor, std::optional<bool>, "editor");
  RUVO_ARG(route_only, std::optional<bool>, "route_only");
  // Filled by position. The three strings share one type and so do the three flags, so swapping
  // two of them here or in the struct would still compile and quietly mix up the request.
  return RouteMapRequest{map, date, trip, surface, editor, route_only};
}

// All lines are converted before anything is saved, so one bad line leaves the timetable untouched
// by this call. An empty list passes the loop and still reaches save, with no edits in it.
Answer<json> timetable_save(const json& args, Platform&) {
  RUVO_ARG(map, std::string, "map");
  // Read as raw JSON elements first, so that each can be converted by line_edit with its own
  // error. The variable is called list because lines is the name of the converted vector below.
  RUVO_ARG(list, std::vector<json>, "lines");
  RUVO_ARG(date, std::optional<std::string>, "date");
  std::vector<timetable::LineEdit> lines;
  for (const json& value : list) {
    auto line = timetable::line_edit(value);
    // The prefix names the argument at fault, since the inner error only knows about one element.
    // It does not say which element failed.
    if (!line) return tl::unexpected(fmt::format("lines: {}", line.error()));
    lines.push_back(std::move(*line));
  }
  return timetable::save(map, lines, date);
}

// The single-trip counterpart of timetable_save: convert first, save only if that worked, and put
// the argument's name in front of a conversion error.
Answer<json> timetable_trip_save(const json& args, Platform&) {
  RUVO_ARG(map, std::string, "map");
  RUVO_ARG(value, json, "trip");
  RUVO_ARG(date, std::optional<std::string>, "date");
  auto trip = timetable::trip_new(value);
  if (!trip) return tl::unexpected(fmt::format("trip: {}", trip.error()));
  return timetable::save_trip(map, *trip, date);
}

// An absent off list is sent as an empty array rather than null, so the receiving side gets an
// array in either case.
Answer<json> controllers_state(const json& args, Platform& host) {
  RUVO_ARG(off, std::optional<std::vector<std::string>>, "off");
  return controllers(host, "state", {{"off", off.value_or(std::vector<std::string>{})}}, seconds(5));
}

// Forwards a force test under the operation name ffb_test. It passes 20 seconds, where state,
// release and ffb_stop pass 5; load and save also pass 20.
Answer<json> controllers_ffb_test(const json& args, Platform& host) {
  RUVO_ARG(name, std::string, "name");
  RUVO_ARG(axis, std::uint64_t, "axis");
  RUVO_ARG(strength, std::optional<double>, "strength");
  RUVO_ARG(token, std::optional<std::uint64_t>, "token");
  // Starts as JSON null and is replaced only by a usable number. A strength of 0.5 is sent as 0.5,
  // while an absent, infinite or NaN strength is sent as null. JSON has no way to write the last
  // two as numbers.
  json strength_value = nullptr;
  if (strength && std::isfinite(*strength)) strength_value = *strength;
  // The braced pairs become one JSON object because each pair starts with a string. All four keys
  // are present in each call, with null standing for an absent strength or token.
  return controllers(host, "ffb_test",
                     {{"name", name}, {"axis", axis}, {"strength", strength_value}, {"token", value_or_null(token)}},
                     seconds(20));
}

// A named function instead of a lambda in the table, with a suffix that keeps it apart from the
// keyboard_actions function it calls.
Answer<json> keyboard_actions_command(const json& args, Platform& host) {
  RUVO_ARG(lang, std::optional<std::string>, "lang");
  RUVO_ARG(actions, std::optional<std::vector<std::string>>, "actions");
  RUVO_ARG(vehicles, std::optional<std::vector<std::string>>, "vehicles");
  RUVO_ARG(catalog, std::optional<bool>, "catalog");
  RUVO_ARG(scan, std::optional<bool>, "scan");
  RUVO_ARG(have, std::optional<std::string>, "have");
  // The braces fill the request by position. catalog and scan are both optional flags, as lang and
  // have are both optional strings, so their order must follow the target's members: the compiler
  // would not notice a swap.
  return keyboard_actions(host, {lang, actions, vehicles, catalog, scan, have});
}

// Like the other preview handlers it needs host, which it hands on with the arguments. The five
// strings are again matched by position, with time sitting between weather and date.
Answer<json> preview_look_command(const json& args, Platform& host) {
  RUVO_ARG(bus, std::string, "bus");
  RUVO_ARG(paint, std::string, "paint");
  RUVO_ARG(map, std::string, "map");
  RUVO_ARG(weather, std::string, "weather");
  RUVO_ARG(time, std::int32_t, "time");
  RUVO_ARG(date, std::string, "date");
  return preview_look(host, {bus, paint, map, weather, time, date});
}

// `true` for a service's success, its error's text otherwise.
Answer<json> done_or_error(const ruvo_cfg::Result<void>& result) {
  // Used for services that succeed without giving a value. The page still needs something to
  // receive, hence the plain true below.
  if (!result) return tl::unexpected(err(result.error()));
  return json(true);
}

// A service's answer as JSON, or its error's text.
template <class T>
Answer<json> json_or_error(const ruvo_cfg::Result<T>& result) {
  if (!result) return tl::unexpected(err(result.error()));
  // Relies on T having a JSON conversion, so a service type can be used with this helper only once
  // nlohmann::json knows how to build from it.
  return json(*result);
}

// The closed table, in ascending byte order of the names. A subsystem that
// brings commands adds its rows here.
constexpr auto kCommands = std::to_array<Command>({
    {"add_hofs",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(files, std::vector<std::string>, "files");
       // The name inside the lambda is the free function of this namespace, not the row. Many rows
       // pair a command with a function of the same name in this way.
       return add_hofs(files);
     }},
    {"addons", [](const json&, Platform&) { return addons::list(); }},
    {"ai_lists",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(date, std::string, "date");
       return json_or_error(ruvo_launcher_lib::ai_lists::view(map, date));
     }},
    {"ai_lists_reset",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       // reset gives no value to send back, so success is answered with an empty object. That
       // differs from the rows using done_or_error, which answer true.
       if (auto reset = ruvo_launcher_lib::ai_lists::reset(map); !reset) return tl::unexpected(err(reset.error()));
       return json::object();
     }},
    {"ai_lists_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(date, std::string, "date");
       // The elements are converted to their typed form while the argument is read, so a group
       // that does not convert ends the command before save is called. The same holds for rules.
       RUVO_ARG(groups, std::vector<ruvo_launcher_lib::ai_lists::GroupJson>, "groups");
       RUVO_ARG(rules, std::vector<ruvo_launcher_lib::ai_lists::RuleJson>, "rules");
       return json_or_error(ruvo_launcher_lib::ai_lists::save(map, date, groups, rules));
     }},
    {"ai_vehicle_paints",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(file, std::string, "file");
       return json_or_error(ruvo_launcher_lib::ai_lists::paints(file));
     }},
    {"ai_vehicles",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(refresh, std::optional<bool>, "refresh");
       // An absent refresh counts as false, so a caller has to ask for it explicitly.
       return json_or_error(ruvo_launcher_lib::ai_lists::vehicles(refresh.value_or(false)));
     }},
    {"bootstrap", [](const json&, Platform& host) -> Answer<json> { return bootstrap(host); }},
    {"check_join",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(text, std::string, "text");
       return check_join(text);
     }},
    {"choice_save",
     [](const json& args, Platform&) -> Answer<json> {
       // Taken as a whole JSON value: its fields are not looked at here, which leaves their
       // meaning to the function called. Other rows that read a json argument work the same way.
       RUVO_ARG(choice, json, "choice");
       return choice_save(choice);
     }},
    {"config_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(root, std::string, "root");
       RUVO_ARG(game, std::string, "game");
       return config_save(root, game);
     }},
    {"content_check",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(path, std::string, "path");
       RUVO_ARG(deep, std::optional<bool>, "deep");
       return content_check(path, deep.value_or(false));
     }},
    {"controllers_ffb_stop",
     [](const json& args, Platform& host) -> Answer<json> {
       RUVO_ARG(token, std::optional<std::uint64_t>, "token");
       // An absent token still travels as null under its key, as in controllers_ffb_test, so both
       // messages have the same form for this field.
       return controllers(host, "ffb_stop", {{"token", value_or_null(token)}}, seconds(5));
     }},
    {"controllers_ffb_test", controllers_ffb_test},
    {"controllers_load",
     [](const json&, Platform& host) { return controllers(host, "load", json::object(), seconds(20)); }},
    {"controllers_release",
     [](const json&, Platform& host) { return controllers(host, "release", json::object(), seconds(5)); }},
    {"controllers_save",
     [](const json& args, Platform& host) -> Answer<json> {
       RUVO_ARG(devices, json, "devices");
       return controllers(host, "save", {{"devices", devices}}, seconds(20));
     }},
    {"controllers_state", controllers_state},
    {"custom_weather",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(weather, std::string, "weather");
       return custom_weather(weather);
     }},
    {"custom_weather_text",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(custom, json, "custom");
       return custom_weather_text(custom);
     }},
    {"default_hof",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, json, "map");
       RUVO_ARG(bus, json, "bus");
       RUVO_ARG(date, std::string, "date");
       RUVO_ARG(line, std::optional<std::string>, "line");
       return default_hof(map, bus, date, line);
     }},
    {"delete_situation",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(file, std::string, "file");
       return delete_situation(map, file);
     }},
    {"depot_add",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(bus, std::string, "bus");
       RUVO_ARG(paint, std::optional<std::string>, "paint");
       RUVO_ARG(number, std::optional<std::string>, "number");
       RUVO_ARG(name, std::string, "name");
       RUVO_ARG(group, std::optional<std::string>, "group");
       return depot_add(bus, paint, number, name, group);
     }},
    {"depot_get", [](const json&, Platform&) { return depot_get(); }},
    {"depot_group_add",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       // The three group commands share one function and differ in the verb. Only a rename has a
       // second name, so add and remove pass nullopt for it.
       return depot_group("add", name, std::nullopt);
     }},
    {"depot_group_remove",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return depot_group("remove", name, std::nullopt);
     }},
    {"depot_group_rename",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       // Optional here even though this is the rename: a missing target name is passed on for
       // depot_group to deal with instead of being refused at this point.
       RUVO_ARG(to, std::optional<std::string>, "to");
       return depot_group("rename", name, to);
     }},
    {"depot_plate", [](const json&, Platform&) { return depot_plate(); }},
    {"depot_remove",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       return depot_remove(id);
     }},
    {"depot_service",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       RUVO_ARG(kind, std::string, "kind");
       return depot_service(id, kind);
     }},
    {"depot_update",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       RUVO_ARG(patch, json, "patch");
       return depot_update(id, patch);
     }},
    {"duty_args",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(duty, json, "duty");
       return duty_args(duty);
     }},
    {"favourites_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(list, std::vector<std::string>, "list");
       return favourites_save(list);
     }},
    {"game_log",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(pid, std::uint32_t, "pid");
       RUVO_ARG(lines, std::optional<std::uint64_t>, "lines");
       // lines is handed on as an optional with no default filled in, so the choice of how much to
       // return when it is absent lies with game_log.
       return game_log(pid, lines);
     }},
    // `mode` is read for the page's sake and not used; nothing about it fails.
    {"graphics_presets", [](const json&, Platform&) -> Answer<json> { return graphics_presets(); }},
    {"graphics_profile_delete",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return graphics_profile_delete(name);
     }},
    {"graphics_profile_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       RUVO_ARG(settings, json, "settings");
       return graphics_profile_save(name, settings);
     }},
    {"graphics_profiles", [](const json&, Platform&) { return graphics_profiles(); }},
    {"ibis",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(bus, std::string, "bus");
       RUVO_ARG(hof, std::string, "hof");
       RUVO_ARG(line, std::string, "line");
       RUVO_ARG(terminus, std::optional<std::string>, "terminus");
       RUVO_ARG(stops, std::optional<std::vector<std::string>>, "stops");
       return ibis(bus, hof, line, terminus, stops);
     }},
    {"input_profile_assign",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(bus, std::string, "bus");
       RUVO_ARG(name, std::optional<std::string>, "name");
       // The edit runs first and its result goes into input_profiles_after, which produces the
       // answer. All the profile edits follow this pattern, and the plain input_profiles command
       // calls the same function with a default result instead of an edit's.
       return input_profiles_after(ruvo_launcher_lib::input_profiles::assign(bus, name));
     }},
    {"input_profile_create",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return input_profiles_after(ruvo_launcher_lib::input_profiles::create(name));
     }},
    {"input_profile_default",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::optional<std::string>, "name");
       return input_profiles_after(ruvo_launcher_lib::input_profiles::set_default(name));
     }},
    {"input_profile_delete",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return input_profiles_after(ruvo_launcher_lib::input_profiles::remove(name));
     }},
    {"input_profile_rename",
     [](const json& args, Platform&) -> Answer<json> {
       // The variables cannot carry the names of their keys, because new is a C++ keyword. Only
       // the string is what the caller sends, so renaming the variables changes nothing outside.
       RUVO_ARG(old_name, std::string, "old");
       RUVO_ARG(new_name, std::string, "new");
       return input_profiles_after(ruvo_launcher_lib::input_profiles::rename(old_name, new_name));
     }},
    {"input_profile_switch",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return input_profiles_after(ruvo_launcher_lib::input_profiles::switch_to(name));
     }},
    {"input_profiles", [](const json&, Platform&) { return input_profiles_after({}); }},
    {"keybindings_get", [](const json&, Platform&) { return keybindings_get(); }},
    {"keybindings_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(bindings, json, "bindings");
       return keybindings_save(bindings);
     }},
    {"keyboard_actions", keyboard_actions_command},
    {"launch",
     [](const json& args, Platform& host) -> Answer<json> {
       RUVO_ARG(duty, json, "duty");
       return launch(duty, host);
     }},
    {"lines",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(date, std::string, "date");
       return lines(map, date);
     }},
    {"list_dir",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(path, std::optional<std::string>, "path");
       RUVO_ARG(archives, std::optional<bool>, "archives");
       return list_dir(path, archives.value_or(false));
     }},
    {"maps", [](const json&, Platform&) { return maps(); }},
    {"metar_airports", [](const json&, Platform&) { return metar_airports(); }},
    {"mod_cancel",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::uint64_t, "id");
       // What cancel returns becomes the value of a successful answer. Once id has been read, this
       // row has no error result of its own.
       return json(ruvo_launcher_lib::install::cancel(id));
     }},
    {"mod_inspect",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(path, std::string, "path");
       return mod_inspect(path);
     }},
    {"mod_install",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(path, std::string, "path");
       // A missing mode is "auto", as the page sends it.
       RUVO_ARG(mode, std::optional<std::string>, "mode");
       return mod_install(path, mode.value_or(""));
     }},
    {"mod_remove",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       return mod_remove(id);
     }},
    {"mod_remove_preview",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       return mod_remove_preview(id);
     }},
    {"mod_set_enabled",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       // Read as a plain bool rather than an optional one, so no default is supplied here: the
       // caller states which way to switch.
       RUVO_ARG(on, bool, "on");
       return mod_set_enabled(id, on);
     }},
    {"model_check",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(bus, std::string, "bus");
       // Runs the same check as content_check, with the bus given as the path and the deep option
       // fixed to false.
       return content_check(bus, false);
     }},
    {"mods_clear_finished",
     [](const json&, Platform&) -> Answer<json> {
       // This call reports nothing back to the handler, so the answer is true whenever it returns
       // without throwing.
       ruvo_launcher_lib::install::clear_finished();
       return json(true);
     }},
    {"mods_status", [](const json&, Platform&) { return mods_status(); }},
    {"nearest_airport",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       return nearest_airport(map);
     }},
    {"notes_get", [](const json&, Platform&) { return notes_get(); }},
    {"notes_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(key, std::string, "key");
       RUVO_ARG(text, std::string, "text");
       return notes_save(key, text);
     }},
    {"optimise_arm",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(target, std::uint32_t, "target");
       return optimise_arm(target);
     }},
    {"optimise_cancel",
     [](const json&, Platform&) -> Answer<json> {
       // The order matters: status is read after disarm, so the answer describes the state left by
       // the cancel and not the one before it.
       ruvo_launcher_lib::optimise::disarm();
       return ruvo_launcher_lib::optimise::status();
     }},
    {"optimise_restore", [](const json&, Platform&) { return optimise_restore(); }},
    {"optimise_status", [](const json&, Platform&) -> Answer<json> { return ruvo_launcher_lib::optimise::status(); }},
    {"option_presets", [](const json&, Platform&) -> Answer<json> { return option_presets(); }},
    {"page_log",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(text, std::string, "text");
       return page_log(text);
     }},
    {"plugin_catalog", [](const json&, Platform&) { return plugin_catalog::list(); }},
    {"plugin_install",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       return plugin_catalog::install(id);
     }},
    {"plugin_remove",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(id, std::string, "id");
       return plugin_catalog::remove(id);
     }},
    {"plugin_set_enabled",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       RUVO_ARG(on, bool, "on");
       // set_enabled has no value to return on success, so done_or_error turns that into true.
       // Saving plugin settings works the same way.
       return done_or_error(ruvo_launcher_lib::plugins::set_enabled(name, on));
     }},
    {"plugin_settings_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       RUVO_ARG(values, json, "values");
       return done_or_error(ruvo_launcher_lib::plugins::save_settings(name, values));
     }},
    {"plugins_status", [](const json&, Platform&) -> Answer<json> { return ruvo_launcher_lib::plugins::status(); }},
    {"poll", [](const json&, Platform&) { return poll(); }},
    {"prepare_tunnel", [](const json&, Platform&) { return prepare_tunnel(); }},
    {"preview_look", preview_look_command},
    {"preview_warm", [](const json&, Platform& host) { return preview_warm(host); }},
    {"profile",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return profile(name);
     }},
    {"profile_create",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       RUVO_ARG(sex, std::string, "sex");
       return profile_create(name, sex);
     }},
    {"profile_delete",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return profile_delete(name);
     }},
    {"profile_select",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(name, std::string, "name");
       return profile_select(name);
     }},
    {"profiles", [](const json&, Platform&) { return profiles(); }},
    {"public_servers", [](const json&, Platform&) { return public_servers(); }},
    {"radio_stations", [](const json&, Platform&) { return radio_stations(); }},
    {"radio_stations_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(list, std::vector<json>, "list");
       return radio_stations_save(list);
     }},
    {"rename_situation",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(file, std::string, "file");
       RUVO_ARG(name, std::string, "name");
       return rename_situation(map, file, name);
     }},
    {"route_map",
     [](const json& args, Platform& host) -> Answer<json> {
       auto request = route_request(args);
       // Written out by hand because the arguments were already read by route_request, which gives
       // one combined result. The error can be moved out, since request is a local that is not
       // used again.
       if (!request) return tl::unexpected(std::move(request.error()));
       return route_map(host, *request);
     }},
    {"saved_situations",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       return to_json(ruvo_launcher_lib::situations::saved_situations(map));
     }},
    {"season_date",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(season, std::string, "season");
       RUVO_ARG(phase, std::string, "phase");
       RUVO_ARG(date, std::string, "date");
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(keep, bool, "keep");
       return season_date(season, phase, date, map, keep);
     }},
    {"server_query",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(address, std::string, "address");
       return server_query(address);
     }},
    {"servers_get", [](const json&, Platform&) { return servers_get(); }},
    {"servers_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(list, json, "list");
       return servers_save(list);
     }},
    {"settings_defaults", [](const json&, Platform&) -> Answer<json> { return settings_defaults(); }},
    {"settings_get", [](const json&, Platform&) { return settings_get(); }},
    {"settings_patch",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(patch, json, "patch");
       return settings_patch(patch);
     }},
    {"settings_save",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(settings, json, "settings");
       return settings_save(settings);
     }},
    {"share_map_hofs",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       return share_map_hofs(map);
     }},
    {"stop_game",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(pid, std::uint32_t, "pid");
       return stop_game(pid);
     }},
    {"storage_cleanup",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(scope, std::string, "scope");
       RUVO_ARG(clear, std::optional<bool>, "clear");
       // An absent clear becomes false, so clearing happens only on an explicit request.
       return background::storage_cleanup(scope, clear.value_or(false));
     }},
    {"storage_status", [](const json&, Platform&) { return background::storage_status(); }},
    {"support_package", [](const json&, Platform& host) { return support_package(host); }},
    {"timetable",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(date, std::optional<std::string>, "date");
       return timetable::load(map, date);
     }},
    {"timetable_reset",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       return timetable::reset(map);
     }},
    {"timetable_save", timetable_save},
    {"timetable_trip_save", timetable_trip_save},
    {"tour_buses",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(map, std::string, "map");
       RUVO_ARG(group, std::string, "group");
       RUVO_ARG(date, std::string, "date");
       return tour_buses(map, group, date);
     }},
    {"translations",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(lang, std::string, "lang");
       return json(*i18n::table(lang));
     }},
    {"tutorials", [](const json&, Platform&) { return tutorials(); }},
    {"update_check",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(again, std::optional<bool>, "again");
       // Passed on as an optional, unlike the flags that are defaulted to false in other rows, so
       // check can tell an absent flag from false.
       return updates::check(again);
     }},
    {"update_dismiss", [](const json&, Platform&) { return updates::dismiss(); }},
    {"update_install", [](const json&, Platform& host) { return updates::install(host); }},
    {"update_status", [](const json&, Platform&) { return updates::status(); }},
    {"vehicles", [](const json&, Platform& host) { return vehicles(host); }},
    {"version_install",
     [](const json& args, Platform&) -> Answer<json> {
       RUVO_ARG(version, std::string, "version");
       return versions::install(version);
     }},
    {"version_restart", [](const json&, Platform& host) { return versions::restart(host); }},
    {"version_status", [](const json&, Platform&) { return versions::status(); }},
    {"versions", [](const json&, Platform&) { return versions::list(); }},
    {"weather", [](const json&, Platform&) { return weather(); }},
});

// Takes either table, since it needs only a size and a name in each row. A table with no row or
// one row passes, because the loop starts at the second row.
constexpr bool ascending(const auto& table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    // The comparison is strict, so two rows with the same name fail as well as two in the wrong
    // order. Comparison is by character code: version_status comes before versions because '_' is
    // 95 and 's' is 115, and ai_lists comes before ai_lists_reset because a prefix sorts first.
    if (!(table[i - 1].name < table[i].name)) return false;
  }
  return true;
}
// find uses binary search, which can miss rows in an unsorted table. Checking at compile time
// means a row added in the wrong place stops the build instead of making a command unreachable.
static_assert(ascending(kCommands), "the command table must stay in ascending byte order");

using ByteHandler = Answer<Bytes> (*)(const json& args, Platform& host);
// A separate row type because the handlers return a different type. Its name member must keep that
// spelling, as ascending and find use it for both tables.
struct ByteCommand {
  std::string_view name;
  ByteHandler handler;
};

// Looked up apart from the JSON table, so a name may appear in both: route_map does, and which
// form runs depends on the entry point used.
constexpr auto kByteCommands = std::to_array<ByteCommand>({
    {"content_picture",
     [](const json& args, Platform&) -> Answer<Bytes> {
       RUVO_ARG(path, std::string, "path");
       auto bytes = content_picture(path);
       // content_picture gives no reason when it has nothing to return, so one fixed text stands
       // for each way it can fail.
       if (!bytes) return tl::unexpected(std::string("not found"));
       // Moves the data out of the local result, which avoids copying a whole picture.
       return std::move(*bytes);
     }},
    {"map_ground", [](const json& args, Platform& host) { return map_ground(host, args); }},
    {"preview_frame",
     [](const json& args, Platform& host) -> Answer<Bytes> {
       RUVO_ARG(w, std::uint32_t, "w");
       RUVO_ARG(h, std::uint32_t, "h");
       RUVO_ARG(force, std::optional<bool>, "force");
       RUVO_ARG(dx, std::optional<double>, "dx");
       RUVO_ARG(dy, std::optional<double>, "dy");
       RUVO_ARG(zoom, std::optional<double>, "zoom");
       RUVO_ARG(quality, std::optional<std::uint8_t>, "quality");
       RUVO_ARG(view, std::optional<std::string>, "view");
       // Filled by position like the other requests. dx, dy and zoom share one type, as do w and
       // h, so their order here has to match the target's members.
       return preview_frame(host, {w, h, force, dx, dy, zoom, quality, view});
     }},
    {"route_map",
     [](const json& args, Platform& host) -> Answer<Bytes> {
       auto request = route_request(args);
       if (!request) return tl::unexpected(std::move(request.error()));
       return route_map_bytes(host, *request);
     }},
});
static_assert(ascending(kByteCommands), "the byte commands must stay in ascending byte order");

#undef RUVO_ARG

// Returns a pointer to the row, or nullptr for an unknown name. The tables are constants with
// static lifetime, so the pointer stays valid and the caller does not own it.
template <class Table>
auto find(const Table& table, std::string_view name) -> decltype(&table[0]) {
  // Gives the first row whose name is not less than the one asked for, which is the match if there
  // is one and otherwise the next name in order.
  const auto it = std::lower_bound(table.begin(), table.end(), name,
                                   [](const auto& c, std::string_view n) { return c.name < n; });
  // Both tests are needed, in this order. A name past the last row gives end, which must not be
  // dereferenced, and a missing name lands on a neighbour: "modz" stops at nearest_airport, which
  // the comparison rejects.
  return it != table.end() && it->name == name ? &*it : nullptr;
}

// The untranslated wording, used by answer and call_bytes. call builds its translated sentence
// from its own template, so a change here does not carry over to it.
std::string unknown(std::string_view name) { return fmt::format("unknown command {}", name); }

// An exception must not end the worker's whole process; it becomes the
// command's error like any other failure.
template <class T, class F>
Answer<T> guarded(F&& run) {
  // run must return Answer<T> itself, so an ordinary failure passes through unchanged and only a
  // throw reaches the handlers below.
  try {
    return run();
  } catch (const std::exception& e) {
    // Keeps the exception's own text behind a fixed prefix, which sets it apart from errors that a
    // command returned on purpose.
    return tl::unexpected(fmt::format("internal error: {}", e.what()));
  } catch (...) {
    // Something thrown that is not a std::exception has no text to read, so only the fixed part
    // remains.
    return tl::unexpected(std::string("internal error"));
  }
}

// Handlers copy, compare and dump their arguments, each a walk as deep as the
// value: arguments nested past the shared reader's limit are refused first.
std::optional<std::string> too_deep(std::string_view name, const json& args) {
  // An empty result means the arguments may go on. This has to be a check made beforehand: running
  // out of stack in a deep recursion is not a C++ exception, so guarded could not turn it into an
  // error.
  if (ruvo_cfg::json_read::value_depth_within(args)) return std::nullopt;
  return fmt::format("invalid args for command `{}`: nested deeper than {} levels", name,
                     ruvo_cfg::json_read::kMaxDepth);
}

}  // namespace

// The form with untranslated errors. The name is looked up before the depth is checked, so an
// unknown command is reported as unknown however its arguments look.
Answer<json> answer(std::string_view name, const json& args, Platform& host) {
  const Command* command = find(kCommands, name);
  if (command == nullptr) return tl::unexpected(unknown(name));
  if (auto refused = too_deep(name, args)) return tl::unexpected(std::move(*refused));
  // The lambda captures by reference, which is fine because guarded runs it before returning and
  // keeps no copy of it.
  return guarded<json>([&] { return command->handler(args, host); });
}

// The form with errors put through tr. A successful answer is passed on unchanged, so only error
// texts are translated here.
Answer<json> call(std::string_view name, const json& args, Platform& host) {
  auto result = answer(name, args, host);
  if (result) return result;
  // The catalogs' templates need two worded pieces, so this one sentence is
  // translated whole and the name put in afterwards.
  if (find(kCommands, name) == nullptr) {
    std::string text = ruvo_launcher_lib::tr("unknown command {}");
    // Only the first pair of braces is replaced, with the name put in as plain text. With the name
    // "foo", "unknown command {}" becomes "unknown command foo"; a translation without the braces
    // is returned as it stands, without the name.
    if (const std::size_t hole = text.find("{}"); hole != std::string::npos) text.replace(hole, 2, name);
    return tl::unexpected(std::move(text));
  }
  // Covers what is left: errors from the handler, the refusal of deep arguments and the texts made
  // by guarded.
  return tl::unexpected(ruvo_launcher_lib::tr(result.error()));
}

// Takes the same steps as answer on the byte table. Its errors do not go through tr, so a caller
// gets them in their untranslated wording.
Answer<Bytes> call_bytes(std::string_view name, const json& args, Platform& host) {
  const ByteCommand* command = find(kByteCommands, name);
  if (command == nullptr) return tl::unexpected(unknown(name));
  if (auto refused = too_deep(name, args)) return tl::unexpected(std::move(*refused));
  return guarded<Bytes>([&] { return command->handler(args, host); });
}

// Builds a new vector on each call, in the table's ascending order. The views point at string
// literals, so they stay valid after the vector is gone.
std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  return names;
}

// Lists the byte table alone. Joining this with command_names gives route_map twice, as it has a
// row in each table.
std::vector<std::string_view> byte_command_names() {
  std::vector<std::string_view> names;
  for (const ByteCommand& c : kByteCommands) names.push_back(c.name);
  return names;
}

}  // namespace ruvo_launcher_api
