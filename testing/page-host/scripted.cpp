/*
 * Keeps a queue of prepared answers per command name and hands them out one call at a time. set()
 * has read_one turn each JSON entry into a Scripted and replaces the queue for that name; next()
 * takes from its front. One mutex guards the map, as calls can come from several connection
 * threads.
 */
#include "scripted.hpp"

#include <array>

namespace page_host {

namespace {

// Standard Base64 with optional padding; false on any other character.
bool base64_decode(const std::string& in, std::string& out) {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return t;
  }();
  out.clear();
  unsigned buffer = 0;
  int bits = 0;
  std::size_t end = in.size();
  while (end > 0 && in[end - 1] == '=') --end;
  // Each character adds 6 bits, and a byte leaves once 8 are there. "TWE=" gives 19, 22 and 4:
  // after two characters 12 bits yield 'M', after the third 'a', and the 2 bits left over are
  // dropped.
  for (std::size_t i = 0; i < end; ++i) {
    const int v = table[static_cast<unsigned char>(in[i])];
    if (v < 0) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return true;
}

std::optional<std::string> read_one(const nlohmann::json& a, Scripted& s) {
  if (!a.is_object()) return "each answer is an object";
  if (a.contains("delay_ms")) {
    if (!a["delay_ms"].is_number_unsigned()) return "delay_ms is a whole number of milliseconds";
    s.delay = std::chrono::milliseconds(a["delay_ms"].get<std::uint64_t>());
  }
  // The first matching key decides, so "value" wins over the others, even when it is null.
  if (a.contains("value")) {
    s.kind = Scripted::Kind::Value;
    s.value = a["value"];
  } else if (a.contains("error") && a["error"].is_string()) {
    s.kind = Scripted::Kind::Error;
    s.text = a["error"].get<std::string>();
  } else if (a.contains("bytes") && a["bytes"].is_string()) {
    s.kind = Scripted::Kind::Bytes;
    if (!base64_decode(a["bytes"].get<std::string>(), s.text)) return "bytes are Base64";
  } else if (a.value("real", false)) {
    s.kind = Scripted::Kind::Real;
  } else {
    return "an answer is {value}, {error: text}, {bytes: Base64} or {real: true}";
  }
  return std::nullopt;
}

}  // namespace

// Returns the problem as text, or nothing on success. The list is complete before the map is
// touched, so a bad entry leaves the former script in place.
std::optional<std::string> Scripts::set(const std::string& name, const nlohmann::json& answers) {
  std::vector<Scripted> list;
  if (!answers.is_null() && !answers.is_array()) return "answers are a list";
  if (answers.is_array()) {
    for (const auto& a : answers) {
      Scripted s;
      if (auto problem = read_one(a, s)) return problem;
      list.push_back(std::move(s));
    }
  }
  std::lock_guard lock(mutex_);
  // No empty list is ever stored; next() relies on that when it takes front().
  if (list.empty()) {
    scripts_.erase(name);
  } else {
    scripts_[name] = std::move(list);
  }
  return std::nullopt;
}

void Scripts::clear() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

std::optional<Scripted> Scripts::next(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(name);
  if (it == scripts_.end()) return std::nullopt;
  Scripted s = it->second.front();
  // The last answer stays and repeats: a script of A, B answers A, B, B and so on.
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return s;
}

}  // namespace page_host
