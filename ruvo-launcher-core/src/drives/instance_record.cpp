// Instance records: their JSON form, their files in the data folder, and the
// tails of the engines' logs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

#include "drives/instances_detail.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "base/path_text.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/process.hpp"

namespace ruvo_launcher_lib::instances {

using nlohmann::ordered_json;

namespace {

// Guards test_clock alone. It is separate from records_mutex, so now() can be called while the
// records are locked.
std::mutex clock_lock;
std::function<std::uint64_t()> test_clock;
std::mutex records_mutex;

template <class T>
ordered_json or_null(const std::optional<T>& v) {
  // An absent value is written as null rather than left out, so the key is still there; the
  // readers below treat null and missing alike.
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

// Reads an integer member into `out` when it is present, not null and in
// range; false when it has the wrong kind or is out of range.
template <class T>
bool read_int(const ordered_json& o, const char* key, std::optional<T>& out) {
  const auto it = o.find(key);
  // Missing or null counts as success and leaves `out` as it was. Whether the member had to be
  // there is decided later by required().
  if (it == o.end() || it->is_null()) return true;
  // Must come before the signed test, because is_number_integer() is also true for unsigned
  // values, and one above the int64 maximum would not survive that branch.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    // The v > 0 guard keeps a negative number out of the unsigned comparison, where -5 would turn
    // into a huge value and be refused. For an unsigned T the minimum is 0, so -5 already fails
    // the first test.
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  // Floating-point numbers end here as well, so 5.0 is refused even where 5 would fit.
  return false;
}

bool read_text(const ordered_json& o, const char* key, std::optional<std::string>& out) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_bool(const ordered_json& o, const char* key, bool& out) {
  const auto it = o.find(key);
  // `out` is a plain bool, so a missing member keeps the value the caller put there.
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

template <class T>
bool required(std::optional<T>&& v, T& out) {
  // Turns "absent" into failure for the members a record cannot do without, and moves the value
  // into place otherwise.
  if (!v) return false;
  out = std::move(*v);
  return true;
}

}  // namespace

ordered_json instance_json(const Instance& i) {
  ordered_json o = ordered_json::object();
  o["id"] = i.id;
  o["pid"] = i.pid;
  o["process_started"] = or_null(i.process_started);
  o["slot"] = i.slot;
  o["log"] = i.log;
  o["started"] = i.started;
  o["map"] = i.map;
  o["bus"] = i.bus;
  o["entry"] = or_null(i.entry);
  o["line"] = or_null(i.line);
  o["tour"] = or_null(i.tour);
  o["profile"] = i.profile;
  o["lan"] = i.lan;
  o["args"] = i.args;
  o["running"] = i.running;
  o["ended"] = or_null(i.ended);
  o["exit_code"] = or_null(i.exit_code);
  o["stopping"] = or_null(i.stopping);
  o["killed"] = i.killed;
  o["lan_status"] = i.lan_status ? *i.lan_status : ordered_json(nullptr);
  o["last_line"] = i.last_line;
  o["analysed"] = or_null(i.analysed);
  return o;
}

std::optional<Instance> instance_from_json(const ordered_json& o) {
  if (!o.is_object()) return std::nullopt;
  Instance i;
  std::optional<std::string> id, log, map, bus, profile, lan, last_line;
  std::optional<std::uint32_t> pid, slot;
  std::optional<std::uint64_t> started;
  // The && chain stops at the first failure. These reads must come before the required() calls,
  // which can only tell present from absent.
  bool ok = read_text(o, "id", id) && read_text(o, "log", log) && read_text(o, "map", map) &&
            read_text(o, "bus", bus) && read_text(o, "profile", profile) && read_text(o, "lan", lan) &&
            read_int(o, "pid", pid) && read_int(o, "slot", slot) && read_int(o, "started", started);
  ok = ok && required(std::move(id), i.id) && required(std::move(log), i.log) && required(std::move(map), i.map) &&
       required(std::move(bus), i.bus) && required(std::move(profile), i.profile) &&
       required(std::move(lan), i.lan) && required(std::move(pid), i.pid) && required(std::move(slot), i.slot) &&
       required(std::move(started), i.started);
  // These members may be missing or null, but one of the wrong kind or out of range still rejects
  // the whole record.
  ok = ok && read_int(o, "process_started", i.process_started) && read_int(o, "entry", i.entry) &&
       read_text(o, "line", i.line) && read_text(o, "tour", i.tour) && read_bool(o, "running", i.running) &&
       read_int(o, "ended", i.ended) && read_int(o, "exit_code", i.exit_code) &&
       read_int(o, "stopping", i.stopping) && read_bool(o, "killed", i.killed) &&
       read_text(o, "last_line", last_line) && read_int(o, "analysed", i.analysed);
  if (!ok) return std::nullopt;
  i.last_line = last_line.value_or("");
  const auto args = o.find("args");
  if (args == o.end() || !args->is_array()) return std::nullopt;
  for (const auto& a : *args) {
    // One element that is not a string rejects the record, so a damaged argument list is not
    // shortened unnoticed.
    if (!a.is_string()) return std::nullopt;
    i.args.push_back(a.get<std::string>());
  }
  // Kept as whatever JSON it is, with no check of its shape.
  if (const auto status = o.find("lan_status"); status != o.end() && !status->is_null()) i.lan_status = *status;
  return i;
}

std::filesystem::path dir() { return data_dir() / "instances"; }
std::filesystem::path lan_dir() { return data_dir() / "lan"; }

void set_clock_for_tests(std::function<std::uint64_t()> clock) {
  // Passing an empty function brings the real clock back, since now() tests test_clock before
  // using it.
  std::lock_guard<std::mutex> guard(clock_lock);
  test_clock = std::move(clock);
}

std::vector<std::string> last_lines(const std::filesystem::path& path, std::size_t n, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  const std::uint64_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // Starts at most max_bytes before the end: a size of 100 with a limit of 40 starts at 60.
  const std::uint64_t from = size > max_bytes ? size - max_bytes : 0;
  std::string bytes;
  char buf[65536];
  // Reads on to the end of the file rather than to `size`, so lines appended meanwhile are
  // included. An interrupted read is retried; any other error keeps what has been read so far.
  for (off_t at = static_cast<off_t>(from);;) {
    const ssize_t got = ::pread(fd, buf, sizeof buf, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(got));
    at += got;
  }
  ::close(fd);
  const std::string text = ruvo_launcher_lib::detail::lossy_utf8(bytes);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    // A "\r" goes only as part of "\r\n". "a\r\nb\n" gives "a" and "b", with no empty line after
    // the final break.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  // When the start was cut off, the first piece may be only the rest of a line, so it is dropped
  // before the last n are counted.
  if (size > max_bytes && !lines.empty()) lines.erase(lines.begin());
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

namespace detail {

// The lock file lies in the data folder itself, outside the instances folder that record_files()
// lists.
RecordsLock::RecordsLock() : lock_(records_mutex, data_dir() / ".instances.lock") {}

std::uint64_t now() {
  {
    std::lock_guard<std::mutex> guard(clock_lock);
    // The test clock runs with clock_lock held, so it must not call now() or
    // set_clock_for_tests(); the mutex is not recursive.
    if (test_clock) return test_clock();
  }
  return install::now_secs();
}

ReadRecord read_record(const fs::path& file) {
  auto text = read_if_present(file);
  // Failing to read and finding no file are kept apart, so callers can tell a record that is gone
  // from one they merely could not see.
  if (!text) return {ReadState::Unreadable, {}};
  if (!*text) return {ReadState::Gone, {}};
  // Read whole and no record (not JSON, or nested past the reader's limit).
  const auto value = ruvo_cfg::json_read::parse_ordered(**text);
  if (!value) return {ReadState::Invalid, {}};
  auto record = instance_from_json(*value);
  if (!record) return {ReadState::Invalid, {}};
  return {ReadState::Ok, std::move(*record)};
}

std::optional<std::vector<fs::path>> record_files() {
  std::error_code ec;
  fs::directory_iterator it(dir(), ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> files;
  // On an error, increment() sets the iterator to the end and fills ec. The loop then stops
  // normally, and the check after it turns a partial listing into none.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  if (ec) return std::nullopt;
  // Directory order is unspecified; sorting makes searches that take the first match repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<Stored> read_all() {
  std::vector<Stored> out;
  // A folder that cannot be listed looks the same as an empty one here, and records that do not
  // read as Ok are skipped.
  for (const fs::path& file : record_files().value_or(std::vector<fs::path>{})) {
    ReadRecord r = read_record(file);
    if (r.state == ReadState::Ok) out.push_back({file, std::move(r.record)});
  }
  return out;
}

ruvo_cfg::Result<void> write_checked(const fs::path& file, const Instance& record) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string text;
  try {
    // The replace handler puts a substitute character where a string holds invalid UTF-8; the
    // default handler would throw and the record would not be written.
    text = instance_json(record).dump(2, ' ', false, ordered_json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return ruvo_cfg::fail(ruvo_cfg::Error(e.what()).context(file.string()));
  }
  // A temporary file of its own per writer: the watcher and a command may
  // write the same record at once, and a shared one would mix their bytes.
  return write_replacing(file, text);
}

// Drops the error, so callers that must know whether the record was saved need write_checked().
void write(const fs::path& file, const Instance& record) { (void)write_checked(file, record); }

fs::path kept_log_of(const fs::path& record_file) {
  fs::path kept = record_file;
  // "abc.json" becomes "abc.log" in the same folder, so a record and its kept log share a stem.
  kept.replace_extension(".log");
  return kept;
}

void remove_record(const fs::path& record_file) {
  std::error_code ec;
  fs::remove(record_file, ec);
  // Runs even if removing the record failed, and a log that was not there is no error.
  fs::remove(kept_log_of(record_file), ec);
}

bool plain_name(std::string_view id) {
  // The id becomes one path component, so it must not name another folder; an embedded NUL would
  // end the path early in system calls.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::optional<fs::path> lan_file(std::string_view id) {
  if (!plain_name(id)) return std::nullopt;
  return lan_dir() / (std::string(id) + ".json");
}

}  // namespace detail

}  // namespace ruvo_launcher_lib::instances
