// environment.h: the process's environment variables set and unset for a test, the same way on
// every machine, so that the seam reads them and the programs a test starts inherit them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/names.h"
#endif

namespace harness {

// Sets `name` to `value` (UTF-8), or removes it for nullopt. On Windows both the system's
// environment (which the seam and child programs read) and the C library's copy change; the
// system's last, since the library may pass its own change on to it.
inline void SetVariable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wide_name = platform::WideOf(name);
  const std::wstring wide_value = value ? platform::WideOf(*value) : L"";
  _wputenv_s(wide_name.c_str(), wide_value.c_str());  // the C library's copy (empty removes it)
  SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
#else
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
#endif
}

inline void UnsetVariable(const char* name) { SetVariable(name, std::nullopt); }

// A variable set for the life of one object, and removed again after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) { SetVariable(name, value); }
  ~ScopedVariable() { UnsetVariable(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

}  // namespace harness
