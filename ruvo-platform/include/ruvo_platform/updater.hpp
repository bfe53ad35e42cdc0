// The records the self-updater's parts share: its state (`Status`), one
// published release (`Release`), and the one-line texts that tell the player
// why a request of the updater failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ruvo_platform/http.hpp"

namespace ruvo_platform::updater {

// One published release as far as the updater needs it.
struct Release {
  std::string version;     // the tag without its leading "v"/"V" characters
  std::string page;        // the release's web page
  std::string notes;       // Markdown as published; empty when there are none
  std::string asset_name;  // the archive for this platform
  std::string asset_url;   // where that archive is downloaded from
  std::uint64_t size = 0;  // the archive's listed byte count; 0 when not listed
  std::optional<std::string> sha256;  // lower-case hexadecimal, when listed

  bool operator==(const Release&) const = default;
};

// The updater's state, shared by the updater, its check thread and its install task.
struct Status {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Checking {
    bool operator==(const Checking&) const = default;
  };
  struct UpToDate {
    bool operator==(const UpToDate&) const = default;
  };
  struct Available {
    Release release;
    bool operator==(const Available&) const = default;
  };
  struct Downloading {
    Release release;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool operator==(const Downloading&) const = default;
  };
  struct Downloaded {
    Release release;
    bool operator==(const Downloaded&) const = default;
  };
  struct Installing {
    Release release;
    bool operator==(const Installing&) const = default;
  };
  struct WaitingForInstaller {
    Release release;
    bool operator==(const WaitingForInstaller&) const = default;
  };
  struct Restarting {
    Release release;
    bool operator==(const Restarting&) const = default;
  };
  struct Failed {
    std::string text;  // why, in English
    bool operator==(const Failed&) const = default;
  };

  using Value = std::variant<Idle, Checking, UpToDate, Available, Downloading, Downloaded, Installing,
                             WaitingForInstaller, Restarting, Failed>;
  Value value = Idle{};

  Status() = default;
  template <class V>
    requires std::is_constructible_v<Value, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Status>)
  Status(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: a variant's value is a status

  template <class V>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<V>(value);
  }
  // The release the state carries, when it carries one.
  [[nodiscard]] const Release* release() const;

  bool operator==(const Status&) const = default;
};

// The state's name as the update commands answer it ("idle", "checking",
// "up_to_date", "available", "downloading", "installing", "installer",
// "restarting", "failed"); a downloaded release is "available".
std::string_view state_name(const Status& status);

// The state for diagnostics: its variant and what it carries.
std::string describe(const Status& status);

// One line telling the player why a request of the updater failed.
std::string short_error(const http::Failure& failure);

}  // namespace ruvo_platform::updater
