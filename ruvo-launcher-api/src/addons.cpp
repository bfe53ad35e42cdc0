/*
 * Fetches the list of add-ons, keeps the entries that pass strict checks and answers them as JSON,
 * with each icon embedded as a data address. The list text is parsed into nodes that keep the
 * order and repeats of members, then every entry is read by shape and next checked by content
 * before anything is downloaded for it. Icons are fetched by several threads at once, so the fetch
 * function passed in must stand concurrent calls. A faulty list fails the whole command, a faulty
 * entry is dropped without a message, and a faulty icon only leaves that entry without a picture.
 */
#include "ruvo_launcher_api/addons.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/plugin_catalog.hpp"
#include "ruvo_launcher_lib/base/strict_json.hpp"

namespace ruvo_launcher_api::addons {

namespace {

using nlohmann::json;
using ruvo_launcher_lib::strict_json::JsonNode;

bool addon_text(const JsonNode& n) { return n.kind == JsonNode::Kind::Scalar && n.scalar.is_string(); }
bool addon_unsigned(const JsonNode& n) { return n.kind == JsonNode::Kind::Scalar && n.scalar.is_number_unsigned(); }

// The set holds views into the object's own key strings, so it must not outlive the node. The
// search stops at the first repeat, where insert reports false.
bool keys_unique(const JsonNode& object) {
  std::set<std::string_view> seen;
  return std::all_of(object.keys.begin(), object.keys.end(), [&](const std::string& k) { return seen.insert(k).second; });
}

// Exactly the known keys, each once, each of its type; none otherwise.
std::optional<Icon> read_icon(const JsonNode& n) {
  // Keys and items are parallel: the member keys[i] has the value items[i].
  if (n.kind != JsonNode::Kind::Object || !keys_unique(n)) return std::nullopt;
  Icon icon;
  int found = 0;
  for (std::size_t i = 0; i < n.keys.size(); ++i) {
    const std::string& key = n.keys[i];
    const JsonNode& v = n.items[i];
    if (key == "file" && addon_text(v)) {
      icon.file = v.scalar.get<std::string>();
    } else if (key == "size" && addon_unsigned(v)) {
      icon.size = v.scalar.get<std::uint64_t>();
    } else if (key == "sha256" && addon_text(v)) {
      icon.sha256 = v.scalar.get<std::string>();
    } else {
      return std::nullopt;
    }
    ++found;
  }
  // Keys are unique and unknown ones have already failed, so a count of three means that file,
  // size and sha256 are all there.
  if (found != 3) return std::nullopt;
  return icon;
}

// Reads the shape only: five required texts, and the optional translations, icon and tags.
// Lengths, alphabets and limits are left to problem(), which has to run before the result is used.
// An unknown key refuses the entry.
std::optional<Addon> read_addon(const JsonNode& n) {
  if (n.kind != JsonNode::Kind::Object || !keys_unique(n)) return std::nullopt;
  Addon a;
  int required = 0;
  for (std::size_t i = 0; i < n.keys.size(); ++i) {
    const std::string& key = n.keys[i];
    const JsonNode& v = n.items[i];
    // Picks the target field for the five required texts; a null pointer sends the key on to the
    // optional members below.
    std::string* text = key == "id"            ? &a.id
                        : key == "name"        ? &a.name
                        : key == "author"      ? &a.author
                        : key == "description" ? &a.description
                        : key == "homepage"    ? &a.homepage
                                               : nullptr;
    if (text != nullptr) {
      if (!addon_text(v)) return std::nullopt;
      *text = v.scalar.get<std::string>();
      ++required;
    } else if (key == "translations") {
      if (v.kind != JsonNode::Kind::Object || !keys_unique(v)) return std::nullopt;
      for (std::size_t t = 0; t < v.keys.size(); ++t) {
        if (!addon_text(v.items[t])) return std::nullopt;
        a.translations[v.keys[t]] = v.items[t].scalar.get<std::string>();
      }
    } else if (key == "icon") {
      // A null icon counts as no icon, while an icon object with any fault refuses the whole
      // entry.
      if (v.kind == JsonNode::Kind::Scalar && v.scalar.is_null()) continue;
      a.icon = read_icon(v);
      if (!a.icon) return std::nullopt;
    } else if (key == "tags") {
      if (v.kind != JsonNode::Kind::Array) return std::nullopt;
      for (const JsonNode& tag : v.items) {
        if (!addon_text(tag)) return std::nullopt;
        a.tags.push_back(tag.scalar.get<std::string>());
      }
    } else {
      return std::nullopt;
    }
  }
  // Each required key can add one at most because repeats were refused above, so five means none
  // is missing.
  if (required != 5) return std::nullopt;
  return a;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9 and
// counts as 1, so limits do not punish non-Latin text.
std::size_t addon_characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text of nothing but white space is refused, yet the limit applies to the untrimmed text, so
// surrounding spaces use up part of it.
bool sized_text(std::string_view text, std::size_t most) {
  return !ruvo_cfg::trim(text).empty() && addon_characters(text) <= most;
}

// The length is in bytes, which equals characters here because the alphabet is ASCII. It has no
// slash, dot or percent sign, so an id can stand as one path segment of a picture's address
// without escaping.
bool code_of(std::string_view text, std::size_t most) {
  return !text.empty() && text.size() <= most && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Capitals are refused because the digest is later compared as text with the lowercase hex of
// digest_of, where "AB" would not equal "ab".
bool lower_hex_digest(std::string_view s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool ends_in(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// White space, control characters (C0, DEL, C1) and the ten characters an
// address must not hold unescaped.
bool address_chars_ok(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f || std::string_view("\"'<>\\^`{|}").find(text[i]) != std::string_view::npos) return false;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return false;
    }
    if (ruvo_cfg::white_space_at(text, i) > 0) return false;
  }
  return true;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A host whose last label is a number (decimal, or hexadecimal after "0x") is
// an IPv4 address to a web browser, whatever the labels before it.
bool numeric_host(std::string_view host) {
  // A bracketed host is an IPv6 address.
  if (host.starts_with('[')) return true;
  // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole host is taken as its
  // last label.
  const std::string_view last = host.substr(host.rfind('.') + 1);
  if (last.empty()) return false;
  const auto all = [](std::string_view s, auto pred) { return std::all_of(s.begin(), s.end(), pred); };
  if (all(last, [](char c) { return c >= '0' && c <= '9'; })) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    // Nothing after "0x" also counts as a number, since all_of holds for an empty range: "a.0x" is
    // numeric, and so is "a.0x1f", but "a.0xyz" is not.
    return all(last.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  }
  return false;
}

// None means that the address lacks the part or that reading it failed. The string curl hands out
// belongs to the caller, so it is copied and then released with curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

std::string base64_text(std::string_view bytes) {
  // The length sodium reports includes the closing NUL, so the buffer is never empty and the
  // resize below cannot underflow, even for no bytes at all.
  const std::size_t room = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(room, '\0');
  sodium_bin2base64(out.data(), room, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(room - 1);  // without the closing NUL
  return out;
}

std::string digest_of(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // 32 digest bytes become 64 hex digits; sodium also writes a NUL, which needs the extra place
  // and is popped afterwards.
  std::string hex(2 * sizeof digest + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
  hex.pop_back();
  return hex;
}

// The icon is always present, as null when there is no picture, whereas translations are left out
// when empty.
json addon_json(const Addon& a, const std::optional<std::string>& icon) {
  json out{{"author", a.author},   {"description", a.description}, {"homepage", a.homepage},
           {"icon", icon ? json(*icon) : json(nullptr)}, {"id", a.id}, {"name", a.name}, {"tags", a.tags}};
  if (!a.translations.empty()) out["translations"] = a.translations;
  return out;
}

// Pictures by a pool of at most kPictureWorkers, the caller's thread one of
// them; a worker that cannot start leaves its share to the others.
std::vector<std::optional<std::string>> pictures(const std::vector<Addon>& accepted, std::string_view base,
                                                 const Fetch& fetch) {
  // One slot for each accepted add-on, in the same order. The vector is never resized while
  // threads run, and each index is handed out once, so the slots need no lock.
  std::vector<std::optional<std::string>> out(accepted.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < accepted.size(); i = next++) {
      if (!accepted[i].icon) continue;
      try {
        out[i] = picture(accepted[i].id, *accepted[i].icon, base, fetch);
      } catch (...) {
        out[i].reset();
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(kPictureWorkers, accepted.size());
  // Starts at 1 because the caller's thread is the first worker: for a pool of 4 and 10 add-ons, 3
  // helpers start. With one add-on or none, no helper starts.
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (...) {
      break;
    }
  }
  work();
  // The helpers use this function's locals by reference, so all must have ended before it returns.
  for (std::thread& t : helpers) t.join();
  return out;
}

}  // namespace

// Gives the first broken rule as text, or none when the entry passes. picture() builds an address
// from the id and the icon's file name, so it relies on this check having passed.
std::optional<std::string> problem(const Addon& a) {
  if (!code_of(a.id, 40) || addon_characters(a.id) != a.id.size()) {
    return "the id is not lowercase letters, digits and - (at most 40)";
  }
  if (!sized_text(a.name, 40) || !sized_text(a.author, 40)) return "the name and the author are 1 to 40 characters";
  if (!sized_text(a.description, 200)) return "a description is 1 to 200 characters";
  for (const auto& [code, text] : a.translations) {
    if (!sized_text(text, 200)) return "a description is 1 to 200 characters";
  }
  for (const auto& [code, text] : a.translations) {
    if (!code_of(code, 8)) return "a translation's language is not a code of app.yml";
  }
  if (!homepage_ok(a.homepage)) return "the homepage is not a plain https address of a named website";
  // Only two file names are possible, which keeps the name from adding path segments to the
  // picture's address. The stated size is bounded by the same limit that the download gets.
  if (a.icon && (!lower_hex_digest(a.icon->sha256) || (a.icon->file != "icon.svg" && a.icon->file != "icon.png") ||
                 a.icon->size > kPictureBytes)) {
    return "the icon is not an icon.svg or icon.png of at most 10 KB";
  }
  if (a.tags.size() > 5 || !std::all_of(a.tags.begin(), a.tags.end(), [](const std::string& t) { return code_of(t, 20); })) {
    return "at most 5 tags, each lowercase and at most 20 characters";
  }
  return std::nullopt;
}

// The text is checked before parsing, then the parsed parts are checked one by one. Since control
// characters, NUL among them, are refused first, the C string given to curl holds the whole text.
bool homepage_ok(std::string_view text) {
  if (text.size() < 8 || text.size() > 200 || !text.starts_with("https://") || !address_chars_ok(text)) return false;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return false;
  if (lower_ascii(url_part(url.get(), CURLUPART_SCHEME).value_or("")) != "https") return false;
  if (!url_part(url.get(), CURLUPART_USER).value_or("").empty()) return false;
  if (url_part(url.get(), CURLUPART_PASSWORD)) return false;
  // The default port dropped, as a web browser reads the address: ":443" passes.
  if (url_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) return false;
  const std::string host = lower_ascii(url_part(url.get(), CURLUPART_HOST).value_or(""));
  // A name needs an inner dot: "intranet" and "example.org." are both refused. The trailing dot is
  // tested before numeric_host, which finds an empty last label there and would answer false for
  // "1.2.3.4.".
  if (host.find('.') == std::string::npos || host.ends_with('.') || numeric_host(host)) return false;
  return host != "localhost" && !host.ends_with(".localhost");
}

std::optional<std::string> picture(std::string_view id, const Icon& icon, std::string_view picture_base,
                                   const Fetch& fetch) {
  auto bytes = fetch(fmt::format("{}/{}/{}", picture_base, id, icon.file), kPictureBytes);
  // Both size and digest must match the list, so a picture changed without a new list entry is not
  // shown.
  if (!bytes || bytes->size() != icon.size || digest_of(*bytes) != icon.sha256) return std::nullopt;
  std::string_view type = "image/svg+xml";
  if (!ends_in(icon.file, ".svg")) {
    // The length is given outright so that the view covers exactly the eight signature bytes. A
    // file named icon.png with other content yields no picture, even when its digest matches.
    constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    if (!std::string_view(*bytes).starts_with(kPng)) return std::nullopt;
    type = "image/png";
  }
  return fmt::format("data:{};base64,{}", type, base64_text(*bytes));
}

// Takes its addresses and its fetch function as arguments, so it needs no endpoint table or
// network of its own. The answer keeps the order of the list.
Answer<json> list_from(std::string_view list_address, std::string_view picture_base, const Fetch& fetch) {
  auto body = fetch(std::string(list_address), kListBytes);
  if (!body) return tl::unexpected(err(body.error()));
  const std::string text = lossy_utf8(*body);
  const auto unreadable = [](std::string_view why) {
    return tl::unexpected(fmt::format("the add-on list does not read: {}", why));
  };
  const auto root = ruvo_launcher_lib::strict_json::parse_keeping_members(text);
  if (!root) return unreadable(ruvo_launcher_lib::strict_json::refusal(text));
  if (root->kind != JsonNode::Kind::Object) return unreadable("expected an object");
  const JsonNode* version = nullptr;
  const JsonNode* items = nullptr;
  for (std::size_t i = 0; i < root->keys.size(); ++i) {
    // Unknown members beside the two are skipped, unlike those inside an entry. A slot already
    // filled means the member is repeated, which fails the list instead of letting the last one
    // win.
    const JsonNode** slot = root->keys[i] == "version" ? &version : root->keys[i] == "addons" ? &items : nullptr;
    if (slot == nullptr) continue;
    if (*slot != nullptr) return unreadable(fmt::format("duplicate field `{}`", root->keys[i]));
    *slot = &root->items[i];
  }
  if (version == nullptr) return unreadable("missing field `version`");
  if (items == nullptr) return unreadable("missing field `addons`");
  // The value must fit 32 bits: 4294967296 is reported as a wrong type, while 2 passes here and
  // gets the message about a newer list below. Versions 0 and 1 are read alike.
  if (!addon_unsigned(*version) || version->scalar.get<std::uint64_t>() > 0xFFFFFFFFu) {
    return unreadable("invalid type for `version`: expected u32");
  }
  if (items->kind != JsonNode::Kind::Array) return unreadable("invalid type for `addons`: expected a sequence");
  if (version->scalar.get<std::uint64_t>() > 1) {
    return tl::unexpected(std::string("the add-on list is newer than this launcher: update Kelvara to see it"));
  }
  std::vector<Addon> accepted;
  std::set<std::string, std::less<>> seen;
  for (const JsonNode& item : items->items) {
    auto addon = read_addon(item);
    // The id is recorded last, after both checks pass, so a refused entry does not block a later
    // good one with the same id. Among good entries the first wins.
    if (!addon || problem(*addon) || !seen.insert(addon->id).second) continue;
    accepted.push_back(std::move(*addon));
  }
  const auto icons = pictures(accepted, picture_base, fetch);
  json out = json::array();
  // Both vectors share their indices, so icons[i] belongs to accepted[i].
  for (std::size_t i = 0; i < accepted.size(); ++i) out.push_back(addon_json(accepted[i], icons[i]));
  return out;
}

// Binds the list to the current endpoint table and to the plugin catalogue's fetch, which passes
// the byte limit on for the list and for each picture.
Answer<json> list() {
  const auto table = ruvo_cfg::endpoints::current();
  return list_from(table->addons, table->addon_pictures, [](const std::string& address, std::uint64_t limit) {
    return plugin_catalog::fetch(address, limit);
  });
}

}  // namespace ruvo_launcher_api::addons
