// executable.cpp: the running executable's own path on POSIX, from the kernel's record.
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace platform {

std::string ExecutablePath() {
  // The kernel's own record of the running file: no guess from argv[0] or PATH, and through
  // any link the tool was started by, to where it really lies.
  std::error_code failed;
  std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  return tool.string();
}

}  // namespace platform
