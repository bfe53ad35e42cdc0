// The release check: the code host's API on the player's channel, the release
// site when the API cannot be reached, the project's list of broken releases,
// and the listing of every release that can be installed side by side.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/agent.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/check.hpp"

namespace ruvo_platform::updater {

namespace {

using Outcome = ruvo_cfg::Result<std::optional<Release>>;

// A release description or a page of them is small; a runaway answer is cut here.
constexpr std::uint64_t kTextLimit = 16ull << 20;

// Guards hooks_slot(). Users copy what they need under it and let go before calling a hook.
std::mutex hooks_lock;
CheckHooks& hooks_slot() {
  static CheckHooks h;
  return h;
}

// The hook is called, or the sleep spent, without the lock, so a wait of 10 seconds does not hold
// up set_check_hooks() and a hook may replace the hooks.
void wait_for(std::chrono::seconds s) {
  std::function<void(std::chrono::seconds)> w;
  {
    std::lock_guard hold(hooks_lock);
    w = hooks_slot().wait;
  }
  if (w) {
    w(s);
  } else {
    std::this_thread::sleep_for(s);
  }
}

// Takes over the proxy and settings of the shared agent and changes only the body limit, on a
// copy, so other users of agent() keep theirs.
http::Client text_agent() {
  const http::Client base = agent();
  http::Settings s = base.settings();
  s.body_limit = kTextLimit;
  return http::Client(base.proxy(), std::move(s));
}

bool worth_repeating(const http::Failure& f) {
  using Kind = http::Failure::Kind;
  switch (f.kind) {
    case Kind::name_lookup:
    case Kind::no_connection:
    case Kind::broken:
    case Kind::timed_out:
      return true;
    case Kind::status:
      // 429 and server errors such as 503 may pass with time; a 403 or 404 is taken as final at
      // once.
      return f.status == 429 || f.status >= 500;
    default:
      return false;
  }
}

// Up to three tries, 3 and 10 seconds apart, repeated only when another try may help.
template <class Try>
auto with_tries(std::string_view doing, const Try& attempt) -> decltype(attempt()) {
  // The first entry is never waited for, because the loop starts at 1; three failed tries cost 3 +
  // 10 = 13 seconds of waiting.
  static constexpr std::chrono::seconds kWaits[] = {std::chrono::seconds(0), std::chrono::seconds(3),
                                                    std::chrono::seconds(10)};
  decltype(attempt()) last = attempt();
  // !last is tested before last.error() is read, since a success has no error. The caller gets the
  // outcome of the last try made.
  for (int i = 1; i < 3 && !last && worth_repeating(last.error()); ++i) {
    ruvo_cfg::log::info("update", fmt::format("update: {}: {} - trying again", doing, short_error(last.error())));
    wait_for(kWaits[i]);
    last = attempt();
  }
  return last;
}

ruvo_cfg::Result<std::string> read_local(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging when the path is a FIFO that nobody writes to.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // Saved first, because close() may overwrite errno.
      const int e = errno;
      ::close(fd);
      return ruvo_cfg::fail(ruvo_cfg::os_error(e));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Tested after the append, so the text can pass the limit by at most one buffer before it is
    // refused; exactly 16 MiB is still accepted.
    if (text.size() > kTextLimit) {
      ::close(fd);
      return ruvo_cfg::fail("the release description is too large");
    }
  }
  ::close(fd);
  return text;
}

// "A (and github.com: B)": the site's failure never hides the API's.
ruvo_cfg::Error both(const ruvo_cfg::Error& api, const ruvo_cfg::Error& site) {
  return ruvo_cfg::Error(
      fmt::format("{} (and {}: {})", api.message, ruvo_cfg::endpoints::current()->web_host, site.message));
}

bool listed_in(const std::vector<std::string>& broken, std::string_view version) {
  return std::find(broken.begin(), broken.end(), version) != broken.end();
}

// Strips every leading v, so "v1.4.2" and "vV1.4.2" both give "1.4.2".
std::string without_v(std::string_view s) {
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  return std::string(s);
}

// Only a JSON true counts: a missing key, null, 1 or the string "true" all read as false.
bool is_true(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// A running version such as "1.4.0-pr12" matches; stable_release() and latest_from_site() then
// offer nothing.
bool test_build(const std::string& running) { return running.find("-pr") != std::string::npos; }

// 64 hex digits are the 32 bytes of a SHA-256; an absent digest fails the test too.
bool hex64(const std::optional<std::string>& s) {
  return s && s->size() == 64 && std::all_of(s->begin(), s->end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

ruvo_cfg::Result<nlohmann::json> json_of(const std::string& text) { return ruvo_cfg::json_read::read(text); }

}  // namespace

void set_check_hooks(CheckHooks hooks) {
  std::lock_guard hold(hooks_lock);
  hooks_slot() = std::move(hooks);
}

Hooks install_hooks() {
  std::lock_guard hold(hooks_lock);
  // Returns a copy, so a later set_check_hooks() does not touch hooks already handed out.
  return hooks_slot().install;
}

ruvo_cfg::Result<std::string> fetch_text(const std::string& address) {
  if (address.starts_with("file://")) return read_local(address.substr(7));
  auto answer = with_tries("asking GitHub", [&] {
    return text_agent().fetch(http::Request{address, http::Method::get, std::nullopt,
                                            {"Accept: application/vnd.github+json"}});
  });
  // Only the text survives from here on; callers can no longer tell a status from a broken
  // connection.
  if (!answer) return ruvo_cfg::fail(short_error(answer.error()));
  return std::move(answer->body);
}

// Learns the version from the address that answered instead of from a JSON body:
// ".../releases/tag/v1.4.2" gives the segment "v1.4.2" and the version "1.4.2". An empty result
// means nothing to offer, an error that the site could not tell.
Outcome latest_from_site() {
  const auto table = ruvo_cfg::endpoints::current();
  const std::string repo = table->project_page;
  auto head = with_tries(fmt::format("asking {}", table->web_host), [&] {
    return agent().fetch(http::Request{repo + "/releases/latest", http::Method::head, std::nullopt, {}});
  });
  if (!head) return ruvo_cfg::fail(short_error(head.error()));
  const std::string& answered = head->head.url;
  // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole text becomes the
  // segment. An address still ending in "latest" fails the test for a leading v.
  const std::string segment = answered.substr(answered.rfind('/') + 1);
  if (segment.empty() || (segment.front() != 'v' && segment.front() != 'V')) {
    return ruvo_cfg::fail(fmt::format("{} named no release ({})", table->web_host, answered));
  }
  const std::string tag = without_v(segment);
  const std::string running = services::version();
  if (test_build(running) || !newer(tag, running) || recovery::is_bad(tag)) return std::optional<Release>();
  Release r;
  r.version = tag;
  // The addresses need the tag as the site spells it, with its v; the version and the asset name
  // use the stripped one.
  r.page = fmt::format("{}/releases/tag/{}", repo, segment);
  r.asset_name = asset_name(tag);
  r.asset_url = fmt::format("{}/releases/download/{}/{}", repo, segment, r.asset_name);
  auto asset = with_tries("looking for the file", [&] {
    return agent().fetch(http::Request{r.asset_url, http::Method::head, std::nullopt, {}});
  });
  if (!asset) {
    // A 404 means the release has no file under this name, which counts as nothing to offer rather
    // than as a failed check.
    if (asset.error().kind == http::Failure::Kind::status && asset.error().status == 404) return std::optional<Release>();
    return ruvo_cfg::fail(short_error(asset.error()));
  }
  if (asset->head.content_length) r.size = *asset->head.content_length;
  // The site names no digest: the caller tells the player the check failed
  // rather than that the launcher is current.
  return std::optional<Release>(std::move(r));
}

namespace {

// The outcome when the API failed with `api` and the release site answered:
// a release found there carries no digest and cannot be verified, so the check
// has failed (for the API's reason) instead of finding the launcher current.
Outcome from_site(const ruvo_cfg::Error& api, Outcome site) {
  if (!site) return ruvo_cfg::fail(both(api, site.error()));
  // An empty answer passes through as "nothing newer"; only a release that was found without a
  // usable digest turns into the API's error.
  if (*site && !hex64((*site)->sha256)) {
    ruvo_cfg::log::warn("update", fmt::format("update check: {} is on the web site, but without a SHA-256 it cannot be "
                                              "verified and is not offered",
                                              (*site)->version));
    return ruvo_cfg::fail(api);
  }
  return site;
}

}  // namespace

// Offers the latest release in two cases: it is newer than the running version, or the running
// version is listed as broken and the latest is an older one to go back to. Everything else that
// was read correctly gives an empty result.
Outcome stable_release() {
  const auto table = ruvo_cfg::endpoints::current();
  const auto broken = recovery::listed_broken();
  auto text = fetch_text(table->release_api + "/releases/latest");
  if (!text) {
    ruvo_cfg::log::info("update", fmt::format("update check: GitHub's API failed ({}); asking the web site instead",
                                              text.error().message));
    auto site = latest_from_site();
    // Must come before from_site(), which would report a broken release without a digest as a
    // failed check instead of as nothing to offer.
    if (site && *site && listed_in(broken, (*site)->version)) return std::optional<Release>();
    return from_site(text.error(), std::move(site));
  }
  auto value = json_of(*text);
  if (!value) return ruvo_cfg::fail(value.error());
  const auto tag_it = value->is_object() ? value->find("tag_name") : value->end();
  if (!value->is_object() || tag_it == value->end() || !tag_it->is_string()) {
    return ruvo_cfg::fail("the release has no tag");
  }
  const std::string tag = without_v(tag_it->get<std::string>());
  if (listed_in(broken, tag)) return std::optional<Release>();
  const std::string running = services::version();
  const bool plain = !is_true(*value, "draft") && !is_true(*value, "prerelease");
  if (!test_build(running) && plain && newer(tag, running) && !recovery::is_bad(tag)) {
    auto r = release_of(*value);
    if (!r) return r;
    // An empty result is not returned here but goes on to the step-back tests below.
    if (*r) return r;
  }
  // A running version the project marked broken steps back to the latest release.
  if (test_build(running) || !listed_in(broken, running)) return std::optional<Release>();
  // With 1.4.1 running and listed as broken, a latest release of 1.4.0 passes. A latest release
  // below 0.2.32 is refused as too old to go back to.
  if (!plain || !newer(running, tag) || newer("0.2.32", tag) || recovery::is_bad(tag)) return std::optional<Release>();
  auto r = release_of(*value);
  if (!r) return r;
  // Going back demands a full digest; without one nothing is offered and no error is raised.
  if (!*r || !hex64((*r)->sha256)) return std::optional<Release>();
  return r;
}

// Considers the ten releases the API lists first, prereleases included, and returns the highest
// version that parse_release() accepts.
Outcome newest_of() {
  const auto table = ruvo_cfg::endpoints::current();
  auto text = fetch_text(table->release_api + "/releases?per_page=10");
  if (!text) {
    return from_site(text.error(), latest_from_site());
  }
  auto value = json_of(*text);
  if (!value) return ruvo_cfg::fail(value.error());
  const auto broken = recovery::listed_broken();
  if (!value->is_array()) return ruvo_cfg::fail("GitHub listed no releases");
  struct Candidate {
    std::string tag;
    // Points into value, which therefore has to outlive the candidates and stay unmodified.
    const nlohmann::json* description;
  };
  std::vector<Candidate> candidates;
  for (const auto& e : *value) {
    if (!e.is_object() || is_true(e, "draft")) continue;
    const auto t = e.find("tag_name");
    const std::string tag = t != e.end() && t->is_string() ? t->get<std::string>() : std::string();
    if (version_parts(tag).empty()) continue;
    // The tag still has its original spelling here, so it is matched by version with compare() and
    // not by exact text as in listed_in().
    if (std::any_of(broken.begin(), broken.end(), [&](const std::string& b) { return compare(tag, b) == 0; })) continue;
    candidates.push_back({tag, &e});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return compare(a.tag, b.tag) > 0; });
  for (const auto& c : candidates) {
    auto r = parse_release(*c.description, true);
    // An error ends the search; an empty result moves on to the next lower version.
    if (!r || *r) return r;
  }
  return std::optional<Release>();
}

Outcome latest_on(bool beta) {
  const std::string address = ruvo_cfg::endpoints::release_check_address();
  // Any address other than the standard one is asked directly and its answer parsed as a single
  // release, whatever the channel.
  if (address != ruvo_cfg::endpoints::current()->release_api + "/releases/latest") {
    auto text = fetch_text(address);
    if (!text) return ruvo_cfg::fail(text.error());
    auto value = json_of(*text);
    if (!value) return ruvo_cfg::fail(value.error());
    return parse_release(*value, false);
  }
  return beta ? newest_of() : stable_release();
}

// Collects raw descriptions from up to 5 pages of 100, then filters, sorts and removes duplicates.
// Paging and filtering are separate, so an entry that ends the paging is still judged like the
// others.
ruvo_cfg::Result<std::vector<Listed>> releases() {
  const bool beta = beta_channel();
  const auto table = ruvo_cfg::endpoints::current();
  std::vector<nlohmann::json> kept;
  for (int page = 1; page <= 5; ++page) {
    auto text = fetch_text(fmt::format("{}/releases?per_page=100&page={}", table->release_api, page));
    auto value = text ? json_of(*text) : ruvo_cfg::Result<nlohmann::json>(tl::unexpected(text.error()));
    if (!value) {
      // Without the first page there is no list; when a later one fails, the pages already read
      // are used.
      if (page == 1) return tl::unexpected(value.error());
      break;
    }
    if (!value->is_array()) break;
    bool reaches_below = false;
    for (auto& e : *value) {
      if (e.is_object()) {
        const auto t = e.find("tag_name");
        // Older than 0.2.32, for example 0.2.31: the rest of this page is still kept, but no
        // further page is asked for.
        if (t != e.end() && t->is_string() && newer("0.2.32", t->get<std::string>())) reaches_below = true;
      }
      kept.push_back(std::move(e));
    }
    // Fewer than 100 entries mean the last page.
    if (value->size() != 100 || reaches_below) break;
  }
  std::vector<Listed> list;
  for (const auto& e : kept) {
    if (!e.is_object() || is_true(e, "draft")) continue;
    if (!beta && is_true(e, "prerelease")) continue;
    auto r = release_of(e);
    // One unusable release is left out instead of failing the whole list.
    if (!r || !*r) continue;
    if ((*r)->version.find("-pr") != std::string::npos || newer("0.2.32", (*r)->version)) continue;
    Listed l{std::move(**r), {}, is_true(e, "prerelease")};
    if (const auto p = e.find("published_at"); p != e.end() && p->is_string()) {
      const auto& s = p->get_ref<const std::string&>();
      // Keeps the first 10 bytes, the day without the time. A byte of the form 10xxxxxx at
      // position 10 continues a UTF-8 character, so cutting there would split it; the date then
      // stays unset.
      if (s.size() >= 10 && (s.size() == 10 || (static_cast<unsigned char>(s[10]) & 0xC0) != 0x80)) l.date = s.substr(0, 10);
    }
    list.push_back(std::move(l));
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Listed& a, const Listed& b) { return compare(a.release.version, b.release.version) > 0; });
  // std::unique drops only neighbours, so it relies on the sort above; the stable sort makes the
  // entry the API listed first the one that stays.
  list.erase(std::unique(list.begin(), list.end(),
                         [](const Listed& a, const Listed& b) {
                           return compare(a.release.version, b.release.version) == 0;
                         }),
             list.end());
  return list;
}

}  // namespace ruvo_platform::updater
