// The engine's drive-history record: at the end of a drive the text of
// FAKE_KELVARA_SESSION (any bytes; tests give a record's JSON) goes into
// $HOME/.kelvara/sessions under a name no other record has, through a
// temporary file and a rename, so the launcher never sees half a record.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "file_text.hpp"

void fake_engine_log(std::string_view level, std::string_view area, std::string_view message);

void write_session_record() {
  const char* record = std::getenv("FAKE_KELVARA_SESSION");
  const char* home = std::getenv("HOME");
  if (record == nullptr || home == nullptr) return;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(home) / ".kelvara" / "sessions";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const auto nanos = std::chrono::system_clock::now().time_since_epoch().count();
  const std::string stem = std::to_string(nanos) + "-" + std::to_string(::getpid());
  const fs::path tmp = folder / ("." + stem + ".tmp");
  const fs::path file = folder / (stem + ".json");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    fake_engine_log("ERROR", "session", "cannot write " + tmp.string());
    return;
  }
  const bool written = fake_kelvara::write_all(fd, record);
  ::close(fd);
  if (!written || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    fake_engine_log("ERROR", "session", "cannot write " + file.string());
    return;
  }
  fake_engine_log("INFO", "session", "recorded " + file.filename().string());
}
