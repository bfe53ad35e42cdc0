// The engine's side of depot.json: at the end of a drive with "--depot ID"
// the bus gets a run in its history, one more session, bigger counters and one
// more kilometre on "kmcounter_km". The file is read, changed and replaced
// through a temporary file and a rename, holding the depot's lock file
// ("depot.json.lock", flock) unless FAKE_KELVARA_DEPOT_LOCK is "0".
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_text.hpp"

void fake_engine_log(std::string_view level, std::string_view area, std::string_view message);

namespace {

using ordered = nlohmann::ordered_json;

// The first match wins. A name that is the last argument has no value and counts as absent.
std::string option(const std::vector<std::string>& args, std::string_view name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return {};
}

// Folds ASCII letters only, whatever the locale, so "KMCounter_KM" matches "kmcounter_km".
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Changes the bus in place, with missing counters starting at zero. A counter of the wrong type
// throws after earlier fields have changed, so the caller must then discard the whole document.
void book(ordered& bus, const std::string& map) {
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  bus["last_used"] = now;
  bus["sessions"] = bus.value("sessions", std::uint64_t{0}) + 1;
  bus["metres"] = bus.value("metres", 0.0) + 1250.0;
  bus["seconds"] = bus.value("seconds", 0.0) + 600.0;
  bus["stops"] = bus.value("stops", 0) + 4;
  bus["tickets"] = bus.value("tickets", 0) + 3;
  bus["takings"] = bus.value("takings", 0.0) + 7.5;
  bus["fuel_used"] = bus.value("fuel_used", 0.0) + 2.25;
  if (!bus.contains("history") || !bus["history"].is_array()) bus["history"] = ordered::array();
  bus["history"].push_back(ordered{{"time", now},    {"map", map},    {"line", ""},     {"tour", ""},
                                   {"metres", 1250.0}, {"seconds", 600.0}, {"stops", 4}, {"tickets", 3},
                                   {"crashes", 0},    {"fuel", 2.25}});
  if (!bus.contains("wear") || !bus["wear"].is_array()) bus["wear"] = ordered::array();
  // Wear entries are pairs of a name and a number. The first matching pair grows by one kilometre;
  // entries of another shape are passed over, and a new pair is added if none matches.
  for (ordered& entry : bus["wear"]) {
    if (entry.is_array() && entry.size() == 2 && entry[0].is_string() &&
        same_name(entry[0].get<std::string>(), "kmcounter_km") && entry[1].is_number()) {
      entry[1] = entry[1].get<double>() + 1.0;
      return;
    }
  }
  bus["wear"].push_back(ordered::array({"kmcounter_km", 1.0}));
}

}  // namespace

// Without a "--depot" value this does nothing and logs nothing.
void book_depot_drive(const std::vector<std::string>& args) {
  const std::string id = option(args, "--depot");
  if (id.empty()) return;
  const char* home = std::getenv("HOME");
  const std::filesystem::path file = std::filesystem::path(home != nullptr ? home : "") / ".kelvara" / "depot.json";
  int lock = -1;
  const char* use_lock = std::getenv("FAKE_KELVARA_DEPOT_LOCK");
  if (use_lock == nullptr || std::string_view(use_lock) != "0") {
    lock = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A signal such as SIGTERM can interrupt the wait, which is then started again. If the lock
    // cannot be had for another reason, booking goes on without it.
    while (lock >= 0 && ::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Read only after locking, or a change made by another holder before the rename below would be
  // lost. Text that is not JSON gives a value that is no object, so nothing is booked.
  ordered depot = ordered::parse(fake_kelvara::read_text(file.string()), nullptr, /*allow_exceptions=*/false);
  bool booked = false;
  if (depot.is_object() && depot.contains("buses") && depot["buses"].is_array()) {
    for (ordered& bus : depot["buses"]) {
      if (bus.is_object() && bus.contains("id") && bus["id"] == id) {
        try {
          book(bus, option(args, "--map"));
        } catch (const nlohmann::json::exception&) {
          break;  // a counter of the wrong type: the engine would not book either
        }
        booked = true;
        break;
      }
    }
  }
  if (booked) {
    // In the same folder as depot.json, so that the rename stays on one file system and replaces
    // it in one step. The process id keeps engines running side by side from sharing a temporary
    // file.
    const std::filesystem::path temporary = file.string() + "." + std::to_string(::getpid()) + ".engine.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const std::string text = depot.dump(2, ' ', false, ordered::error_handler_t::replace);
    // The text is flushed to disk before the rename, so the name depot.json does not come to stand
    // for a half-written file after a crash.
    const bool written = fd >= 0 && fake_kelvara::write_all(fd, text) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    booked = written && ::rename(temporary.c_str(), file.c_str()) == 0;
  }
  fake_engine_log(booked ? "INFO" : "WARN", "depot",
                  booked ? "the drive is booked on depot bus " + id : "no depot bus " + id + " to book the drive on");
  // Closing the descriptor releases the lock, by now after the rename.
  if (lock >= 0) ::close(lock);
}
