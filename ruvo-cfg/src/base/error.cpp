/*
 * Builds error values and turns them into text. Adding context puts a copy of the current error
 * behind a new outer one, and text() walks that chain from the outermost message inwards.
 */
#include "ruvo_cfg/error.hpp"

#include <cerrno>
#include <system_error>

namespace ruvo_cfg {

Error Error::context(std::string msg) const {
  Error outer(std::move(msg), kind);
  // The kind and errno are repeated outside so callers can test them without walking the causes.
  outer.os_errno = os_errno;
  outer.cause = std::make_shared<const Error>(*this);
  return outer;
}

std::string Error::text() const {
  std::string out = message;
  for (const Error* c = cause.get(); c != nullptr; c = c->cause.get()) {
    // Skipped so that an empty message leaves no stray separator.
    if (c->message.empty()) continue;
    if (!out.empty()) out += ": ";
    out += c->message;
  }
  return out;
}

std::string err(const Error& e) { return e.text(); }

Error os_error(int errnum) {
  ErrorKind kind = ErrorKind::Os;
  switch (errnum) {
    case ENOENT: kind = ErrorKind::NotFound; break;
    case EINVAL: kind = ErrorKind::InvalidInput; break;
    default: break;
  }
  Error e(std::system_category().message(errnum), kind);
  e.os_errno = errnum;
  return e;
}

}  // namespace ruvo_cfg
