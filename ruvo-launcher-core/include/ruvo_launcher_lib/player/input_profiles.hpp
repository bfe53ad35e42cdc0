// Controls profiles: named, saved copies of the engine's two input files
// (keyboard.cfg, gamectrler.cfg). One profile is in use (its files are the
// live ones in the input folder), one may be the default, and a bus may have
// one of its own; before each drive the launch switches to the bus's profile.
//
// Layout of the input folder: the live files, the index `profiles.json`, one
// folder per profile below `profiles`, and short-lived "{}.tmp"/"{}.bak"
// copies during a switch. Every writer of the folder (the commands, the switch
// at launch, the key-binding save) holds `Lock`, so two switches never mix two
// profiles' files.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"

namespace ruvo_launcher_lib::input_profiles {

namespace fs = std::filesystem;

// The two input files, in the order they are always handled.
inline constexpr std::string_view kKeyboard = "keyboard.cfg";
inline constexpr std::string_view kController = "gamectrler.cfg";
// The index and the folder of the profiles, beside the live files.
inline constexpr std::string_view kIndexFile = "profiles.json";
inline constexpr std::string_view kProfilesFolder = "profiles";

// The content of profiles.json.
struct Index {
  std::optional<std::string> active;
  std::optional<std::string> default_name;
  std::map<std::string, std::string> buses;  // bus key -> profile name

  friend bool operator==(const Index&, const Index&) = default;
};

// The one writer of an input folder at a time: this process's mutex, then an
// flock on "<input folder>/.lock". The same thread may take it again inside.
class Lock {
 public:
  explicit Lock(const fs::path& inputs);

 private:
  ProcessLock lock_;
};

// The folder of the live input files, none without a home folder.
std::optional<fs::path> inputs_dir();
// The same, or "no home folder for the controls".
ruvo_cfg::Result<fs::path> dir();
// The content folder's Inputs folder when it is another folder than `inputs`.
std::optional<fs::path> rival(const fs::path& inputs);
std::optional<fs::path> rival();

// Profile names.
bool name_ok(std::string_view name);
std::string trimmed(std::string_view name);
bool clash(std::string_view a, std::string_view b);
fs::path folder(const fs::path& inputs, std::string_view name);
std::vector<std::string> names(const fs::path& inputs);
std::string bus_key(std::string_view bus);

// The index; a missing or malformed file reads as the empty index.
Index read(const fs::path& inputs);
// Replaces profiles.json whole. A file there that did not read is first kept
// as profiles.json.broken.
ruvo_cfg::Result<void> write(const fs::path& inputs, const Index& index);

// {profiles, active, default, buses}; never fails.
nlohmann::json list();
nlohmann::json list_in(const fs::path& inputs);

ruvo_cfg::Result<void> rename(std::string_view old_name, std::string_view new_name);
ruvo_cfg::Result<void> rename_in(const fs::path& inputs, std::string_view old_name, std::string_view new_name);
ruvo_cfg::Result<void> remove(std::string_view name);
ruvo_cfg::Result<void> remove_in(const fs::path& inputs, std::string_view name);
ruvo_cfg::Result<void> assign(std::string_view bus, const std::optional<std::string>& name);
ruvo_cfg::Result<void> assign_in(const fs::path& inputs, std::string_view bus, const std::optional<std::string>& name);
ruvo_cfg::Result<void> set_default(const std::optional<std::string>& name);
ruvo_cfg::Result<void> set_default_in(const fs::path& inputs, const std::optional<std::string>& name);

// Moving input files (input_switch.cpp).
using Staged = std::vector<std::pair<fs::path, std::string>>;

ruvo_cfg::Result<void> stage(const fs::path& source, const std::optional<fs::path>& rival_dir, const fs::path& target,
                             const std::optional<fs::path>& stamp, Staged& staged);
ruvo_cfg::Result<void> save_in_use(const fs::path& inputs, const std::optional<fs::path>& rival_dir,
                                   const fs::path& profile);
ruvo_cfg::Result<void> no_game_running();

ruvo_cfg::Result<void> switch_to(std::string_view name);
ruvo_cfg::Result<void> switch_in(const fs::path& inputs, const std::optional<fs::path>& rival_dir, std::string_view name);
ruvo_cfg::Result<void> create(std::string_view name);
ruvo_cfg::Result<void> create_in(const fs::path& inputs, const std::optional<fs::path>& rival_dir, std::string_view name);

// Makes the controls profile that belongs to the bus file `bus` the active
// one: the name of the profile switched to, none when nothing was switched
// (also while another game runs), or an error when the switch failed.
ruvo_cfg::Result<std::optional<std::string>> for_bus(std::string_view bus);
ruvo_cfg::Result<std::optional<std::string>> for_bus_in(const fs::path& inputs, const std::optional<fs::path>& rival_dir,
                                                        std::string_view bus);
// How the drive launch reaches the switch, so that tests can put their own in.
using ForBus = std::function<ruvo_cfg::Result<std::optional<std::string>>(std::string_view)>;

}  // namespace ruvo_launcher_lib::input_profiles

namespace ruvo_launcher_lib {
// Fills the launcher's missing own input files from earlier installs once at start-up.
void adopt_own_inputs();
}  // namespace ruvo_launcher_lib
