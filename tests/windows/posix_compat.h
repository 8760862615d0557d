// The few POSIX calls that the unit tests use for their fixtures, mapped onto the Microsoft C
// runtime. Force-included into the Windows test programs only; the plugin itself never uses it.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

// The C runtime keeps no empty variables: setting "" removes the variable.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
inline char* mkdtemp(char* pattern) {
  if (_mktemp_s(pattern, strlen(pattern) + 1) != 0) return nullptr;
  return _mkdir(pattern) == 0 ? pattern : nullptr;
}
#endif
