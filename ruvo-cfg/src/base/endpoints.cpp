/*
 * Supplies the program's network addresses: a built-in table in which a JSON file in the home
 * folder may replace single members that pass their checks. The first request reads the file, and
 * later ones share the same table until it is reset. Parsing gives a full table whatever the text
 * holds: a refused member keeps its built-in value and leaves a complaint, which is logged. The
 * release check and the broken list ask a flag first and turn to the table only when it is unset.
 */
#include "ruvo_cfg/endpoints.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/log.hpp"

namespace ruvo_cfg::endpoints {

namespace {

using nlohmann::json;

// The official key and the tunnel program's digest are unknown to a build made
// from the sources alone: left empty, nothing is trusted or downloaded until a
// release build (or endpoints.json) pins them.
const Endpoints kBuiltin{
    .release_api = "https://api.github.com/repos/kelvara/launcher",
    .project_page = "https://github.com/kelvara/launcher",
    .web_host = "github.com",
    .broken_list = "https://raw.githubusercontent.com/kelvara/launcher/main/release/health.json",
    .server_list = "https://servers.kelvara.app",
    .pubsub_base = "https://ntfy.sh",
    .official_topic = "kelvara-official",
    .official_key = "",
    .quick_tunnel_domain = "trycloudflare.com",
    .tunnel_host = "https://github.com",
    .tunnel_release = "2026.9.3",
    .tunnel_sha256 = "",
    .web_site = "https://kelvara.app",
    .discord_app_id = "",
    .discord_invite = "https://discord.gg/kelvara",
    .plugin_catalog = "https://raw.githubusercontent.com/kelvara/plugins/main/catalog.json",
    .plugin_files = "https://raw.githubusercontent.com/kelvara/plugins/main/plugins",
    .plugin_source = "https://github.com/kelvara/plugins/tree/main/plugins",
    .addons = "https://raw.githubusercontent.com/kelvara/addons/main/addons.json",
    .addon_pictures = "https://raw.githubusercontent.com/kelvara/addons/main/addons",
};

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// Changes A-Z alone, so the result does not depend on the locale as that of std::tolower does.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}
bool iequals(std::string_view a, std::string_view b) { return lowered(a) == lowered(b); }

bool all_of(std::string_view s, bool (*ok)(char)) { return std::all_of(s.begin(), s.end(), ok); }
bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool port_ok(std::string_view port) {
  // Five digits at most keep the sum below 100000, so it cannot overflow; "65536" gets past this
  // line and fails the range test at the end.
  if (port.empty() || port.size() > 5 || !all_of(port, digit)) return false;
  unsigned value = 0;
  for (char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
  return value <= 65535;
}

// Labels of ASCII letters, digits and hyphens joined by single dots.
bool domain_ok(std::string_view s) {
  // 253 characters for a name and 63 for a label are the limits of DNS.
  if (s.empty() || s.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view label = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // A leading, doubled or final dot shows up as an empty label: "a..b" splits into "a", "" and
    // "b".
    if (label.empty() || label.size() > 63 || !all_of(label, [](char c) { return ascii_alnum(c) || c == '-'; }))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool topic_ok(std::string_view s) {
  return !s.empty() && s.size() <= 64 && all_of(s, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}
bool tag_ok(std::string_view s) {
  // The tag becomes one path segment of the download address, so "/" is not allowed, and the test
  // of the first character rules out "." and "..".
  return !s.empty() && s.size() <= 64 &&
         all_of(s, [](char c) { return ascii_alnum(c) || c == '-' || c == '_' || c == '.'; }) && s.front() != '.';
}
bool digest_ok(std::string_view s) { return s.size() == 64 && all_of(s, hex_digit); }

std::string without_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// One member of the table: its key, its field, and how a replacement is checked
// and put in its normal form (none: refused).
struct Member {
  std::string_view key;
  std::string Endpoints::*field;
  std::optional<std::string> (*check)(const std::string& value);
};

std::optional<std::string> address(const std::string& v) {
  if (!code_address_ok(v)) return std::nullopt;
  // Paths that begin with "/" are appended to these values, so a final slash kept here would put
  // "//" into the finished address.
  return without_trailing_slashes(v);
}
std::optional<std::string> host_name(const std::string& v) {
  if (!domain_ok(v)) return std::nullopt;
  return lowered(v);
}
std::optional<std::string> topic(const std::string& v) { return topic_ok(v) ? std::optional(v) : std::nullopt; }
std::optional<std::string> key_or_none(const std::string& v) {
  // An empty value is accepted besides a full 64-digit one; lowering then gives each key a single
  // spelling.
  if (!v.empty() && !digest_ok(v)) return std::nullopt;
  return lowered(v);
}
std::optional<std::string> app_id(const std::string& v) {
  // The digit test holds for empty text too, so an empty id is accepted.
  if (v.size() > 32 || !all_of(v, digit)) return std::nullopt;
  return v;
}

// Drives both the replacement of members and the test for unknown keys in `parse`, so a new member
// needs only its line here. The tunnel release and its digest are left out because
// `take_tunnel_pin` accepts them only as a pair.
constexpr Member kMembers[] = {
    {"release_api", &Endpoints::release_api, address},
    {"project_page", &Endpoints::project_page, address},
    {"web_host", &Endpoints::web_host, host_name},
    {"broken_list", &Endpoints::broken_list, address},
    {"server_list", &Endpoints::server_list, address},
    {"pubsub_base", &Endpoints::pubsub_base, address},
    {"official_topic", &Endpoints::official_topic, topic},
    {"official_key", &Endpoints::official_key, key_or_none},
    {"quick_tunnel_domain", &Endpoints::quick_tunnel_domain, host_name},
    {"tunnel_host", &Endpoints::tunnel_host, address},
    {"web_site", &Endpoints::web_site, address},
    {"discord_app_id", &Endpoints::discord_app_id, app_id},
    {"discord_invite", &Endpoints::discord_invite, address},
    {"plugin_catalog", &Endpoints::plugin_catalog, address},
    {"plugin_files", &Endpoints::plugin_files, address},
    {"plugin_source", &Endpoints::plugin_source, address},
    {"addons", &Endpoints::addons, address},
    {"addon_pictures", &Endpoints::addon_pictures, address},
};

// The release tag and its digest travel together: a new tag with the old digest
// could never match, and a new digest for the old tag would pin other bytes.
void take_tunnel_pin(const json& object, Endpoints& out, std::vector<std::string>& complaints) {
  const auto tag = object.find("tunnel_release");
  const auto sum = object.find("tunnel_sha256");
  if (tag == object.end() && sum == object.end()) return;
  if (tag == object.end() || sum == object.end()) {
    complaints.emplace_back("tunnel_release and tunnel_sha256 count only together");
    return;
  }
  if (!tag->is_string() || !tag_ok(tag->get_ref<const std::string&>())) {
    complaints.emplace_back("tunnel_release is not a release tag");
    return;
  }
  if (!sum->is_string() || !digest_ok(sum->get_ref<const std::string&>())) {
    complaints.emplace_back("tunnel_sha256 is not 64 hexadecimal characters");
    return;
  }
  // Reached only when both values have passed, so the pair is replaced as a whole or not at all.
  out.tunnel_release = tag->get<std::string>();
  out.tunnel_sha256 = lowered(sum->get_ref<const std::string&>());
}

// `lock` guards `table`; a null table means that the file has not been read yet.
struct Slot {
  std::mutex lock;
  std::shared_ptr<const Endpoints> table;
};
Slot& slot() {
  // The language builds a local static once, even when several threads make the first call
  // together.
  static Slot s;
  return s;
}

Endpoints read_file_or_builtin() {
  const auto path = file_path();
  if (!path) return kBuiltin;
  std::error_code ec;
  const auto type = std::filesystem::status(*path, ec).type();
  // A missing file gives the built-in table silently; other failures to read it are logged below.
  if (type == std::filesystem::file_type::not_found) return kBuiltin;
  std::ifstream in(*path, std::ios::binary);
  std::string text;
  if (type == std::filesystem::file_type::regular && in) {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The iterators read the stream's buffer directly and set no end-of-file flag, so a file read to
  // its end, even an empty one, does not make `!in` true.
  if (type != std::filesystem::file_type::regular || !in || in.bad()) {
    log::warn("ruvo_cfg::endpoints", "network: endpoints.json could not be read; the built-in addresses are used");
    return kBuiltin;
  }
  std::vector<std::string> complaints;
  Endpoints table = parse(text, complaints);
  for (const std::string& c : complaints) log::warn("ruvo_cfg::endpoints", fmt::format("network: endpoints.json: {}", c));
  return table;
}

}  // namespace

const Endpoints& builtin() { return kBuiltin; }

Endpoints parse(std::string_view json_text, std::vector<std::string>& complaints) {
  // Text that does not parse becomes a JSON null, which is refused below together with arrays and
  // plain values.
  const json object = json_read::parse(json_text).value_or(json());
  if (!object.is_object()) {
    complaints.emplace_back("not a JSON object; the built-in addresses are used");
    return kBuiltin;
  }
  // Starting from a full copy leaves each member the file does not name at its built-in value.
  Endpoints out = kBuiltin;
  for (const Member& m : kMembers) {
    const auto it = object.find(m.key);
    if (it == object.end()) continue;
    std::optional<std::string> value;
    // A value that is not a string leaves `value` empty and is refused like one that fails its
    // check.
    if (it->is_string()) value = m.check(it->get<std::string>());
    if (!value) {
      complaints.push_back(fmt::format("{} refused; the built-in value stays", m.key));
      continue;
    }
    out.*m.field = std::move(*value);
  }
  take_tunnel_pin(object, out, complaints);
  for (const auto& item : object.items()) {
    const std::string& key = item.key();
    const bool known = key == "tunnel_release" || key == "tunnel_sha256" ||
                       std::any_of(std::begin(kMembers), std::end(kMembers),
                                   [&](const Member& m) { return m.key == key; });
    // Dumping the key as JSON quotes it and escapes control characters, so it cannot break the log
    // line; the replace handler keeps broken UTF-8 from throwing.
    if (!known) complaints.push_back(fmt::format("unknown member {} ignored", json(key).dump(-1, ' ', false, json::error_handler_t::replace)));
  }
  return out;
}

std::optional<std::filesystem::path> file_path() {
  auto home = install_search::home();
  if (!home) return std::nullopt;
  return *home / ".kelvara" / "endpoints.json";
}

std::shared_ptr<const Endpoints> current() {
  Slot& s = slot();
  std::lock_guard hold(s.lock);
  // Reading under the lock makes threads that arrive together wait for one read and one set of
  // warnings. The mutex is not recursive, so nothing called during the read may ask for the
  // current table.
  if (!s.table) s.table = std::make_shared<const Endpoints>(read_file_or_builtin());
  return s.table;
}

std::string release_check_address() {
  // The flag gives the complete address, while the table holds a base that still needs its path.
  if (auto v = flags::RUVO_UPDATE_URL.var()) return std::string(*v);
  return current()->release_api + "/releases/latest";
}

std::string broken_list_address() {
  if (auto v = flags::RUVO_HEALTH_URL.var()) return std::string(*v);
  return current()->broken_list;
}

// The table is passed in so that a caller can take the address and the digest from the same one,
// even if the current table is reset in between.
std::string tunnel_download_address(const Endpoints& table, std::string_view asset) {
  return fmt::format("{}/cloudflare/cloudflared/releases/download/{}/{}", table.tunnel_host, table.tunnel_release,
                     asset);
}

bool code_address_ok(std::string_view a) {
  if (std::any_of(a.begin(), a.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative without the cast and would
        // count as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '\\';
      }))
    return false;
  const std::size_t sep = a.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = lowered(a.substr(0, sep));
  if (scheme != "https" && scheme != "http") return false;
  const std::string_view rest = a.substr(sep + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay on the host because `loopback_host` knows an IPv6 address by them:
    // "[::1]:8080" gives "[::1]" and "8080".
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (!port_ok(port)) return false;
    }
    const std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() || !all_of(inner, [](char c) { return hex_digit(c) || c == ':' || c == '.'; })) return false;
  } else {
    // An IPv6 address without brackets is refused here: "::1" is cut at its first colon, and the
    // port ":1" is not a number. A colon with nothing after it fails as an empty port.
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (!port_ok(port)) return false;
    }
    if (!domain_ok(host)) return false;
  }
  if (scheme == "https") return true;
  return loopback_host(host);
}

// Expects IPv6 in brackets and a host without its port. Names other than localhost are not looked
// up, so they answer false.
bool loopback_host(std::string_view host) {
  if (iequals(host, "localhost")) return true;
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string h(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
    in6_addr v6{};
    const std::string inner = h.substr(1, h.size() - 2);
    return ::inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

void reset_for_tests() {
  Slot& s = slot();
  std::lock_guard hold(s.lock);
  // Drops only the slot's own reference: tables already handed out live on, and the next request
  // reads the file again.
  s.table.reset();
}

}  // namespace ruvo_cfg::endpoints
