// The project's error value: one message, a kind and an optional cause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tl/expected.hpp>

namespace ruvo_cfg {

// Kinds of failure that callers may want to tell apart. File errors carry the
// kind their operating-system or format reason implies; everything else is Other.
enum class ErrorKind : std::uint8_t {
  Other,
  NotFound,
  InvalidInput,
  InvalidData,
  Unsupported,
  Os,         // any other operating-system error; `os_errno` holds its number
  Cancelled,  // the work stopped because it was asked to
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
  int os_errno = 0;
  std::shared_ptr<const Error> cause;

  Error() = default;
  explicit Error(std::string msg, ErrorKind k = ErrorKind::Other) : message(std::move(msg)), kind(k) {}

  // A new error whose cause is this one: "context: this".
  [[nodiscard]] Error context(std::string msg) const;
  // The whole chain, each message joined to the next by ": ".
  [[nodiscard]] std::string text() const;
};

// The chain of causes as one line.
[[nodiscard]] std::string err(const Error& e);

// An error from an errno value (the operating system's text, its kind derived).
[[nodiscard]] Error os_error(int errnum);

template <class T>
using Result = tl::expected<T, Error>;

[[nodiscard]] inline tl::unexpected<Error> fail(Error e) { return tl::unexpected<Error>(std::move(e)); }
[[nodiscard]] inline tl::unexpected<Error> fail(std::string msg, ErrorKind kind = ErrorKind::Other) {
  return tl::unexpected<Error>(Error(std::move(msg), kind));
}

}  // namespace ruvo_cfg
