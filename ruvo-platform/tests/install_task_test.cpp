#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/stand_in_launcher.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;
using ruvo_testing::StandInLauncher;
using ruvo_testing::ZipMember;
using ruvo_testing::ZipWriter;

std::string task_read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string stand_in_bytes(const fs::path& scratch, StandInLauncher kind) {
  const fs::path script = ruvo_testing::write_stand_in_launcher(scratch, kind);
  std::string bytes = task_read(script);
  fs::remove_all(scratch);
  return bytes;
}

class Task : public ::testing::Test {
 protected:
  void SetUp() override {
    ruvo_platform::services::install({[d = root_.path() / "data"] { return d; }, "0.3.59", {}});
    fs::create_directories(install_);
    old_ = stand_in_bytes(root_.path() / "s", StandInLauncher::answers) + "# old\n";
    std::ofstream(install_ / "kelvara", std::ios::binary) << old_;
    fs::permissions(install_ / "kelvara", fs::perms(0755));
    hooks_.program = install_ / "kelvara";
    hooks_.self_test_limit = std::chrono::seconds(10);
    hooks_.wait = [](std::chrono::seconds) {};
    hooks_.reported = [this](const up::Status& s) { seen_.push_back(s); };
  }
  void TearDown() override { ruvo_platform::services::install({}); }

  up::Release serve(StandInLauncher kind) {
    const std::string bytes =
        ZipWriter()
            .add(ZipMember("kelvara", stand_in_bytes(root_.path() / "s", kind)).with_unix_mode(0100755))
            .build()
            .bytes;
    ruvo_testing::http::Route r;
    r.body = bytes;
    server_.route("/k.zip", r);
    up::Release rel;
    rel.version = "1.2.0";
    rel.asset_name = "kelvara-1.2.0-linux.zip";
    rel.asset_url = server_.url("/k.zip");
    rel.size = bytes.size();
    rel.sha256 = ruvo_testing::http::sha256_hex(bytes);
    return rel;
  }
  std::string failure() const {
    const up::Status s = status_.get();
    const auto* f = std::get_if<up::Status::Failed>(&s.value);
    return f ? f->text : std::string();
  }

  ruvo_testing::TempDir root_;
  fs::path install_ = root_.path() / "app";
  fs::path updates_ = root_.path() / "data" / "updates";
  std::string old_;
  ruvo_testing::http::Server server_;
  up::SharedStatus status_;
  up::Hooks hooks_;
  std::vector<up::Status> seen_;
};

TEST_F(Task, DownloadsTestsSwapsAndAsksForARestart) {
  const up::Release rel = serve(StandInLauncher::answers);
  up::install_release(rel, status_, hooks_);
  ASSERT_EQ(status_.get(), up::Status(up::Status::Restarting{rel})) << failure();
  ASSERT_GE(seen_.size(), 3u);
  EXPECT_TRUE(seen_.front().is<up::Status::Downloading>());
  EXPECT_EQ(seen_[seen_.size() - 3], up::Status(up::Status::Downloading{rel, rel.size, rel.size}));
  EXPECT_EQ(seen_[seen_.size() - 2], up::Status(up::Status::Installing{rel}));
  EXPECT_EQ(task_read(updates_ / "updating-to"), "1.2.0");
  EXPECT_FALSE(fs::exists(updates_ / rel.asset_name));
  EXPECT_FALSE(fs::exists(updates_ / "kelvara-1.2.0-linux.checked"));
  EXPECT_FALSE(fs::exists(updates_ / "kelvara-1.2.0-linux.part"));
  EXPECT_EQ(task_read(install_ / "kelvara.old-update"), old_);
  EXPECT_EQ(task_read(install_ / ".kelvara-previous"), "0.3.59");
}

TEST_F(Task, AFailedSelfTestLeavesTheFolderAndMarksTheVersion) {
  const up::Release rel = serve(StandInLauncher::silent);
  up::install_release(rel, status_, hooks_);
  EXPECT_TRUE(failure().starts_with("Kelvara was not updated to 1.2.0: the new version does not start")) << failure();
  EXPECT_EQ(ruvo_platform::recovery::bad_versions(), std::vector<std::string>{"1.2.0"});
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(install_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kelvara"});
  EXPECT_EQ(task_read(install_ / "kelvara"), old_);
}

TEST_F(Task, RefusedBeforeAnythingIsFetched) {
  up::Release rel = serve(StandInLauncher::answers);
  for (const auto& digest : {std::optional<std::string>(), std::optional<std::string>(std::string(63, 'a')),
                             std::optional<std::string>(std::string(63, 'a') + "g")}) {
    up::Release r = rel;
    r.sha256 = digest;
    up::install_release(r, status_, hooks_);
    EXPECT_EQ(failure(), "Kelvara was not updated to 1.2.0: the release lists no SHA-256 digest");
  }
  for (const std::string& name : std::vector<std::string>{"../escape.zip", "", "..", std::string("a\0b", 3)}) {
    up::Release r = rel;
    r.asset_name = name;
    up::install_release(r, status_, hooks_);
    EXPECT_TRUE(failure().ends_with(" is not a plain file name")) << failure();
  }
  // Another install holds the lock.
  fs::create_directories(updates_);
  const int fd = ::open((updates_ / "install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  up::install_release(rel, status_, hooks_);
  ::close(fd);
  EXPECT_EQ(failure(),
            "Kelvara was not updated to 1.2.0: another download of Kelvara 1.2.0 is under way; try again in a moment");
  // A folder where the write test's file would go.
  fs::create_directory(install_ / ".kelvara-write-test");
  up::install_release(rel, status_, hooks_);
  EXPECT_TRUE(failure().starts_with("Kelvara was not updated to 1.2.0: the folder ")) << failure();
  EXPECT_TRUE(failure().ends_with(" cannot be written. Put Kelvara in a folder of yours and update again"));
  EXPECT_EQ(server_.count("/k.zip"), 0u);
  EXPECT_EQ(task_read(install_ / "kelvara"), old_);
}

}  // namespace
