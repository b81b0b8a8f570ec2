// data_location.cpp: the data file in the current directory first, then the one installed
// relative to the executable's own path, so no rebuild is needed for another prefix.
#include "app/data_location.h"

#include <filesystem>
#include <system_error>

// Where the build installs the data, seen from where it installs the tool
// ("../share/nestmate/nestmate.dat" by default).
#ifndef NESTMATE_DATA_FROM_BINDIR
#error "NESTMATE_DATA_FROM_BINDIR comes from the build's install layout"
#endif

namespace {

// Whether nothing at all stands at `path`: only then is it worth looking elsewhere. A link
// that leads nowhere, a directory or an unreadable file are there, and fail as they fail.
bool Absent(const char* path) {
  std::error_code unknown;  // any other failure to look: something is there
  return std::filesystem::symlink_status(path, unknown).type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::string InstalledDataPath() {
  // The kernel's own record of the running file: no guess from argv[0] or PATH, and through
  // any link the tool was started by, to where it really lies.
  std::error_code failed;
  std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || tool.empty()) return {};
  return (tool.parent_path() / NESTMATE_DATA_FROM_BINDIR).lexically_normal().string();
}

std::string DataFilePath() {
  if (!Absent(kDataFileName)) return kDataFileName;
  std::string installed = InstalledDataPath();
  if (installed.empty() || Absent(installed.c_str())) return kDataFileName;
  return installed;
}
