// data_location.cpp: the data file in the current directory first, then the one installed
// relative to the executable's own path, so no rebuild is needed for another prefix.
#include "app/data_location.h"

#include <filesystem>
#include <system_error>

#include "console/program_file.h"

// Where the build installs the data, seen from where it installs the tool
// ("../share/nestmate/nestmate.dat" by default).
#ifndef NESTMATE_DATA_FROM_BINDIR
#error "NESTMATE_DATA_FROM_BINDIR comes from the build's install layout"
#endif

namespace {

// A UTF-8 name as a path and back: the seam names files in UTF-8 on every platform, where the
// narrow forms of std::filesystem take the system's own code page.
std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
std::string NameOf(const std::filesystem::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// Whether nothing at all stands at `name`: only then is it worth looking elsewhere. A link
// that leads nowhere, a directory or an unreadable file are there, and fail as they fail.
bool Absent(const std::string& name) {
  std::error_code unknown;  // any other failure to look: something is there
  return std::filesystem::symlink_status(PathOf(name), unknown).type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::string InstalledDataPath() {
  std::string tool = ProgramFilePath();
  if (tool.empty()) return {};
  return NameOf((PathOf(tool).parent_path() / NESTMATE_DATA_FROM_BINDIR).lexically_normal());
}

std::string DataFilePath() {
  if (!Absent(kDataFileName)) return kDataFileName;
  std::string installed = InstalledDataPath();
  if (installed.empty() || Absent(installed)) return kDataFileName;
  return installed;
}

DataFileChoice DataFileToRead() {
  const std::string name = DataFilePath();
  std::error_code unknown;  // no current directory to be had: the name as it is
  std::filesystem::path full = std::filesystem::absolute(PathOf(name), unknown);
  if (unknown) full = PathOf(name);
  return {NameOf(full.lexically_normal()), !Absent(name)};
}
