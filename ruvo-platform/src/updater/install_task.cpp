// The install task: one release from download to the swap, reported only
// through the shared status, one task at a time on this computer.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "updater/install_lock.hpp"
#include "updater/publish.hpp"

namespace ruvo_platform::updater {

namespace fs = std::filesystem;

namespace {

using install_detail::InstallLock;

// Takes one release through its checks, the download, the install and the clean-up, and reports
// the outcome through the shared status. run() does the work and returns the first error;
// install_release turns its result into the closing status, Failed or Restarting. The order
// matters: cheap refusals come before the download, and the lock is taken before an old exchange
// is settled and held until run() returns. Only a failed self-test marks the version as bad.
bool hex_digest(const std::optional<std::string>& digest) {
  if (!digest || digest->size() != 64) return false;
  for (char c : *digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

tl::expected<void, InstallError> run(const Release& release, SharedStatus& status, const Hooks& hooks) {
  const auto fail = [](std::string text) { return tl::unexpected(InstallError{std::move(text), false}); };
  // Bytes nobody verified are never started, not even for the self-test.
  if (!hex_digest(release.sha256)) return fail("the release lists no SHA-256 digest");
  // The name comes from the network and becomes a path in the download folder.
  const std::string& name = release.asset_name;
  // The length 3 keeps the zero byte in the set of refused characters; a plain C string would end
  // before it.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return fail(fmt::format("the release's archive name \"{}\" is not a plain file name", name));
  }
  const auto place_now = [&] { return hooks.program ? install_place_for(*hooks.program) : install_place(); };
  auto place = place_now();
  if (!place) return fail(place.error().message);
  {
    // Tries a real write before the download, so that a read-only folder is reported at once and
    // not after the whole archive has come in. O_NOFOLLOW makes the open fail if a link stands at
    // the probe's name.
    const fs::path probe = place->install_dir / ".kelvara-write-test";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      return fail(fmt::format("the folder {} cannot be written. Put Kelvara in a folder of yours and update again",
                              short_path(place->install_dir)));
    }
    ::close(fd);
    ::unlink(probe.c_str());
  }
  const fs::path dir = download_dir();
  // Released by the destructor on every return below, so the download, the swap and the clean-up
  // all happen under it.
  InstallLock lock(dir / "install.lock");
  if (!lock.held()) {
    return fail(fmt::format("another download of Kelvara {} is under way; try again in a moment", release.version));
  }
  // An exchange a killed launcher left half done is settled before another one starts.
  (void)recover_exchange_in(place->install_dir);
  const fs::path archive = dir / release.asset_name;
  if (!downloaded(release)) {
    if (auto r = download(release, status, hooks); !r) return fail(r.error().message);
  }
  install_detail::publish(status, hooks, Status::Installing{release});
  // Looked up again because the download may have taken long; the swap uses the place as it is
  // now.
  place = place_now();
  if (!place) return fail(place.error().message);
  const std::string running = services::version();
  if (auto r = install_archive_with(archive, *place, hooks, running); !r) {
    // parse_release asks is_bad and no longer offers a marked version. Other failures, such as a
    // broken download, leave the version on offer for another try.
    if (r.error().self_test_failed) recovery::mark_bad(release.version);
    return tl::unexpected(r.error());
  }
  // For Kelvara-1.4.0-linux-x64.zip this is Kelvara-1.4.0-linux-x64.checked, as only the last
  // extension is replaced.
  fs::path checked = archive;
  checked.replace_extension(".checked");
  (void)recovery::write_atomic(dir / "updating-to", release.version);
  std::error_code ec;
  // The new version is in place by now, so a file that cannot be deleted does not turn the update
  // into a failure.
  fs::remove(archive, ec);
  fs::remove(checked, ec);
  return {};
}

}  // namespace

void install_release(const Release& release, SharedStatus& status, const Hooks& hooks) {
  if (auto r = run(release, status, hooks); !r) {
    ruvo_cfg::log::warn("update", fmt::format("update to {}: {}", release.version, r.error().text));
    install_detail::publish(status, hooks, Status::Failed{fmt::format("Kelvara was not updated to {}: {}", release.version, r.error().text)});
    return;
  }
  install_detail::publish(status, hooks, Status::Restarting{release});
}

}  // namespace ruvo_platform::updater
