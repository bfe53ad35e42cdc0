// The drive history: the engine's records in the data folder's "sessions",
// read strictly and skipped silently when they do not read, and the
// experience each drive earns.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

#include "base/strict_json.hpp"
#include "player/profiles_detail.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/player/profiles.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using detail::JsonNode;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// ---- one record ----

using SessionFieldReader = bool (*)(json& value, Session& s);

// The readers for text move the string out of the JSON value, so a value can be read only once.
template <std::string Session::*M>
bool text_field(json& value, Session& s) {
  if (!value.is_string()) return false;
  s.*M = std::move(value.get_ref<std::string&>());
  return true;
}

template <std::optional<std::string> Session::*M>
bool text_or_null_field(json& value, Session& s) {
  if (value.is_null()) {
    (s.*M).reset();
    return true;
  }
  if (!value.is_string()) return false;
  s.*M = std::move(value.get_ref<std::string&>());
  return true;
}

// Any JSON number within the range of a double; a whole number counts as well
// as a fraction.
template <double Session::*M>
bool float_field(json& value, Session& s) {
  if (!value.is_number()) return false;
  const auto v = value.get<double>();
  if (!std::isfinite(v)) return false;
  s.*M = v;
  return true;
}

// A whole number within 32 bits; a fraction or an exponent form is not one.
template <std::int32_t Session::*M>
bool i32_field(json& value, Session& s) {
  // Unsigned has to come first: nlohmann calls an unsigned number an integer as well. 2147483647
  // passes and 2147483648 does not; on the negative side -2147483648 is the last to pass.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    s.*M = static_cast<std::int32_t>(v);
    return true;
  }
  if (!value.is_number_integer()) return false;
  const auto v = value.get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  s.*M = static_cast<std::int32_t>(v);
  return true;
}

// Non-negative integers alone arrive as unsigned.
bool time_field(json& value, Session& s) {
  if (!value.is_number_unsigned()) return false;
  s.time = value.get<std::uint64_t>();
  return true;
}

struct SessionField {
  std::string_view key;
  SessionFieldReader read;
  bool required;
};

// The one list of what a record holds. parse_session keeps a bit per entry in a 32-bit mask, so
// the table must not grow past 32 entries. A field that is not required may be missing, but if it
// is there it must still have the right type.
constexpr std::array<SessionField, 19> kSessionFields{{
    {"time", time_field, true},
    {"driver", text_field<&Session::driver>, true},
    {"map", text_field<&Session::map>, true},
    {"bus", text_field<&Session::bus>, true},
    {"line", text_or_null_field<&Session::line>, false},
    {"tour", text_or_null_field<&Session::tour>, false},
    {"seconds", float_field<&Session::seconds>, true},
    {"metres", float_field<&Session::metres>, true},
    {"stops", i32_field<&Session::stops>, true},
    {"early", i32_field<&Session::early>, true},
    {"late", i32_field<&Session::late>, true},
    {"tickets", i32_field<&Session::tickets>, true},
    {"cash", float_field<&Session::cash>, true},
    {"crashes", i32_field<&Session::crashes>, true},
    {"hurt", i32_field<&Session::hurt>, true},
    {"jolts", i32_field<&Session::jolts>, true},
    {"driving", float_field<&Session::driving>, true},
    {"comfort", float_field<&Session::comfort>, true},
    {"ticketing", float_field<&Session::ticketing>, true},
}};

// Compares each key with those before it; quadratic, which is fine for the handful of keys in a
// record.
bool has_repeated_key(const std::vector<std::string>& keys) {
  for (std::size_t i = 1; i < keys.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (keys[i] == keys[j]) return true;
    }
  }
  return false;
}

// ---- reading the folder ----

class DirHandle {
 public:
  explicit DirHandle(DIR* dir) : dir_(dir) {}
  ~DirHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  // Not copyable, since two handles on one DIR would close it twice.
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// Each character is looked at only if the one before it was a dot, so the test never reads past
// the end of a short name.
bool is_dot_entry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

}  // namespace

namespace detail {

// Reads one record relative to an open folder, or gives nothing when it is no regular file, too
// large or unreadable. Links are followed. An empty file gives an empty text, which is not the
// same as nothing.
std::optional<std::string> read_record_at(int dir_fd, const char* name) {
  struct stat st {};
  // Checked before opening: a named pipe would hold the reader up.
  if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The name may have come to mean something else since the check above. O_NONBLOCK keeps a pipe
  // from holding up the open, and the fstat below checks the file that was really opened.
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxRecordBytes) {
    // The size is taken once; what is appended after that is not read.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended earlier than its size said; the bytes read so far are kept. A
      // negative result drops the whole text.
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // A record still being written reads short and will not parse: skipped until it is whole.
    if (!failed) {
      bytes.resize(done);
      text = std::move(bytes);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace detail

// Accepts a record only as a whole: one JSON object without repeated keys, with every required
// field present and every known field of the right type. Keys missing from the table are ignored,
// so records with additional fields still read.
std::optional<Session> parse_session(std::string_view text) {
  std::optional<JsonNode> node = detail::parse_keeping_members(text);
  if (!node || node->kind != JsonNode::Kind::Object || has_repeated_key(node->keys)) return std::nullopt;
  Session s;
  std::uint32_t seen = 0;
  for (std::size_t m = 0; m < node->keys.size(); ++m) {
    const std::string& key = node->keys[m];
    for (std::size_t f = 0; f < kSessionFields.size(); ++f) {
      if (kSessionFields[f].key != key) continue;
      JsonNode& value = node->items[m];
      // One bad value refuses the record, so a half-filled Session never gets out.
      if (value.kind != JsonNode::Kind::Scalar || !kSessionFields[f].read(value.scalar, s)) return std::nullopt;
      seen |= 1U << f;
      break;
    }
  }
  // The defaults of Session cannot show whether a field was read, for 0 is a valid count; the mask
  // can.
  for (std::size_t f = 0; f < kSessionFields.size(); ++f) {
    if (kSessionFields[f].required && (seen & (1U << f)) == 0) return std::nullopt;
  }
  return s;
}

// Writes the same keys that kSessionFields reads. An unset line or tour is written as null, which
// text_or_null_field takes back as unset.
void to_json(json& out, const Session& s) {
  const auto text_or_null = [](const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); };
  out = json{{"time", s.time},         {"driver", s.driver},       {"map", s.map},
             {"bus", s.bus},           {"line", text_or_null(s.line)}, {"tour", text_or_null(s.tour)},
             {"seconds", s.seconds},   {"metres", s.metres},       {"stops", s.stops},
             {"early", s.early},       {"late", s.late},           {"tickets", s.tickets},
             {"cash", s.cash},         {"crashes", s.crashes},     {"hurt", s.hurt},
             {"jolts", s.jolts},       {"driving", s.driving},     {"comfort", s.comfort},
             {"ticketing", s.ticketing}};
}

fs::path sessions_dir() { return data_dir() / "sessions"; }

// Newest drive first. get_profile relies on that order when it cuts its list to the latest drives.
std::vector<Session> sessions() {
  std::vector<Session> out;
  const fs::path folder = sessions_dir();
  const DirHandle dir(::opendir(folder.c_str()));
  if (dir.get() == nullptr) return out;
  // Belongs to the DIR and is closed with it, so it must not be closed separately or used after
  // `dir` has gone.
  const int dir_fd = ::dirfd(dir.get());
  while (const dirent* e = ::readdir(dir.get())) {
    if (is_dot_entry(e->d_name)) continue;
    // Some file systems report no type, so DT_UNKNOWN goes on to read_record_at, which decides by
    // stat. Links pass as well, because that function follows them.
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    const std::optional<std::string> text = detail::read_record_at(dir_fd, e->d_name);
    if (!text) continue;
    if (std::optional<Session> s = parse_session(*text)) out.push_back(std::move(*s));
  }
  std::stable_sort(out.begin(), out.end(), [](const Session& a, const Session& b) { return a.time > b.time; });
  return out;
}

namespace detail {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both numbers have the same sign, so the sign of b alone tells which
  // limit was passed.
  return b > 0 ? kI64Max : kI64Min;
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  // Factors of the same sign overflow upward, others downward. Neither can be 0 here, since a
  // product with 0 does not overflow.
  return (a < 0) == (b < 0) ? kI64Max : kI64Min;
}

}  // namespace detail

namespace {

// value / by truncated toward zero; not a number counts 0, beyond 64 bits is clamped.
std::int64_t whole_quotient(double value, double by) {
  const double q = value / by;
  if (std::isnan(q)) return 0;
  // The bound is 2^63, because the largest 64-bit integer has no exact double. Converting a double
  // outside the range is undefined, so both ends are caught first; -2^63 itself still fits, hence
  // < and not <=.
  if (q >= 9223372036854775808.0) return kI64Max;
  if (q < -9223372036854775808.0) return kI64Min;
  return static_cast<std::int64_t>(q);
}

}  // namespace

// One point per full 100 metres and per full minute, 5 per stop on time and 2 per ticket, less 20
// per crash, 50 per person hurt and 1 per jolt. 12340 m in 1830 s with 10 stops, 1 early and 2
// late, 4 tickets, 1 crash and 3 jolts gives 123 + 30 + 35 + 8 - 20 - 3 = 173.
std::int64_t xp_of(const Session& s) {
  using detail::saturating_add;
  using detail::saturating_mul;
  // Exact in 64 bits, so extreme counts cannot wrap into a large positive number.
  const std::int64_t on_time =
      std::max<std::int64_t>(0, std::int64_t{s.stops} - std::int64_t{s.early} - std::int64_t{s.late});
  std::int64_t points = whole_quotient(s.metres, 100);
  points = saturating_add(points, whole_quotient(s.seconds, 60));
  points = saturating_add(points, 5 * on_time);
  points = saturating_add(points, 2 * std::int64_t{s.tickets});
  points = saturating_add(points, saturating_mul(-20, s.crashes));
  points = saturating_add(points, saturating_mul(-50, s.hurt));
  points = saturating_add(points, -std::int64_t{s.jolts});
  // Held at 0 for each drive, so a bad drive earns nothing but takes nothing from the total in
  // get_profile.
  return std::max<std::int64_t>(points, 0);
}

// The level is the whole part of sqrt(xp / 250) plus 1, and the next one starts at 250 times the
// level squared. 0 xp is level 1 with the next at 250; 250 xp is level 2 with the next at 1000;
// 999 xp is still level 2.
Level level_of(std::int64_t xp) {
  const double root = std::floor(std::sqrt(static_cast<double>(xp) / 250.0));
  // A negative xp has no real root and yields not a number, which counts as level 1.
  const std::int64_t level = (std::isfinite(root) && root >= 0 ? static_cast<std::int64_t>(root) : 0) + 1;
  return Level{level, detail::saturating_mul(250, detail::saturating_mul(level, level))};
}

}  // namespace ruvo_launcher_lib
