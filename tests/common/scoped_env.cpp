/*
 * The constructor copies the variable's old value into saved_ before Set can overwrite it, and the
 * destructor passes saved_ to the same Set, where nullopt means unset.
 */
#include "tests/common/scoped_env.h"

#include <cstdlib>
#include <utility>

namespace tests::common {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  Set(value);
}

ScopedEnv::~ScopedEnv() { Set(saved_); }

void ScopedEnv::Set(const std::optional<std::string>& value) {
#ifdef _WIN32
  _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
#endif
}

}  // namespace tests::common
