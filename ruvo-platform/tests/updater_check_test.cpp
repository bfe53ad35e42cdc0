/*
 * Runs the update check against a local server posing as the code host and pins which release is
 * offered, refused or listed. The fixture installs a running version, a channel, endpoints and a
 * hook for retry waits; a test then describes releases to the fake and asks for an offer. Direct
 * calls take the channel as an argument, while the updater object and the full listing follow the
 * installed settings. The updater object checks in the background, so its status is polled before
 * it is judged.
 */
#include "ruvo_platform/updater/check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_releases.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;
using nlohmann::json;
using ruvo_testing::http::FakeRelease;
using Parts = std::vector<std::uint64_t>;

ruvo_testing::http::Route answer(int status, std::string body = {}) {
  ruvo_testing::http::Route r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The updater pointed at a fake code host, running a version the test sets.
class Check : public ::testing::Test {
 protected:
  void SetUp() override {
    running("0.3.59");
    channel("stable");
    const fs::path dir = ruvo_cfg::endpoints::file_path()->parent_path();
    fs::create_directories(dir);
    // The file is written before the reset below, so that the next lookup finds the fake host. The
    // temporary stream closes at the end of its statement, which leaves the file complete by then.
    std::ofstream(dir / "endpoints.json") << fake_.endpoints().dump();
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_cfg::flags::reset_for_tests();
    fake_.broken({});
    // Records the seconds of each wait instead of sleeping. The hook holds this, so TearDown must
    // remove it before the fixture is destroyed.
    up::set_check_hooks({[this](std::chrono::seconds s) { waits_.push_back(s.count()); }, {}});
  }
  void TearDown() override {
    up::set_check_hooks({});
    ruvo_platform::services::install_settings_reader({});
    ruvo_platform::services::install({});
    ruvo_cfg::endpoints::reset_for_tests();
  }
  void running(std::string version) {
    ruvo_platform::services::install({[d = data_.path()] { return d; }, std::move(version), {}});
  }
  void channel(std::string name) {
    ruvo_platform::services::install_settings_reader([name] { return json{{"update_channel", name}}; });
  }
  // Folds the three outcomes into one string to compare, so that a failed check cannot pass for a
  // lack of updates.
  static std::string offered(const ruvo_cfg::Result<std::optional<up::Release>>& r) {
    if (!r) return "error: " + r.error().message;
    return *r ? (*r)->version : "up_to_date";
  }

  ruvo_testing::TempDir data_;
  ruvo_testing::http::Server server_;
  ruvo_testing::http::FakeReleases fake_{server_};
  std::vector<long long> waits_;
};

TEST(UpdaterVersions, PartsAndOrder) {
  // Dots, hyphens and plus signs separate parts, and the reading stops at the first part that is
  // not a number. So 0.3.60-beta.2 ends at beta and loses its 2, while 0.3.60-2 keeps it as a
  // fourth part.
  EXPECT_EQ(up::version_parts(" v0.3.60 "), (Parts{0, 3, 60}));
  EXPECT_EQ(up::version_parts("0.3.60-beta.2"), (Parts{0, 3, 60}));
  EXPECT_EQ(up::version_parts("0.3.60-2"), (Parts{0, 3, 60, 2}));
  EXPECT_EQ(up::version_parts("vV1.2+7"), (Parts{1, 2, 7}));
  EXPECT_EQ(up::version_parts("beta"), Parts{});
  // A number that does not fit ends the reading like a word.
  EXPECT_EQ(up::version_parts("1.123456789012345678901234567890.5"), Parts{1});
  EXPECT_EQ(up::version_parts("1.-2"), Parts{1});
  // Missing parts count as zero: {1, 0} is compared as {1, 0, 0}.
  EXPECT_EQ(up::compare("1.0", "1.0.0"), std::strong_ordering::equal);
  EXPECT_EQ(up::compare("0.3.60-beta.2", "0.3.60"), std::strong_ordering::equal);
  EXPECT_TRUE(up::newer("v0.3.60", "0.3.59"));
  EXPECT_FALSE(up::newer("beta", "0.0.0"));
  EXPECT_FALSE(up::newer("beta", ""));
  EXPECT_FALSE(up::newer("0.3.60-rc1", "0.3.60"));
  EXPECT_FALSE(up::newer("0.3.59", "0.3.59"));
  EXPECT_EQ(up::asset_name("0.3.60"), "Kelvara-0.3.60-linux-x64.zip");
}

// A malformed tag or address is an error, while a release that merely lacks a usable file, digest
// or size is an empty result.
TEST_F(Check, OneReleaseDescriptionIsReadOrRefused) {
  const FakeRelease plain{"v0.3.60"};
  const json good = fake_.description(plain);
  auto r = up::release_of(good);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->version, "0.3.60");
  EXPECT_EQ((*r)->page, fake_.repo() + "/releases/tag/v0.3.60");
  EXPECT_EQ((*r)->notes, "Notes of v0.3.60");
  EXPECT_EQ((*r)->size, 1000u);
  EXPECT_EQ((*r)->sha256->size(), 64u);

  // Edits a copy of the good description, so the cases do not affect each other. A release becomes
  // page|size|notes.
  const auto changed = [&](auto edit) {
    json d = good;
    edit(d);
    auto out = up::release_of(d);
    if (!out) return "error: " + out.error().message;
    return *out ? (*out)->page + "|" + std::to_string((*out)->size) + "|" + (*out)->notes : std::string("none");
  };
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"tag a number", [](json& d) { d["tag_name"] = 60; }, "error: the release has no tag"},
      {"no tag", [](json& d) { d.erase("tag_name"); }, "error: the release has no tag"},
      {"address a number", [](json& d) { d["assets"][1]["browser_download_url"] = 1; },
       "error: the release file has no address"},
      {"assets an object", [](json& d) { d["assets"] = json::object(); }, "none"},
      {"no digest", [](json& d) { d["assets"][1].erase("digest"); }, "none"},
      {"digest in capitals", [](json& d) {
         // substr(7) drops the seven characters of "sha256:", so the prefix alone turns to
         // capitals; it is matched with its case.
         d["assets"][1]["digest"] = "SHA256:" + d["assets"][1]["digest"].get<std::string>().substr(7);
       }, "none"},
      {"digest short", [](json& d) { d["assets"][1]["digest"] = "sha256:abc"; }, "none"},
      {"page and notes of wrong types",
       [](json& d) {
         // Wrong types here do not refuse the release: the page is rebuilt from the repository and
         // the tag, and the notes become empty.
         d["html_url"] = nullptr;
         d["body"] = json::array();
       },
       fake_.repo() + "/releases/tag/v0.3.60|1000|"},
      // Nothing would bound its download.
      {"size not a count", [](json& d) { d["assets"][1]["size"] = -5; }, "none"},
      {"size 0", [](json& d) { d["assets"][1]["size"] = 0; }, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(changed(c.edit), c.expected) << c.name;
  EXPECT_FALSE(up::release_of(json::array()));
  EXPECT_FALSE(up::release_of(json("v0.3.60")));
}

TEST_F(Check, TheChannelsDecideWhatIsOffered) {
  FakeRelease stable{"v0.3.60"};
  FakeRelease no_asset{"v0.3.60"};
  no_asset.asset = false;
  FakeRelease no_digest{"v0.3.60"};
  no_digest.digest = false;
  FakeRelease pre{"v0.3.61-beta.1"};
  pre.prerelease = true;

  fake_.latest(stable);
  EXPECT_EQ(offered(up::latest_on(false)), "0.3.60");
  fake_.latest(no_asset);
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  fake_.latest(no_digest);
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  fake_.latest(pre);
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  // A running test build (a pr suffix) is offered nothing, although 0.3.60 has the higher number.
  running("0.3.59-pr12");
  fake_.latest(stable);
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  running("0.3.59");

  // Beta: the prerelease first; one that failed here gives way to the next.
  FakeRelease newest{"v0.3.62-beta.1"};
  newest.prerelease = true;
  FakeRelease draft{"v0.4.0"};
  draft.draft = true;
  // The draft 0.4.0 has the highest number but is passed over. That leaves 0.3.62-beta.1, then
  // 0.3.61-beta.1 once the first is marked bad here, then 0.3.60 once the second is on the host's
  // broken list.
  fake_.newest({stable, draft, newest, pre});
  EXPECT_EQ(offered(up::latest_on(true)), "0.3.62-beta.1");
  ruvo_platform::recovery::mark_bad("0.3.62-beta.1");
  EXPECT_EQ(offered(up::latest_on(true)), "0.3.61-beta.1");
  fake_.broken({"0.3.61-beta.1"});
  EXPECT_EQ(offered(up::latest_on(true)), "0.3.60");
  EXPECT_TRUE(waits_.empty());
}

TEST_F(Check, ABrokenRunningVersionStepsBack) {
  // The running version is itself listed as broken, which lifts the rule that an offer must be
  // newer.
  fake_.broken({"0.3.59"});
  FakeRelease back{"v0.3.58"};
  fake_.latest(back);
  EXPECT_EQ(offered(up::latest_on(false)), "0.3.58");
  back.digest = false;
  fake_.latest(back);
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  // 0.2.32 is the oldest version a step back may reach: 0.2.31 is refused, 0.2.32 offered.
  fake_.latest(FakeRelease{"v0.2.31"});
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  fake_.latest(FakeRelease{"v0.2.32"});
  EXPECT_EQ(offered(up::latest_on(false)), "0.2.32");
  fake_.broken({"0.3.59", "0.3.58"});
  fake_.latest(FakeRelease{"v0.3.58"});
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  // The latest release itself listed broken: nothing, no step back.
  fake_.broken({"0.3.60"});
  fake_.latest(FakeRelease{"v0.3.60"});
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
}

TEST_F(Check, FailuresNameTheirReasonsAndTheSiteOffersNothingUnverified) {
  // Here the site fails along with the API, so the message carries both reasons. A 404 is not
  // asked again, hence no waits.
  fake_.failing(404, true);
  const auto both = up::latest_on(false);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message,
            "the server answered with an error (404) (and github.com: the server answered with an error (404))");
  EXPECT_TRUE(waits_.empty());

  // 503 is asked three times, 3 and 10 seconds apart; the site's newer
  // release cannot be verified, so the check has failed for the API's reason.
  fake_.failing(503, false);
  fake_.site(FakeRelease{"v0.3.60"});
  EXPECT_EQ(offered(up::latest_on(false)), "error: the server answered with an error (503)");
  // Three attempts leave two waits; the 404 above added none to this record.
  EXPECT_EQ(waits_, (std::vector<long long>{3, 10}));
  EXPECT_EQ(server_.count("/repo/releases/download/v0.3.60/Kelvara-0.3.60-linux-x64.zip"), 1u);
  // A site that knows of nothing newer: the launcher is current after all.
  fake_.site(FakeRelease{"v0.3.59"});
  EXPECT_EQ(offered(up::latest_on(false)), "up_to_date");
  EXPECT_EQ(offered(up::latest_on(true)), "up_to_date");

  ruvo_testing::http::Route unreadable;
  // The body breaks off after the key, so it does not parse. The site still names 0.3.59, which
  // turned the 503 into up_to_date, but an unreadable answer stays an error.
  unreadable.body = "{\"tag_name\": ";
  server_.route("/api/releases/latest", unreadable);
  EXPECT_TRUE(offered(up::latest_on(false)).starts_with("error: ")) << offered(up::latest_on(false));
  server_.route("/api/releases?per_page=10", answer(200, "{\"a\": 1}"));
  EXPECT_EQ(offered(up::latest_on(true)), "error: GitHub listed no releases");
}

TEST_F(Check, ARefusedApiIsAFailedCheckThoughTheSiteNamesANewerRelease) {
  fake_.failing(403, false);
  fake_.site(FakeRelease{"v0.3.60"});
  for (const char* name : {"stable", "beta"}) {
    SCOPED_TRACE(name);
    channel(name);
    ruvo_testing::LogCapture log;
    up::Updater updater;
    updater.check();
    // Gives up after 1000 polls of 10 ms, about ten seconds, so a stuck check fails the comparison
    // below instead of hanging.
    for (int i = 0; i < 1000 && updater.status().is<up::Status::Checking>(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(up::describe(updater.status()),
              up::describe(up::Status::Failed{"Could not check for updates: GitHub refused for now (too many requests "
                                              "from this address); it is tried again later."}));
    EXPECT_TRUE(log.contains("update check: 0.3.60 is on the web site, but without a SHA-256 it cannot be verified"))
        << ::testing::PrintToString(log.texts());
  }
}

TEST_F(Check, AnAddressOfTheEnvironmentIsReadAsOneRelease) {
  const fs::path file = data_.path() / "release.json";
  FakeRelease pre{"v0.3.60"};
  pre.prerelease = true;
  // latest_on(true) asks for the beta channel, yet a prerelease read from this address is still
  // not offered.
  for (const auto& [release, expected] : std::vector<std::pair<FakeRelease, std::string>>{
           {FakeRelease{"v0.3.60"}, "0.3.60"}, {pre, "up_to_date"}}) {
    std::ofstream(file) << fake_.description(release).dump();
    ruvo_testing::ScopedEnv env("RUVO_UPDATE_URL", "file://" + file.string());
    // Reset after the variable changes, so that the new address is read.
    ruvo_cfg::flags::reset_for_tests();
    EXPECT_EQ(offered(up::latest_on(true)), expected);
  }
  ruvo_testing::ScopedEnv env("RUVO_UPDATE_URL", "file://" + (data_.path() / "missing").string());
  ruvo_cfg::flags::reset_for_tests();
  EXPECT_TRUE(offered(up::latest_on(false)).starts_with("error: ")) << offered(up::latest_on(false));
  ruvo_cfg::flags::reset_for_tests();
}

// The slow stable check would offer 0.3.60 while the beta check finds an empty list, so the final
// status tells which of the two was published.
TEST_F(Check, OfTwoOverlappingChecksOnlyTheLaterPublishes) {
  ruvo_testing::http::Route slow;
  slow.body = fake_.description(FakeRelease{"v0.3.60"}).dump();
  slow.delay = std::chrono::milliseconds(400);
  server_.route("/api/releases/latest", slow);
  fake_.newest({});
  up::Updater updater;
  updater.check();
  EXPECT_TRUE(updater.status().is<up::Status::Checking>());
  updater.check();  // the same channel while checking: declined
  // The generation counts accepted checks: the declined call leaves it at 1, and the changed
  // channel lets a second check start while the first still runs.
  EXPECT_EQ(updater.generation(), 1u);
  channel("beta");
  updater.check();
  EXPECT_EQ(updater.generation(), 2u);
  // Without this request at the server there would be no late answer to drop, and the test would
  // prove nothing.
  ASSERT_TRUE(server_.wait_for("/api/releases/latest", 1, std::chrono::seconds(5)));
  // Long enough for the slow first answer to have been dropped.
  for (int i = 0; i < 200 && (updater.status().is<up::Status::Checking>()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // 600 ms outlasts the 400 ms delay, so a late answer has had its chance to overwrite the status.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(updater.status().is<up::Status::UpToDate>()) << up::describe(updater.status());

  updater.dismiss();
  EXPECT_TRUE(updater.status().is<up::Status::Idle>());
  EXPECT_TRUE(updater.dismissed);
  updater.check();
  EXPECT_FALSE(updater.dismissed);
  // This check's thread ends before the test does.
  for (int i = 0; i < 500 && updater.status().is<up::Status::Checking>(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A page of fewer than 100 releases ends the paging: 199 make one full page and one of 99, so no
// third request follows.
TEST_F(Check, TheListingPagesByHundredsAndKeepsInstallableReleases) {
  std::vector<FakeRelease> all;
  // Entry i has version 1.0.(198 - i): entry 5 is 1.0.193, entry 10 is 1.0.188.
  for (int i = 0; i < 199; ++i) all.push_back(FakeRelease{"v1.0." + std::to_string(198 - i)});
  all[5].draft = true;
  all[6].prerelease = true;
  all[7].tag = "v1.0.192-pr3";
  all[8].digest = false;
  all[9].tag = "1.0.194.0";  // the same version as the entry before the draft
  // The two-byte character starts at the tenth byte, so a cut to the ten bytes of a date would
  // split it. The release stays listed with an empty date.
  all[10].published = "2026-01-0\xC3\xA9";
  fake_.pages(all);
  auto listing = up::releases();
  ASSERT_TRUE(listing) << listing.error().message;
  std::vector<std::string> asked;
  for (const auto& r : server_.requests()) asked.push_back(r.target);
  EXPECT_EQ(asked, (std::vector<std::string>{"/api/releases?per_page=100&page=1",
                                             "/api/releases?per_page=100&page=2"}));
  // The draft, the prerelease, the test build, the one without a digest and the repeated 1.0.194
  // drop out.
  ASSERT_EQ(listing->size(), 199u - 5u);
  EXPECT_EQ(listing->front().release.version, "1.0.198");
  EXPECT_EQ(listing->front().date, "2026-01-02");
  EXPECT_EQ(listing->back().release.version, "1.0.0");
  for (const auto& l : *listing) {
    EXPECT_NE(l.release.version, "1.0.190") << "a release without a digest";
    EXPECT_NE(l.release.version, "1.0.192") << "a prerelease on the stable channel";
    EXPECT_NE(l.release.version, "1.0.192-pr3") << "a test build";
    if (l.release.version == "1.0.188") EXPECT_EQ(l.date, "");
  }

  channel("beta");
  all.resize(3);
  all[2].tag = "v0.2.31";
  // Fills the page to 100, so that its length cannot end the paging and the 0.2.31 in entry 2
  // must.
  all.resize(100, FakeRelease{"v0.3.0"});
  fake_.pages(all);
  const auto before = server_.requests().size();
  listing = up::releases();
  ASSERT_TRUE(listing);
  EXPECT_EQ(server_.requests().size(), before + 1) << "a page reaching below 0.2.32 ends the paging";

  server_.route("/api/releases?per_page=100&page=1", answer(404));
  EXPECT_EQ(up::releases().error().message, "the server answered with an error (404)");
}

TEST_F(Check, TheFirstStartAfterAnUpdateTidiesTheDownloadFolder) {
  const fs::path dir = up::download_dir();
  struct Case {
    std::string marker, running;
    std::optional<std::string> result;
    bool kept;
  };
  // With 0.3.59 running, a marker for 0.3.60 is still pending, so nothing is reported or removed.
  // One for 0.3.59 is trimmed, reported and tidied away. One for 0.3.58 is outdated and tidied
  // without a report; a blank one is left alone.
  for (const auto& c : std::vector<Case>{{"0.3.60\n", "0.3.59", std::nullopt, true},
                                         {" 0.3.59 ", "0.3.59", "0.3.59", false},
                                         {"0.3.58", "0.3.59", std::nullopt, false},
                                         {"  ", "0.3.59", std::nullopt, true}}) {
    running(c.running);
    std::ofstream(dir / "updating-to") << c.marker;
    std::ofstream(dir / "Kelvara-0.3.60-linux-x64.zip") << "zip";
    std::ofstream(dir / "old.part") << "old";
    // Age decides which partial downloads go: this one is five minutes old, while fresh.part may
    // still be being written and survives each case.
    fs::last_write_time(dir / "old.part", fs::file_time_type::clock::now() - std::chrono::minutes(5));
    std::ofstream(dir / "fresh.part") << "another launcher's download";
    EXPECT_EQ(up::just_updated(), c.result) << c.marker;
    EXPECT_EQ(fs::exists(dir / "updating-to"), c.kept) << c.marker;
    EXPECT_EQ(fs::exists(dir / "old.part"), c.kept) << c.marker;
    EXPECT_TRUE(fs::exists(dir / "fresh.part")) << c.marker;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  EXPECT_EQ(up::just_updated(), std::nullopt);
}

}  // namespace
