/*
 * Checks how the updater fetches a release archive: how it resumes, starts over, retries and gives
 * up, and which files remain afterwards. A test sets up an answer on a local HTTP server, builds a
 * release whose digest fits the server's generated bytes and runs the download. It then compares
 * the files in the updates folder, the Range headers received and the waits asked for. Hooks
 * replace the waiting and the clock, so pauses are recorded instead of slept, and a test can
 * change the server's answer during a wait. The data folder has to be installed as a service
 * before a download starts.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_platform/updater/resume.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/http_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;
using ruvo_testing::http::pattern_bytes;
using ruvo_testing::http::Route;
using ruvo_testing::http::sha256_hex;

std::string slurp_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The server makes up a body of n pattern bytes, the same ones that pattern_bytes(0, n) gives, so
// files and digests can be compared without stored data.
Route generated(std::uint64_t n) {
  Route r;
  r.generated = n;
  return r;
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback keeps its own copy of the path, so it does not depend on the fixture. TearDown
    // puts an empty set of services in its place.
    ruvo_platform::services::install({[d = data_.path()] { return d; }, "0.3.59", {}});
    hooks_.wait = [this](std::chrono::seconds s) {
      // Recorded first, then handed on: inside on_wait_ the size of waits_ already counts the
      // current wait.
      waits_.push_back(static_cast<int>(s.count()));
      if (on_wait_) on_wait_();
    };
    // Each case runs long after the one before, whatever the partial file left.
    hooks_.now = [] { return fs::file_time_type::clock::now() + std::chrono::hours(1); };
    hooks_.reported = [this](const up::Status& s) { statuses_.push_back(s); };
  }
  void TearDown() override { ruvo_platform::services::install({}); }

  // size decides the bytes the digest is made from, listed is the size the release claims. They
  // are separate so that a test can have a release that lists no size.
  up::Release release(std::uint64_t size, std::uint64_t listed) {
    up::Release r;
    r.version = "1.2.0";
    r.asset_name = "kelvara-1.2.0-linux.zip";
    r.asset_url = server_.url("/a.zip");
    r.size = listed;
    r.sha256 = sha256_hex(pattern_bytes(0, size));
    return r;
  }
  ruvo_cfg::Result<void> run(const up::Release& r) { return up::download(r, shared_, hooks_); }
  fs::path archive() const { return data_.path() / "updates" / "kelvara-1.2.0-linux.zip"; }
  fs::path partial() const { return data_.path() / "updates" / "kelvara-1.2.0-linux.part"; }
  // One entry for each request, in order; an empty string stands for a request without a Range
  // header.
  std::vector<std::string> ranges() const {
    std::vector<std::string> out;
    for (const auto& l : server_.requests()) out.push_back(l.header("range"));
    return out;
  }

  ruvo_testing::TempDir data_;
  ruvo_testing::http::Server server_;
  up::SharedStatus shared_;
  up::Hooks hooks_;
  std::vector<int> waits_;
  std::function<void()> on_wait_;
  std::vector<up::Status> statuses_;
};

TEST_F(Download, APartialFileChangedWithinFifteenSecondsRefuses) {
  server_.route("/a.zip", generated(1000));
  fs::create_directories(partial().parent_path());
  std::ofstream(partial()) << "earlier";
  const auto now = fs::last_write_time(partial());
  // Ten seconds after the last change, the partial file may still belong to a running download.
  // The refusal comes before any request, as the count of 0 shows.
  hooks_.now = [now] { return now + std::chrono::seconds(10); };
  auto busy = run(release(1000, 1000));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, "another download of Kelvara 1.2.0 is under way; try again in a moment");
  EXPECT_EQ(server_.count("/a.zip"), 0u);
  for (int seconds : {20, -60}) {  // old enough, or a time in the future
    hooks_.now = [now, seconds] { return now + std::chrono::seconds(seconds); };
    ASSERT_TRUE(run(release(1000, 1000))) << seconds;
    EXPECT_EQ(slurp_file(archive()), pattern_bytes(0, 1000));
    fs::remove(archive());
    // The finished download has used up the partial file, so the next round needs a new one, set
    // back to the same time because its age is what is tested.
    std::ofstream(partial()) << "earlier";
    fs::last_write_time(partial(), now);
  }
  // Neither request asks for a range: what an earlier download left is overwritten from zero,
  // never continued.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(server_.requests().front().header("accept"), "application/octet-stream");
}

TEST_F(Download, ABodyEndingEarlyIsAskedAgainForTheRest) {
  Route r = generated(1000);
  // The cut applies to every answer, not only the first: 400 bytes, then 400 more, then the last
  // 200. That makes three requests with a two-second wait before the second and the third.
  r.cut_after = 400;
  server_.route("/a.zip", r);
  ASSERT_TRUE(run(release(1000, 1000)));
  EXPECT_EQ(slurp_file(archive()), pattern_bytes(0, 1000));
  EXPECT_EQ(ranges(), (std::vector<std::string>{"", "bytes=400-", "bytes=800-"}));
  EXPECT_EQ(waits_, (std::vector<int>{2, 2}));
  // The size, a blank and the digest, with no line end. This is the note that up::downloaded reads
  // later.
  EXPECT_EQ(slurp_file(data_.path() / "updates" / "kelvara-1.2.0-linux.checked"),
            "1000 " + sha256_hex(pattern_bytes(0, 1000)));
  EXPECT_FALSE(fs::exists(partial()));
  // The counts rise, and the total is the larger of expected and done.
  std::uint64_t last = 0;
  for (const auto& s : statuses_) {
    const auto& d = std::get<up::Status::Downloading>(s.value);
    EXPECT_GE(d.done, last);
    EXPECT_EQ(d.total, 1000u);
    last = d.done;
  }
  EXPECT_EQ(last, 1000u);
}

TEST_F(Download, BreakOffsFailOnlyWhenFiveInARowBringNothing) {
  // Progress on every request: nine break-offs, never five in a row.
  Route r = generated(1000);
  // Each answer brings 100 bytes, so the 1000 take ten requests. The count of break-offs has to go
  // back whenever bytes arrive, or the fifth would end the download at 500.
  r.cut_after = 100;
  server_.route("/a.zip", r);
  ASSERT_TRUE(run(release(1000, 1000)));
  EXPECT_EQ(server_.count("/a.zip"), 10u);

  // 300 bytes, then nothing more: the first break-off counts 1, four more fail.
  fs::remove(archive());
  waits_.clear();
  // A server of its own, so that its count of requests starts at zero.
  ruvo_testing::http::Server dead;
  Route first = generated(1000);
  first.cut_after = 300;
  dead.route("/a.zip", first);
  // Runs in the first wait, after the 300 bytes have come, and makes the answers from then on
  // break off before their first byte.
  on_wait_ = [&] {
    Route none = generated(1000);
    none.cut_after = 0;
    dead.route("/a.zip", none);
  };
  up::Release rel = release(1000, 1000);
  rel.asset_url = dead.url("/a.zip");
  auto broke = run(rel);
  ASSERT_FALSE(broke);
  EXPECT_EQ(broke.error().message,
            "the download kept breaking off at 300 of 1000 bytes - the connection to GitHub is too unsteady; it is "
            "tried again later");
  EXPECT_EQ(dead.count("/a.zip"), 5u);
  // Five requests but four waits: after the last failure the download gives up without pausing
  // again.
  EXPECT_EQ(waits_, (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(fs::file_size(partial()), 300u);  // kept for nothing but the next download's truncation
}

TEST_F(Download, ARangeAnsweredWithTheWholeBodyStartsOverFromZero) {
  Route r = generated(1000);
  // The server ignores the Range header and sends everything from byte 0. Appended to the 300
  // bytes already there, the file would have 1300, so the partial file has to be started afresh.
  r.ranges = false;
  r.cut_after = 300;
  server_.route("/a.zip", r);
  on_wait_ = [&] { server_.route("/a.zip", [] { Route w = generated(1000); w.ranges = false; return w; }()); };
  ASSERT_TRUE(run(release(1000, 1000)));
  EXPECT_EQ(slurp_file(archive()), pattern_bytes(0, 1000));
  EXPECT_EQ(ranges(), (std::vector<std::string>{"", "bytes=300-"}));
  const auto& final = std::get<up::Status::Downloading>(statuses_.back().value);
  // The count starts over with the file; it does not add the discarded 300 bytes.
  EXPECT_EQ(final.done, 1000u);
}

TEST_F(Download, AServerThatStartsOverAndCutsOffAtTheSameByteIsLeftAfterFiveTries) {
  // Each answer brings the same 700 bytes again: restarts without progress.
  Route r = generated(1000);
  // Starting over throws the file back to zero, so 700 bytes arrive with each try although the
  // download gets no further. Progress has to be measured by the farthest byte reached, or this
  // would go on for ever.
  r.ranges = false;
  r.cut_after = 700;
  server_.route("/a.zip", r);
  // Should the download never give up, the test ends it after fifty waits.
  on_wait_ = [&] {
    // A 404 is final at the first answer, so this route makes the download return and lets the
    // checks below fail instead of hanging.
    if (waits_.size() == 50) server_.route("/a.zip", [] { Route gone; gone.status = 404; return gone; }());
  };
  auto broke = run(release(1000, 1000));
  ASSERT_FALSE(broke);
  EXPECT_EQ(broke.error().message,
            "the download kept breaking off at 700 of 1000 bytes - the connection to GitHub is too unsteady; it is "
            "tried again later");
  EXPECT_EQ(server_.count("/a.zip"), 5u);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"", "bytes=700-", "bytes=700-", "bytes=700-", "bytes=700-"}));
}

// The limit grows with the listed size: 64 MiB divided by 32 KiB gives 2048 extra seconds on top
// of the 900, while 1000 bytes add nothing to the fifteen minutes in the message.
TEST_F(Download, AWholeDownloadHasATimeLimit) {
  // One byte at a time, each a minute later on the download's clock: the
  // quarter of an hour a small archive gets runs out long before its end.
  Route drip = generated(1000);
  drip.trickle = std::chrono::milliseconds(1);
  server_.route("/a.zip", drip);
  auto now = std::chrono::steady_clock::now();
  // Each look at the clock moves it a minute on, so the limit is reached after a few looks and in
  // almost no real time.
  hooks_.clock = [&now] { return now += std::chrono::minutes(1); };
  auto slow = run(release(1000, 1000));
  ASSERT_FALSE(slow);
  // How many bytes had come by then is not fixed, so only the text before and after that number is
  // compared.
  EXPECT_TRUE(slow.error().message.starts_with("the download did not finish within 15 minutes (")) << slow.error().message;
  EXPECT_TRUE(slow.error().message.ends_with(
      " of 1000 bytes) - the connection to GitHub is too slow; it is tried again later"))
      << slow.error().message;
  EXPECT_LT(std::get<up::Status::Downloading>(statuses_.back().value).done, 1000u);
  EXPECT_FALSE(fs::exists(archive()));
  // A larger archive gets a second more for every 32 KiB.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(up::Resume::limit_for(64ull << 20)).count(),
            15 * 60 + 2048);
}

TEST_F(Download, WithoutALengthTheListedSizeIsTheTotalAndWithoutASizeNothingIsFetched) {
  Route r = generated(700);
  r.no_length = true;
  server_.route("/a.zip", r);
  ASSERT_TRUE(run(release(700, 700)));
  EXPECT_EQ(fs::file_size(archive()), 700u);
  // The server gives no length, so the total has to be the size in the release from the first
  // report on.
  for (const auto& s : statuses_) EXPECT_EQ(std::get<up::Status::Downloading>(s.value).total, 700u);
  fs::remove(archive());
  // A release without a size: nothing would bound what the server sends.
  auto refused = run(release(700, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the release lists no size for its archive");
  // Still the one request of the first download: the release without a size is turned down before
  // the server is asked.
  EXPECT_EQ(server_.count("/a.zip"), 1u);
}

TEST_F(Download, StatusesTriedThreeTimesWithWaitsOfThreeAndTenSeconds) {
  Route ok_third = generated(100);
  // Two failures and then the file, so both waits are used. They are longer than the two seconds
  // after a break-off and are counted apart from those.
  ok_third.fail_times = 2;
  server_.route("/a.zip", ok_third);
  ASSERT_TRUE(run(release(100, 100)));
  EXPECT_EQ(waits_, (std::vector<int>{3, 10}));

  struct Case {
    int status;
    std::size_t requests;
  };
  // 503 and 429 may pass, so they get all three tries; 404 and 403 end the download at once. The
  // server fails 99 times, so no case can succeed by trying longer.
  for (const Case& c : {Case{503, 3}, Case{429, 3}, Case{404, 1}, Case{403, 1}}) {
    ruvo_testing::http::Server s;
    Route failing = generated(100);
    failing.fail_times = 99;
    failing.fail_status = c.status;
    s.route("/a.zip", failing);
    up::Release rel = release(100, 100);
    rel.asset_url = s.url("/a.zip");
    auto r = run(rel);
    ASSERT_FALSE(r) << c.status;
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_EQ(s.count("/a.zip"), c.requests) << c.status;
  }
}

TEST_F(Download, BadSourcesAreRefusedAndWriteNothingElsewhere) {
  ruvo_testing::TempDir elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  std::ofstream(victim) << "keep";

  Route longer = generated(2000);  // more bytes than listed
  server_.route("/long", longer);
  // One TiB without a stated length. Only counting the bytes against the listed 1000 can stop it,
  // and it has to happen while they arrive.
  Route endless = generated(1ull << 40);  // a body that never ends
  endless.no_length = true;
  server_.route("/endless", endless);
  Route to_file;
  // The redirect leads from HTTP to a local path, which must not be followed although the first
  // address was harmless.
  to_file.location = "file://" + victim.string();
  server_.route("/redirect", to_file);

  for (const char* path : {"/long", "/endless"}) {
    up::Release rel = release(1000, 1000);
    rel.asset_url = server_.url(path);
    auto r = run(rel);
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(r.error().message.starts_with("the download stopped at ")) << r.error().message;
    EXPECT_TRUE(r.error().message.ends_with(" of 1000 bytes")) << r.error().message;
    EXPECT_FALSE(fs::exists(archive()));
  }
  up::Release redirected = release(1000, 1000);
  redirected.asset_url = server_.url("/redirect");
  EXPECT_FALSE(run(redirected));

  // A local file named by a description from the network.
  up::Release local = release(4, 4);
  local.asset_url = "file://" + victim.string();
  auto refused = run(local);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the release names a local file, but its description did not come from one");

  // A partial file that is a link is never written through.
  fs::remove(partial());
  fs::create_symlink(victim, partial());
  server_.route("/a.zip", generated(1000));
  // The fixture's clock is an hour ahead, so the fifteen-second rule is not what refuses here; it
  // is the link itself.
  EXPECT_FALSE(run(release(1000, 1000)));
  EXPECT_EQ(slurp_file(victim), "keep");
  EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(Download, ALocalFileFromALocalDescription) {
  ruvo_testing::TempDir src;
  std::ofstream(src.path() / "k.zip", std::ios::binary) << pattern_bytes(0, 600);
  // This flag alone makes a file address acceptable; the test before shows the same kind of
  // address refused without it.
  hooks_.local_description = true;
  up::Release rel = release(600, 600);
  rel.asset_url = "file://" + (src.path() / "k.zip").string();
  ASSERT_TRUE(run(rel));
  EXPECT_EQ(slurp_file(archive()), pattern_bytes(0, 600));
  EXPECT_TRUE(up::downloaded(rel));
}

TEST_F(Download, ADamagedDownloadLeavesNoPartialFileAndMarksNothing) {
  server_.route("/a.zip", generated(1000));
  up::Release rel = release(1000, 1000);
  // Well formed as a digest but wrong for these bytes, so the transfer succeeds and only the
  // comparison at the end fails.
  rel.sha256 = std::string(64, 'a');
  up::SharedStatus status;
  up::install_release(rel, status, [&] {
    up::Hooks h = hooks_;
    // The program path lies in the test's own folder, so an installation that went too far would
    // not touch a real one.
    h.program = data_.path() / "install" / "kelvara";
    fs::create_directories(data_.path() / "install");
    return h;
  }());
  // A copy is kept because get_if returns a pointer into it.
  const up::Status end = status.get();
  const auto* failed = std::get_if<up::Status::Failed>(&end.value);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->text, "Kelvara was not updated to 1.2.0: the downloaded file is damaged (SHA-256 " +
                              sha256_hex(pattern_bytes(0, 1000)) + ", GitHub lists " + std::string(64, 'a') + ")");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(archive()));
  // The damage lies in the transfer and not in the version, so 1.2.0 is not put among the bad
  // ones.
  EXPECT_TRUE(ruvo_platform::recovery::bad_versions().empty());
}

TEST_F(Download, AWriteThatFailsRemovesThePartialFile) {
  // The files of this process may grow to 100 KiB: the partial file's writes
  // fail as they would on a full disk.
  server_.route("/a.zip", generated(600 * 1024));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Growing a file past the limit sends SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write fails with EFBIG instead, the "File too large" expected below.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered. The hard one stays as it was, so the old value can be set
  // again without special rights.
  small.rlim_cur = 100 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto full = run(release(600 * 1024, 600 * 1024));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  // The limit and the handler are back before the first check, so a failing one cannot leave the
  // small limit to the tests that follow.
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "kelvara-1.2.0-linux.part: File too large");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(Download, DownloadedTrustsACheckFileOnlyForTheSameSizeAndDigest) {
  const std::string bytes = pattern_bytes(0, 500);
  fs::create_directories(archive().parent_path());
  // The archive is right in every case; only the check file and the listed digest vary.
  std::ofstream(archive(), std::ios::binary) << bytes;
  const fs::path checked = data_.path() / "updates" / "kelvara-1.2.0-linux.checked";
  up::Release rel = release(500, 500);
  struct Case {
    std::string check;
    std::optional<std::string> listed;
    bool trusted;
  };
  // A blank or plus sign before the size and a line end after the digest do no harm. "500 -"
  // records a size without a digest: enough if the release lists none, otherwise the archive's own
  // hash decides. A digest in the check file that differs from the listed one is refused, though
  // the archive itself would match.
  const Case cases[] = {
      {"500 " + *rel.sha256, rel.sha256, true},
      {" +500 " + *rel.sha256 + "\n", rel.sha256, true},
      {"500 -", std::nullopt, true},
      {"500 -", rel.sha256, true},                  // hashed again before it is trusted
      {"500 -", std::string(64, 'b'), false},
      {"499 " + *rel.sha256, rel.sha256, false},
      {"500" , rel.sha256, false},
      {"500 " + std::string(64, 'c'), rel.sha256, false},
  };
  for (const Case& c : cases) {
    std::ofstream(checked, std::ios::binary | std::ios::trunc) << c.check;
    up::Release r = rel;
    r.sha256 = c.listed;
    EXPECT_EQ(up::downloaded(r), c.trusted) << c.check;
  }
  std::ofstream(checked, std::ios::binary | std::ios::trunc) << "500 -";
  // With 501 listed, neither the archive nor its check file has the right size.
  rel.size = 501;
  EXPECT_FALSE(up::downloaded(rel));
}

}  // namespace
