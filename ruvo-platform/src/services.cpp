/*
 * Holds one set of services and one settings reader for the whole process, each behind its own
 * mutex. Installing replaces the previous value whole. The accessors copy the shared pointer or
 * the function under the lock and use it after release, so a replaced record lives on until its
 * last user is done. With nothing installed they fall back: no data directory, version "0.0.0",
 * the English text unchanged, no settings.
 */
#include "ruvo_platform/services.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace ruvo_platform::services {

namespace {

struct Installed {
  std::mutex lock;
  std::shared_ptr<const Services> record;
};

Installed& installed() {
  static Installed s;
  return s;
}

std::shared_ptr<const Services> record() {
  Installed& s = installed();
  std::lock_guard hold(s.lock);
  return s.record;
}

}  // namespace

void install(Services services) {
  auto next = std::make_shared<const Services>(std::move(services));
  Installed& s = installed();
  std::lock_guard hold(s.lock);
  s.record = std::move(next);
}

std::optional<std::filesystem::path> data_dir() {
  const auto r = record();
  if (!r || !r->data_dir) return std::nullopt;
  return r->data_dir();
}

std::string version() {
  const auto r = record();
  if (!r || r->version.empty()) return "0.0.0";
  return r->version;
}

std::string translate(std::string_view english) {
  const auto r = record();
  if (!r || !r->translate) return std::string(english);
  return r->translate(english);
}

namespace {
std::mutex reader_lock;
std::function<nlohmann::json()>& reader() {
  static std::function<nlohmann::json()> r;
  return r;
}
}  // namespace

void install_settings_reader(std::function<nlohmann::json()> read) {
  std::lock_guard hold(reader_lock);
  reader() = std::move(read);
}

std::optional<nlohmann::json> settings() {
  std::function<nlohmann::json()> read;
  {
    std::lock_guard hold(reader_lock);
    read = reader();
  }
  if (!read) return std::nullopt;
  // Runs on the copy with the lock released, so the callback may itself install another reader
  // without deadlock.
  return read();
}

}  // namespace ruvo_platform::services
