// files_test.cpp: the data file on POSIX as the field reader meets it: the refusals only this
// machine makes, each in its class (a missing folder, which POSIX's open tells only as a
// missing file; no read permission, seen by a user that is not root; no free descriptor).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/field_reader.h"
#include "screen_fixture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBadNumber = static_cast<int>(ErrorCode::BadFileNameOrNumber);

// A folder of the test's own for the files under test; every file closed at the end.
class PosixFilesTest : public ScreenTest {
 protected:
  void TearDown() override {
    CloseAllFiles();
    ScreenTest::TearDown();
  }
  harness::TempFolder folder_{"posix-files"};
  const fs::path dir_ = folder_.path;
};

// ENOENT does not tell a missing folder from a missing file.
TEST_F(PosixFilesTest, AMissingFolderIsFileNotFound) {
  const std::string name = (dir_ / "nowhere" / "nestmate.dat").string();
  EXPECT_EQ(EndCodeOf([&] { OpenForReading(name, 1); }), static_cast<int>(ErrorCode::FileNotFound));
  // A failed open leaves the number free.
  EXPECT_EQ(EndCodeOf([] { ReadNumberField(1); }), kBadNumber);
}

// Run in a child that gives up root first, since root may read any file.
TEST_F(PosixFilesTest, NoReadPermissionIsPathFileAccessError) {
  const std::string path = (dir_ / "locked").string();
  harness::WriteFile(path, "1");
  fs::permissions(path, fs::perms::none);
  fs::permissions(dir_, fs::perms::all);
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
    _exit(EndCodeOf([&] { OpenForReading(path, 1); }));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ErrorCode::PathFileAccessError));
}

TEST_F(PosixFilesTest, NoFreeHandleIsTooManyFiles) {
  const std::string path = (dir_ / "fields.dat").string();
  harness::WriteFile(path, "1");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int next = open("/dev/null", O_RDONLY);  // the lowest free descriptor: a limit of it leaves none
  ASSERT_GE(next, 0);
  close(next);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  int code = EndCodeOf([&] { OpenForReading(path, 1); });
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, static_cast<int>(ErrorCode::TooManyFiles));
}

}  // namespace
