// Scripted answers of the page host: a test names a command (of the command
// API or of the shell) and the answers its next calls get, each a value, an
// error text, bytes or the real answer, after a delay of its own. The last
// answer of a script repeats, so a script of one answer holds for every call.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace page_host {

struct Scripted {
  enum class Kind { Value, Error, Bytes, Real };
  Kind kind = Kind::Real;
  nlohmann::json value;  // Value
  std::string text;      // Error: the message; Bytes: the raw bytes
  std::chrono::milliseconds delay{0};
};

class Scripts {
 public:
  // `answers` is a list of {value} | {error: text} | {bytes: Base64} | {real: true},
  // each with an optional `delay_ms`; an empty list (or null) forgets the command's
  // script. Answers an error text for a malformed script, which is then not kept.
  std::optional<std::string> set(const std::string& name, const nlohmann::json& answers);
  void clear();
  // The answer the next call of `name` gets, none when it has no script.
  std::optional<Scripted> next(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Scripted>> scripts_;
};

}  // namespace page_host
