/*
 * Turns the updater's state and its HTTP failures into text, and gives access to the release a
 * state carries. The functions over a status visit its variant or use its index, so they depend on
 * the set of alternatives and on their order. Nothing is stored here: each call works from its
 * argument, apart from the endpoint table that short_error() consults for a host name.
 */
#include "ruvo_platform/updater.hpp"

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"

namespace ruvo_platform::updater {

namespace {

// Merges several lambdas into one visitor: the using line brings every call operator into a single
// overload set for std::visit.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string release_text(const Release& r) {
  // {:?} quotes and escapes the strings and doubled braces print as one, giving { version:
  // "1.4.2", ..., sha256: none } when there is no digest.
  return fmt::format("{{ version: {:?}, page: {:?}, asset: {:?} at {:?}, size: {}, sha256: {} }}", r.version, r.page,
                     r.asset_name, r.asset_url, r.size, r.sha256 ? fmt::format("{:?}", *r.sha256) : "none");
}

}  // namespace

// The pointer leads into this Status, so it is valid only until the status is destroyed or
// assigned another state. The const auto& lambda loses to an exact match, so a new state that
// carries a release yields nullptr here until it gets its own lambda.
const Release* Status::release() const {
  return std::visit(Overload{[](const Available& s) -> const Release* { return &s.release; },
                             [](const Downloading& s) -> const Release* { return &s.release; },
                             [](const Downloaded& s) -> const Release* { return &s.release; },
                             [](const Installing& s) -> const Release* { return &s.release; },
                             [](const WaitingForInstaller& s) -> const Release* { return &s.release; },
                             [](const Restarting& s) -> const Release* { return &s.release; },
                             [](const auto&) -> const Release* { return nullptr; }},
                    value);
}

std::string_view state_name(const Status& status) {
  // Indexed by the variant's position, so the order must follow Status::Value; the assertion below
  // catches a wrong count but not a wrong order. "available" stands twice, so a name does not
  // identify one state.
  static constexpr std::string_view kNames[] = {"idle",       "checking",  "up_to_date", "available",  "downloading",
                                                "available",  "installing", "installer", "restarting", "failed"};
  static_assert(std::size(kNames) == std::variant_size_v<Status::Value>);
  return kNames[status.value.index()];
}

std::string describe(const Status& status) {
  // Has no catch-all, unlike release(): a new alternative fails to compile until it is described
  // here.
  return std::visit(
      Overload{[](const Status::Idle&) { return std::string("Idle"); },
               [](const Status::Checking&) { return std::string("Checking"); },
               [](const Status::UpToDate&) { return std::string("UpToDate"); },
               [](const Status::Available& s) { return "Available " + release_text(s.release); },
               [](const Status::Downloading& s) {
                 return fmt::format("Downloading {{ release: {}, done: {}, total: {} }}", release_text(s.release),
                                    s.done, s.total);
               },
               [](const Status::Downloaded& s) { return "Downloaded " + release_text(s.release); },
               [](const Status::Installing& s) { return "Installing " + release_text(s.release); },
               [](const Status::WaitingForInstaller& s) { return "WaitingForInstaller " + release_text(s.release); },
               [](const Status::Restarting& s) { return "Restarting " + release_text(s.release); },
               [](const Status::Failed& s) { return fmt::format("Failed({:?})", s.text); }},
      status.value);
}

std::string short_error(const http::Failure& failure) {
  using Kind = http::Failure::Kind;
  switch (failure.kind) {
    case Kind::status:
      // Both codes get the rate-limit wording; another one, such as 503, is shown by its number.
      if (failure.status == 403 || failure.status == 429) {
        return "GitHub refused for now (too many requests from this address); it is tried again later";
      }
      return fmt::format("the server answered with an error ({})", failure.status);
    case Kind::name_lookup:
      return fmt::format("the name {} could not be looked up (no internet?)", ruvo_cfg::endpoints::current()->web_host);
    case Kind::no_connection:
      return "no connection to GitHub (a firewall or a proxy?)";
    case Kind::broken:
    case Kind::timed_out:
      return fmt::format("the connection to GitHub broke off or timed out ({})",
                         failure.message.empty() ? "no answer" : failure.message);
    default:
      return fmt::format("no connection ({})",
                         failure.kind_name.empty() ? std::string(http::kind_name(failure.kind)) : failure.kind_name);
  }
}

}  // namespace ruvo_platform::updater
