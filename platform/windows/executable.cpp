// executable.cpp: the running executable's own path on Windows, as the loader has it.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/names.h"

namespace platform {

std::string ExecutablePath() {
  // The loader's record of the module: no guess from the command line. A path longer than
  // the buffer comes back cut, so the buffer grows until it holds the whole path.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8Of(path);
    }
    if (path.size() >= 32768) return {};  // longer than any path the system takes
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
