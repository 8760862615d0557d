// An environment variable set for one scope and put back afterwards.
#pragma once

#include <optional>
#include <string>

namespace tests::common {

// Sets the variable (or, given nullopt, removes it) and, on destruction, restores the value it had
// or removes it again. On Windows the C runtime holds no empty values: "" removes the variable.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Changes the value again; the destructor still restores the one from before the scope.
  void Set(const std::optional<std::string>& value);

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace tests::common
