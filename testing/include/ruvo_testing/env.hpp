// Environment variables changed for the length of a scope.
#pragma once

#include <optional>
#include <string>

namespace ruvo_testing {

// Sets (or, with none, removes) a variable and restores its former state.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace ruvo_testing
