// The command-line mode's commands whose work belongs to other subsystems:
// the content catalog, the content installation and the player's data. Each
// is a thin call through that subsystem's service.
#include <algorithm>

#include "cli/cli_table.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/catalog/ibis.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_launcher_lib/catalog/maps.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"
#include "ruvo_launcher_lib/catalog/weather_list.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"
#include "ruvo_launcher_lib/player/keybindings.hpp"
#include "ruvo_launcher_lib/player/profiles.hpp"

namespace ruvo_launcher_lib::detail {

namespace {

using nlohmann::json;
using ruvo_cfg::Result;

// Passes a failed list on as its error and otherwise converts record by record, which needs a JSON
// conversion for the record type.
template <class Record>
Result<json> records(const Result<std::vector<Record>>& list) {
  if (!list) return ruvo_cfg::fail(list.error());
  // Created as an array at once, since a default json is null and an empty list would then print
  // as null instead of [].
  json out = json::array();
  for (const Record& r : *list) out.push_back(json(r));
  return out;
}

// The counterpart of records for a value that converts to JSON as a whole.
template <class T>
Result<json> plain(const Result<T>& value) {
  if (!value) return ruvo_cfg::fail(value.error());
  // Parentheses matter here: braces could wrap the value in an array of one element.
  return json(*value);
}

// The empty list unless the argument is a list of texts.
std::vector<std::string> text_list_arg(const json& args, const char* name) {
  if (!args.is_object()) return {};
  const auto it = args.find(name);
  if (it == args.end() || !it->is_array()) return {};
  // Every element is tested before the conversion, which would throw on one that is not a string.
  // A single number among the texts therefore empties the whole list.
  if (!std::all_of(it->begin(), it->end(), [](const json& e) { return e.is_string(); })) return {};
  return it->get<std::vector<std::string>>();
}

// A list that must be there: a missing one or anything else is an error.
Result<json> required_list_arg(const json& args, const char* name) {
  // With arguments that are no object, end() only fills the variable; the next test asks for the
  // object first, so the iterator is not read then. A null counts as missing, while an empty list
  // is accepted.
  const auto it = args.is_object() ? args.find(name) : args.end();
  if (!args.is_object() || it == args.end() || it->is_null()) {
    return ruvo_cfg::fail(std::string(name) + ": missing", ruvo_cfg::ErrorKind::InvalidInput);
  }
  if (!it->is_array()) return ruvo_cfg::fail(std::string(name) + ": not a list", ruvo_cfg::ErrorKind::InvalidInput);
  return *it;
}

// Jobs are listed whatever state they ended in, so a failed one shows up here and does not fail
// the command.
json progress_list(const std::vector<install::Progress>& jobs) {
  json out = json::array();
  for (const auto& job : jobs) out.push_back(json(install::to_json(job)));
  return out;
}

// The inbox is installed first and the call waits for it, so the status read afterwards already
// reflects those jobs. If the status cannot be read, the command fails although the installations
// have run.
Result<json> mods_command(const json&) {
  const std::vector<install::Progress> ran = install::install_inbox_blocking();
  auto status = install::mods_status();
  if (!status) return ruvo_cfg::fail(status.error());
  json answer(*status);
  answer["installed_now"] = progress_list(ran);
  return answer;
}

// An empty mode means "auto". The cancel time is taken only from a non-negative whole number: 1500
// sets it, while -5, 1.5 or "1500" leaves it unset without an error.
Result<json> install_command(const json& args) {
  std::string mode = text_arg(args, "mode");
  if (mode.empty()) mode = "auto";
  std::optional<std::uint64_t> cancel_after;
  if (args.is_object()) {
    const auto it = args.find("cancel_after_ms");
    if (it != args.end() && it->is_number_unsigned()) cancel_after = it->get<std::uint64_t>();
  }
  auto done = install::install_mod_blocking(text_arg(args, "path"), mode, cancel_after);
  if (!done) return ruvo_cfg::fail(done.error());
  // A job can run to its end and still report failure in its state. Turning that into an error
  // lets run_cli return exit code 1; any other state is answered as JSON.
  if (done->state == "failed") return ruvo_cfg::fail(done->message);
  return json(install::to_json(*done));
}

Result<json> modinfo_command(const json& args) { return plain(install::inspect_mod(text_arg(args, "path"))); }

// The stops are read leniently: a missing or mixed list reaches ibis_info as an empty one, unlike
// the lists of ai_lists_save_command.
Result<json> ibis_command(const json& args) {
  auto info = ibis_info(text_arg(args, "bus"), text_arg(args, "hof"), text_arg(args, "line"),
                        text_arg(args, "terminus"), text_list_arg(args, "stops"));
  if (!info) return ruvo_cfg::fail(info.error());
  return json(*info);
}

// The records are read strictly: one bad element fails the command before any work.
Result<json> ai_lists_save_command(const json& args) {
  auto groups = required_list_arg(args, "groups");
  if (!groups) return ruvo_cfg::fail(groups.error());
  auto rules = required_list_arg(args, "rules");
  if (!rules) return ruvo_cfg::fail(rules.error());
  auto group_records = ai_lists::read_groups(*groups);
  // The context says which of the two lists held the bad element.
  if (!group_records) return ruvo_cfg::fail(group_records.error().context("groups"));
  auto rule_records = ai_lists::read_rules(*rules);
  if (!rule_records) return ruvo_cfg::fail(rule_records.error().context("rules"));
  // Reached only when both lists were read completely, so a bad rule cannot leave the groups saved
  // alone.
  return ai_lists::save(text_arg(args, "map"), text_arg(args, "date"), *group_records, *rule_records);
}

// There is nothing to report on success, so the answer is an empty object.
Result<json> ai_lists_reset_command(const json& args) {
  if (auto reset = ai_lists::reset(text_arg(args, "map")); !reset) return ruvo_cfg::fail(reset.error());
  return json::object();
}

// The whole argument object is handed over as the bindings. The answer is read back after the
// save, so it shows what is now in force and not an echo of the input.
Result<json> save_keybindings_command(const json& args) {
  if (auto saved = save_keybindings(args); !saved) return ruvo_cfg::fail(saved.error());
  return get_keybindings();
}

}  // namespace

// Lists of records go through records, single values through plain, and calls that already give a
// JSON result are returned as they are. The functions run only when cli looks their name up, so
// filling the table scans and installs nothing.
void add_service_commands(CliTable& table) {
  constexpr const char* kMapDate = R"({"map": text, "date": "YYYY-MM-DD"})";
  table.emplace("maps", CliCommand{[](const json&) { return records(list_maps()); }, "the maps", ""});
  table.emplace("vehicles", CliCommand{[](const json&) { return records(list_vehicles()); }, "the buses", ""});
  table.emplace("weather", CliCommand{[](const json&) { return records(list_weather()); }, "the weather choices", ""});
  table.emplace("lines", CliCommand{[](const json& a) { return records(list_lines(text_arg(a, "map"), text_arg(a, "date"))); },
                                    "a map's lines, tours and trips on a date", kMapDate});
  table.emplace("ibis", CliCommand{ibis_command, "a bus's IBIS data for a line",
                                   R"({"bus": text, "hof": text, "line": text, "terminus": text, "stops": [text]})"});
  table.emplace("mods", CliCommand{mods_command, "installs what waits in the Mods inbox, then the mods' status", ""});
  table.emplace("install", CliCommand{install_command, "installs a mod and waits for the end",
                                      R"({"path": text, "mode": text ("auto"), "cancel_after_ms": count})"});
  table.emplace("modinfo", CliCommand{modinfo_command, "what a mod folder or archive holds", R"({"path": text})"});
  table.emplace("profile", CliCommand{[](const json& a) { return plain(get_profile(text_arg(a, "name"))); },
                                      "a driver's profile", R"({"name": text})"});
  table.emplace("profiles", CliCommand{[](const json&) { return plain(list_profiles()); }, "the drivers' names", ""});
  table.emplace("ai_lists", CliCommand{[](const json& a) { return ai_lists::view(text_arg(a, "map"), text_arg(a, "date")); },
                                       "a map's AI traffic lists on a date", kMapDate});
  table.emplace("ai_lists_save", CliCommand{ai_lists_save_command, "saves a map's AI traffic lists",
                                            R"({"map": text, "date": text, "groups": [...], "rules": [...]})"});
  table.emplace("ai_lists_reset", CliCommand{ai_lists_reset_command, "removes the player's AI traffic lists of a map",
                                             R"({"map": text})"});
  table.emplace("ai_vehicles", CliCommand{[](const json& a) {
                                            // The key is checked before the lookup because
                                            // operator[] on a const object must not be given a
                                            // missing key. Only a real true asks for a refresh; 1
                                            // or "true" counts as false.
                                            const bool refresh = a.is_object() && a.contains("refresh") &&
                                                                 a["refresh"].is_boolean() && a["refresh"].get<bool>();
                                            return records(ai_lists::vehicles(refresh));
                                          },
                                          "the vehicles AI traffic can use", R"({"refresh": boolean (false)})"});
  table.emplace("keybindings", CliCommand{[](const json&) { return get_keybindings(); }, "the key bindings", ""});
  table.emplace("save_keybindings", CliCommand{save_keybindings_command, "saves the key bindings",
                                               R"(the key bindings: {"game": [...], "vehicles": [...]})"});
}

}  // namespace ruvo_launcher_lib::detail
