// temp_folder.h: a fresh folder of a test's own under the system's temporary folder, removed
// with all it holds, and whole files written and read in it; the same on every machine.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace harness {

namespace fs = std::filesystem;

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Writes `bytes` as the whole content of `path`.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// `path` as the seam and the tool take names: UTF-8 on every machine.
inline std::string Utf8Name(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// A UTF-8 name as a path.
inline fs::path PathOf(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

// A folder made for one test under the temporary folder, by a name no other test (of this
// or another process) has; it goes, with everything in it, when the test is done.
struct TempFolder {
  fs::path path;

  explicit TempFolder(const std::string& tag = "test") {
    static std::mt19937_64 names{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (int tries = 0; tries < 100 && path.empty(); ++tries) {
      std::ostringstream name;
      name << "nestmate-" << tag << "-" << std::hex << names();
      std::error_code failed;
      if (fs::create_directory(base / name.str(), failed)) path = base / name.str();
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    // A test may have left a folder it cannot be emptied by, or (on Windows) a read-only file:
    // both made the owner's again first, but never what a link leads to.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(path, ignored); entry != fs::recursive_directory_iterator();
         entry.increment(ignored)) {
      if (!entry->is_symlink(ignored)) fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  fs::path operator/(const fs::path& name) const { return path / name; }
};

}  // namespace harness
