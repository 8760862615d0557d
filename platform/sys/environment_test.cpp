#include "platform/sys/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform::sys {
namespace {

constexpr const char* kName = "SECRET_ENVIRONMENT_TEST";

// Sets the variable the way the system holds it: UTF-16 on Windows (where the C runtime cannot
// hold an empty value), bytes elsewhere.
void Set(const std::string& utf8, const std::wstring& utf16) {
#ifdef _WIN32
  (void)utf8;
  ASSERT_TRUE(::SetEnvironmentVariableW(L"SECRET_ENVIRONMENT_TEST", utf16.c_str()));
#else
  (void)utf16;
  ASSERT_EQ(::setenv(kName, utf8.c_str(), 1), 0);
#endif
}

void Unset() {
#ifdef _WIN32
  ::SetEnvironmentVariableW(L"SECRET_ENVIRONMENT_TEST", nullptr);
#else
  ::unsetenv(kName);
#endif
}

TEST(Environment, GivesUtf8ValuesAndTellsUnsetFromEmpty) {
  Unset();
  EXPECT_EQ(GetEnv(kName), std::nullopt);
  Set("", L"");
  EXPECT_EQ(GetEnv(kName), std::optional<std::string>(""));
  // Beyond the ANSI code page, and longer than a first guess at the size.
  Set("C:\\Users\\Jos\xc3\xa9\\\xe6\x9d\xb1\xe4\xba\xac\\" + std::string(100, 'x'),
      L"C:\\Users\\Jos\u00e9\\\u6771\u4eac\\" + std::wstring(100, L'x'));
  EXPECT_EQ(GetEnv(kName),
            "C:\\Users\\Jos\xc3\xa9\\\xe6\x9d\xb1\xe4\xba\xac\\" + std::string(100, 'x'));
  Unset();
}

}  // namespace
}  // namespace platform::sys
