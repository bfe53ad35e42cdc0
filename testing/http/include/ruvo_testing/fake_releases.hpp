// A fake of the code host for the updater's tests, on a local `Server`: the
// release API (latest, the ten newest, pages of 100), the project page's
// redirect of "releases/latest" to "releases/tag/vX", and the archives
// (HEAD and GET). The launcher is pointed at it by `endpoints_json`.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_testing/http_server.hpp"

namespace ruvo_testing::http {

struct FakeRelease {
  std::string tag;  // as published: "v0.3.60"
  bool prerelease = false;
  bool draft = false;
  bool asset = true;   // lists Kelvara-{version}-linux-x64.zip
  bool digest = true;  // the asset lists "sha256:" and the archive's digest
  std::string archive = std::string(1000, 'k');  // the archive's bytes
  std::string published = "2026-01-02T03:04:05Z";
};

class FakeReleases {
 public:
  explicit FakeReleases(Server& server) : server_(server) {}

  [[nodiscard]] std::string api() const { return server_.url("/api"); }
  [[nodiscard]] std::string repo() const { return server_.url("/repo"); }
  // The members of endpoints.json that send the updater here (the broken
  // list is "/health.json", empty until `broken` names some).
  [[nodiscard]] nlohmann::json endpoints() const;

  [[nodiscard]] nlohmann::json description(const FakeRelease& release) const;
  // Also serves the release's archive.
  void latest(const FakeRelease& release);
  void newest(const std::vector<FakeRelease>& releases);
  // Pages of `per_page` (100 as the launcher asks) from page 1 on.
  void pages(const std::vector<FakeRelease>& releases, std::size_t per_page = 100);
  // The project page: "releases/latest" redirects to the tag's page, and the
  // archive answers HEAD (unless the release has no asset).
  void site(const FakeRelease& release);
  void broken(const std::vector<std::string>& versions);
  // "/api" answers every request with this status (the site too when `site_as_well`).
  void failing(int status, bool site_as_well);

 private:
  void serve_archive(const FakeRelease& release);
  Server& server_;
};

}  // namespace ruvo_testing::http
