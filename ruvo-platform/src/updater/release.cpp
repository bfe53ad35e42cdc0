// Version texts and their order, and one release description of the code host
// read into a `Release`.
#include <charconv>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/check.hpp"

namespace ruvo_platform::updater {

namespace {

// Reads version texts as lists of numbers, and turns a release description in JSON into a Release
// the install can use. parse_release decides whether the release is wanted at all, comparing its
// tag with the running version, and then hands it to release_of, which picks the archive and its
// digest. Both answer in three ways: an error when a needed text is missing, an empty optional
// when there is nothing to offer, or the release.
bool ws_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view strip_v(std::string_view s) {
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  return s;
}

std::optional<std::uint64_t> field_number(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() < '0' || field.front() > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
  // The whole field must be digits: "3rc" is refused, and so is a number too large for 64 bits.
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return n;
}

// The pointer leads into the caller's JSON and is valid only while that object lives unchanged.
// Null stands for a missing key as well as for a value that is no object, so callers need not
// check the type first.
const nlohmann::json* desc_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool desc_flag(const nlohmann::json& object, const char* key) {
  const auto* v = desc_member(object, key);
  // A missing flag or one of another type counts as false.
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

std::optional<std::string> desc_text(const nlohmann::json& object, const char* key) {
  const auto* v = desc_member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool digest_ok(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view version) {
  while (!version.empty() && ws_char(version.front())) version.remove_prefix(1);
  while (!version.empty() && ws_char(version.back())) version.remove_suffix(1);
  version = strip_v(version);
  std::vector<std::uint64_t> parts;
  for (;;) {
    const auto cut = version.find_first_of(".-+");
    const auto n = field_number(version.substr(0, cut));
    // The first field that is no number ends the list: "v1.2.0-rc1" gives 1, 2, 0, and "nightly"
    // gives no parts at all.
    if (!n) break;
    parts.push_back(*n);
    if (cut == std::string_view::npos) break;
    version.remove_prefix(cut + 1);
  }
  return parts;
}

std::strong_ordering compare(std::string_view a, std::string_view b) {
  const auto pa = version_parts(a);
  const auto pb = version_parts(b);
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // The shorter list is filled up with zeros, so 1.2 equals 1.2.0. Parts compare as numbers,
    // which puts 1.10 above 1.9.
    const std::uint64_t x = i < pa.size() ? pa[i] : 0;
    const std::uint64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

bool newer(std::string_view a, std::string_view b) {
  // A text without a leading number is never newer, so such a tag is not offered.
  return !version_parts(a).empty() && compare(a, b) == std::strong_ordering::greater;
}

std::string asset_name(std::string_view version) { return fmt::format("Kelvara-{}-{}", version, "linux-x64.zip"); }

ruvo_cfg::Result<std::optional<Release>> release_of(const nlohmann::json& description) {
  const auto tag_name = desc_text(description, "tag_name");
  if (!tag_name) return ruvo_cfg::fail("the release has no tag");
  Release r;
  // Versions are kept without the leading v. The archive's name is built from this form, so tag
  // v1.4.0 looks for Kelvara-1.4.0-linux-x64.zip.
  r.version = std::string(strip_v(*tag_name));
  r.asset_name = asset_name(r.version);
  const auto* assets = desc_member(description, "assets");
  if (assets == nullptr || !assets->is_array()) return std::optional<Release>();
  const nlohmann::json* asset = nullptr;
  for (const auto& a : *assets) {
    // The name must match exactly; an entry without a name compares unequal and is passed by.
    if (desc_text(a, "name") == r.asset_name) {
      asset = &a;
      break;
    }
  }
  // A release that has no archive for this platform is nothing to offer, not an error.
  if (asset == nullptr) return std::optional<Release>();
  auto url = desc_text(*asset, "browser_download_url");
  if (!url) return ruvo_cfg::fail("the release file has no address");
  r.asset_url = std::move(*url);
  if (const auto* size = desc_member(*asset, "size"); size != nullptr && size->is_number_unsigned()) {
    r.size = size->get<std::uint64_t>();
  }
  // A digest of another kind leaves sha256 unset, and the check below then withholds the release.
  if (auto digest = desc_text(*asset, "digest"); digest && digest->size() >= 7 && digest->starts_with("sha256:")) {
    std::string hex = digest->substr(7);
    for (char& c : hex) {
      // Stored in lower case, so the same digest has one spelling whichever way the host writes
      // it.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    r.sha256 = std::move(hex);
  }
  // An archive without its digest or its size would be refused by the install: never offer it.
  if (!r.sha256 || !digest_ok(*r.sha256) || r.size == 0) return std::optional<Release>();
  // The fallback address uses the tag as the host wrote it, with its v, because that is the tag's
  // real name there.
  r.page = desc_text(description, "html_url")
               .value_or(fmt::format("{}/releases/tag/{}", ruvo_cfg::endpoints::current()->project_page, *tag_name));
  r.notes = desc_text(description, "body").value_or("");
  return std::optional<Release>(std::move(r));
}

ruvo_cfg::Result<std::optional<Release>> parse_release(const nlohmann::json& description, bool prereleases) {
  const auto tag_name = desc_text(description, "tag_name");
  if (!tag_name) return ruvo_cfg::fail("the release has no tag");
  const std::string tag(strip_v(*tag_name));
  const std::string running = services::version();
  // Checked before any comparison, so a test build is not replaced by a release, however high its
  // number.
  if (running.find("-pr") != std::string::npos) {
    ruvo_cfg::log::info("update", fmt::format("update check: {} is a pull request's test build, {} is not offered",
                                              running, tag));
    return std::optional<Release>();
  }
  if (desc_flag(description, "draft")) return std::optional<Release>();
  if (!prereleases && desc_flag(description, "prerelease")) return std::optional<Release>();
  if (!newer(tag, running)) return std::optional<Release>();
  // The key is the tag without its v, the same form release_of stores as the version and the
  // install task passes to mark_bad. If the two differed, a version that failed its self-test
  // would be offered again.
  if (recovery::is_bad(tag)) {
    ruvo_cfg::log::info("update", fmt::format("update check: {} failed on this computer before and is not offered again", tag));
    return std::optional<Release>();
  }
  return release_of(description);
}

}  // namespace ruvo_platform::updater
