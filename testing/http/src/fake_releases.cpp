/*
 * Scripts release data onto the test server: each call builds JSON or a small page and stores it
 * as a route, and a later call for the same address replaces the earlier one. One builder makes
 * the JSON, so the latest, newest and paged answers describe a release alike, and those calls also
 * put its archive up for download. The server holds the state; nothing is kept here between calls.
 */
#include "ruvo_testing/fake_releases.hpp"

#include <fmt/format.h>

namespace ruvo_testing::http {

namespace {

// Strips each leading v, so the tag "v0.3.60" gives the asset Kelvara-0.3.60-linux-x64.zip while
// the JSON keeps the tag as published.
std::string plain(std::string tag) {
  while (!tag.empty() && (tag.front() == 'v' || tag.front() == 'V')) tag.erase(0, 1);
  return tag;
}

std::string asset_of(const FakeRelease& r) { return fmt::format("Kelvara-{}-linux-x64.zip", plain(r.tag)); }

}  // namespace

nlohmann::json FakeReleases::endpoints() const {
  return {{"release_api", api()}, {"project_page", repo()}, {"broken_list", server_.url("/health.json")}};
}

nlohmann::json FakeReleases::description(const FakeRelease& r) const {
  nlohmann::json assets = nlohmann::json::array();
  assets.push_back({{"name", "Kelvara-source.tar.gz"}, {"browser_download_url", server_.url("/files/source")}, {"size", 1}});
  if (r.asset) {
    nlohmann::json a{{"name", asset_of(r)},
                     {"browser_download_url", server_.url("/files/" + asset_of(r))},
                     {"size", r.archive.size()}};
    // Taken from the same bytes that `serve_archive` sends, so a download matches its listed
    // digest.
    if (r.digest) a["digest"] = "sha256:" + sha256_hex(r.archive);
    assets.push_back(std::move(a));
  }
  return {{"tag_name", r.tag},
          {"draft", r.draft},
          {"prerelease", r.prerelease},
          {"html_url", repo() + "/releases/tag/" + r.tag},
          {"body", "Notes of " + r.tag},
          {"published_at", r.published},
          {"assets", std::move(assets)}};
}

void FakeReleases::serve_archive(const FakeRelease& r) {
  if (!r.asset) return;
  Route route;
  route.body = r.archive;
  server_.route("/files/" + asset_of(r), route);
  // The same archive answers at two addresses: the one the JSON lists, and the one built from the
  // project page and the tag.
  server_.route(fmt::format("/repo/releases/download/{}/{}", r.tag, asset_of(r)), route);
}

void FakeReleases::latest(const FakeRelease& r) {
  Route route;
  route.body = description(r).dump();
  server_.route("/api/releases/latest", route);
  serve_archive(r);
}

void FakeReleases::newest(const std::vector<FakeRelease>& releases) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : releases) {
    list.push_back(description(r));
    serve_archive(r);
  }
  Route route;
  route.body = list.dump();
  server_.route("/api/releases?per_page=10", route);
}

void FakeReleases::pages(const std::vector<FakeRelease>& releases, std::size_t per_page) {
  // The test for page 0 gives an empty list a first page, "[]". 250 releases at 100 a page make
  // pages of 100, 100 and 50. `per_page` must be at least 1, or the loop cannot advance.
  for (std::size_t page = 0; page * per_page < releases.size() || page == 0; ++page) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = page * per_page; i < releases.size() && i < (page + 1) * per_page; ++i) {
      list.push_back(description(releases[i]));
      serve_archive(releases[i]);
    }
    Route route;
    route.body = list.dump();
    server_.route(fmt::format("/api/releases?per_page=100&page={}", page + 1), route);
  }
}

void FakeReleases::site(const FakeRelease& r) {
  Route redirect;
  // The status stays at its default of 200, which the server sends as 302 because a location is
  // set.
  redirect.location = repo() + "/releases/tag/" + r.tag;
  server_.route("/repo/releases/latest", redirect);
  Route page;
  page.body = "<html>" + r.tag + "</html>";
  server_.route("/repo/releases/tag/" + r.tag, page);
  serve_archive(r);
}

void FakeReleases::broken(const std::vector<std::string>& versions) {
  Route route;
  route.body = nlohmann::json{{"bad", versions}}.dump();
  server_.route("/health.json", route);
}

void FakeReleases::failing(int status, bool site_as_well) {
  Route route;
  route.status = status;
  server_.route("/api/releases/latest", route);
  server_.route("/api/releases?per_page=10", route);
  // Without a query, this route catches the listing pages that have no route of their own.
  server_.route("/api/releases", route);
  if (site_as_well) server_.route("/repo/releases/latest", route);
}

}  // namespace ruvo_testing::http
