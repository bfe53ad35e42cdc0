// The self-updater's core: the release check on the player's channel (stable
// or beta) on a thread of its own, the reading of a published release, version
// texts and their order, the listing of every installable release, and the
// tidying at the first start after an update. `Updater` holds the shared state
// that the check thread and the install task report into.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_platform/updater.hpp"
#include "ruvo_platform/updater/install.hpp"

namespace ruvo_platform::updater {

// One entry of the release listing.
struct Listed {
  Release release;
  std::string date;  // YYYY-MM-DD, or empty
  bool beta = false;  // published as a prerelease
};

// Version texts: the numbers of "v0.3.60-beta.2" are 0, 3, 60; "beta" has none.
std::vector<std::uint64_t> version_parts(std::string_view version);
std::strong_ordering compare(std::string_view a, std::string_view b);
bool newer(std::string_view a, std::string_view b);

// "Kelvara-{version}-linux-x64.zip"
std::string asset_name(std::string_view version);

// One release description of the code host: its archive for this platform
// (nothing when it has none, or when it lists no SHA-256: such an archive is
// never installed, so it is neither offered nor listed).
ruvo_cfg::Result<std::optional<Release>> release_of(const nlohmann::json& description);
// Whether that release is offered to the running version.
ruvo_cfg::Result<std::optional<Release>> parse_release(const nlohmann::json& description, bool prereleases);

// The answer's text of an address (a "file://" address is a local file), with
// up to three tries; the error is one line for the player.
ruvo_cfg::Result<std::string> fetch_text(const std::string& address);
// The latest release found through the project page instead of the API.
ruvo_cfg::Result<std::optional<Release>> latest_from_site();
ruvo_cfg::Result<std::optional<Release>> stable_release();
ruvo_cfg::Result<std::optional<Release>> newest_of();
// The whole check for a channel (true = beta), as the check thread runs it.
ruvo_cfg::Result<std::optional<Release>> latest_on(bool beta);
// Every release the player may install side by side, newest first.
ruvo_cfg::Result<std::vector<Listed>> releases();

// The player chose the beta channel ("update_channel" is "beta").
bool beta_channel();
// The running version when this is the first start after an update to it.
std::optional<std::string> just_updated();

// What tests replace: the waits between tries, and the hooks every install
// started by an `Updater` gets.
struct CheckHooks {
  std::function<void(std::chrono::seconds)> wait;
  Hooks install;
};
void set_check_hooks(CheckHooks hooks);
// The hooks an install started by an `Updater` gets.
Hooks install_hooks();

class Updater {
 public:
  Updater();

  void set(Status status);
  [[nodiscard]] Status status() const;
  // When the status last became Installing (none while it is another one).
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> installing_since() const;

  void check();
  void dismiss();
  void install(const Release& release);

  bool dismissed = false;
  std::optional<std::string> dismissed_version;
  std::optional<bool> last_channel;

  // The number of the newest check started.
  [[nodiscard]] std::uint64_t generation() const { return generation_->load(); }

 private:
  std::shared_ptr<SharedStatus> status_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_;
};

}  // namespace ruvo_platform::updater
