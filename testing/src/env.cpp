/*
 * Gives an environment variable a value, or removes it, for the life of an object and then
 * restores what was there before.
 */
#include "ruvo_testing/env.hpp"

#include <cstdlib>

namespace ruvo_testing {

namespace {
void put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied now, because put() below may invalidate the pointer from getenv. A variable that was
  // absent leaves before_ empty, so the destructor unsets it.
  if (const char* v = std::getenv(name_.c_str())) before_ = v;
  put(name_, value);
}

ScopedEnv::~ScopedEnv() { put(name_, before_); }

}  // namespace ruvo_testing
