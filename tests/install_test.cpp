// install_test.cpp: the installed tool: `cmake --install` into a temporary DESTDIR, then the
// installed binary run on the installed data, and the manual page in its place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

TEST(Install, InstalledToolRunsOnItsInstalledData) {
  fs::path stage = fs::temp_directory_path() / ("nestmate-install-" + std::to_string(getpid()));
  fs::remove_all(stage);
  int status = -1;
  std::string log = RunCommand("DESTDIR='" + stage.string() + "' cmake --install '" NESTMATE_BINARY_DIR
                        "' --prefix /opt/nm 2>&1",
                        status);
  ASSERT_EQ(status, 0) << log;
  fs::path root = stage / "opt/nm";
  ASSERT_TRUE(fs::exists(root / "bin/nestmate")) << log;
  EXPECT_TRUE(fs::exists(root / "share/man/man1/nestmate.1.gz"));
  ASSERT_TRUE(fs::exists(root / "share/nestmate/nestmate.dat"));
  EXPECT_EQ(fs::file_size(root / "share/nestmate/nestmate.dat"),
            fs::file_size(NESTMATE_SOURCE_DIR "/data/nestmate.dat"));
  // Run where the data is, with no terminal: the answers from a pipe, the screen to stdout.
  std::string out = RunCommand("cd '" + (root / "share/nestmate").string() + "' && printf '30\\r\\n252\\r\\n' | setsid '" +
                            (root / "bin/nestmate").string() + "' 2>&1",
                        status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("CRITTER BREEDING COMPATABILITY INDEX"), std::string::npos) << out;
  EXPECT_NE(out.find("Your Nevernest  can't be bred.\r\n"), std::string::npos) << out;
  fs::remove_all(stage);
}

}  // namespace
