// files_test.cpp: the data file on Windows, on real files, folders and named pipes:
// the whole content read to its end, and each refusal in its class.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/data_location.h"
#include "platform/platform.h"
#include "temp_folder.h"

namespace {

// This program started again as `--installed-data OUT` writes the installed data path it
// finds for itself to OUT and ends, before the tests are even listed.
const bool kHelperChecked = [] {
  if (__argc == 3 && std::string(__argv[1]) == "--installed-data") {
    harness::WriteFile(__argv[2], InstalledDataPath());
    std::exit(0);
  }
  return false;
}();

using harness::Utf8Name;
using harness::TempFolder;

struct Opened {
  platform::FileStatus status = platform::FileStatus::Other;
  std::string bytes;  // everything read, to the end of the data
};

// Opens `name` as the data file and, when that works, reads it to its end in small blocks.
Opened OpenAndReadAll(const std::string& name) {
  Opened opened;
  platform::FileHandle handle = platform::kNoFile;
  uint8_t first[16];
  size_t got = 0;
  opened.status = platform::OpenDataFile(name, handle, first, sizeof first, got);
  if (opened.status != platform::FileStatus::Ok) return opened;
  opened.bytes.assign(reinterpret_cast<char*>(first), got);
  uint8_t block[7];  // smaller than the content: the reads must follow one another
  for (;;) {
    opened.status = platform::ReadDataFile(handle, block, sizeof block, got);
    if (opened.status != platform::FileStatus::Ok || got == 0) break;
    opened.bytes.append(reinterpret_cast<char*>(block), got);
  }
  platform::CloseDataFile(handle);
  return opened;
}

TEST(DataFile, ReadsAWholeFileToItsEndUnderAUtf8Name) {
  TempFolder folder;
  const std::string content = "1,2\r\n3 4\r\n\"Name\"\r\n\x1a";
  harness::WriteFile(folder / L"donn\u00e9es.dat", content);
  Opened opened = OpenAndReadAll(Utf8Name(folder / L"donn\u00e9es.dat"));
  EXPECT_EQ(opened.status, platform::FileStatus::Ok);
  EXPECT_EQ(opened.bytes, content);
}

TEST(DataFile, TheNullDeviceIsAnEmptyFile) {
  Opened opened = OpenAndReadAll("NUL");
  EXPECT_EQ(opened.status, platform::FileStatus::Ok);
  EXPECT_EQ(opened.bytes, "");
}

// Each way a name can fail to open, in its class.
struct RefusalCase {
  const char* name;
  std::wstring relative;  // inside the test's folder
  platform::FileStatus status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DataFileRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DataFileRefusal, IsClassed) {
  TempFolder folder;
  std::filesystem::create_directories(folder / L"folder");
  harness::WriteFile(folder / L"file", "x");
  EXPECT_EQ(OpenAndReadAll(Utf8Name(folder / GetParam().relative)).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileRefusal,
    ::testing::Values(RefusalCase{"MissingFile", L"nestmate.dat", platform::FileStatus::NotFound},
                      RefusalCase{"MissingFolder", L"gone\\nestmate.dat", platform::FileStatus::PathNotFound},
                      RefusalCase{"AFileAsAFolder", L"file\\nestmate.dat", platform::FileStatus::PathNotFound},
                      RefusalCase{"AFolder", L"folder", platform::FileStatus::AccessDenied},
                      RefusalCase{"ANameNoFileCanHave", L"a<b", platform::FileStatus::NotFound}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Another program holds the file without letting others read it.
TEST(DataFile, AFileHeldByAnotherProgramIsLocked) {
  TempFolder folder;
  harness::WriteFile(folder / L"held.dat", "1,2");
  HANDLE held = CreateFileW((folder / L"held.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenAndReadAll(Utf8Name(folder / L"held.dat")).status, platform::FileStatus::Locked);
  CloseHandle(held);
}

// A named pipe and its writer: a server end that writes `content` once a reader connects.
struct PipeWriter {
  std::wstring name = L"\\\\.\\pipe\\nestmate-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                   nullptr);
  ~PipeWriter() {
    if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
  }
};

TEST(DataFile, APipeIsReadUntilItsWriterCloses) {
  PipeWriter pipe;
  ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
  const std::string content = "3.5,7\r\n\"Kind\"\r\n";
  std::thread writer([&] {
    ConnectNamedPipe(pipe.server, nullptr);
    DWORD written = 0;
    WriteFile(pipe.server, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    FlushFileBuffers(pipe.server);
    DisconnectNamedPipe(pipe.server);
  });
  Opened opened = OpenAndReadAll(Utf8Name(pipe.name));
  writer.join();
  EXPECT_EQ(opened.status, platform::FileStatus::Ok);
  EXPECT_EQ(opened.bytes, content);
}

// The pipe's only instance is taken by another reader, and its writer offers no other: after
// the few seconds of the wait, the drive is not ready.
TEST(DataFile, APipeWhoseWriterOffersNoInstanceIsNotReady) {
  PipeWriter pipe;
  ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
  HANDLE other = CreateFileW(pipe.name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenAndReadAll(Utf8Name(pipe.name)).status, platform::FileStatus::NotReady);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(2900));  // the writer had its time
  CloseHandle(other);
}

// The executable's own path, the one the data is looked for beside.
TEST(ExecutablePath, IsThisProgramsOwnFile) {
  std::string path = platform::ExecutablePath();
  std::u8string name(path.begin(), path.end());
  std::filesystem::path tool(name);
  EXPECT_TRUE(tool.is_absolute()) << path;
  EXPECT_EQ(tool.filename(), L"windows_files_test.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(tool)) << path;
}

// The data installed beside the executable, in a folder whose name the system's narrow code
// page cannot hold: the path comes back whole, in UTF-8.
TEST(InstalledData, IsBesideTheExecutableWhateverItsFolderIsCalled) {
  TempFolder folder;
  const std::filesystem::path place = folder / L"\u65e5\u672c-\u03a9";
  std::filesystem::create_directories(place);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::filesystem::copy_file(self, place / L"copy.exe");
  const std::filesystem::path out = folder / L"out.txt";
  std::wstring line = L"\"" + (place / L"copy.exe").wstring() + L"\" --installed-data \"" + out.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
  ASSERT_EQ(WaitForSingleObject(started.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  EXPECT_EQ(harness::ReadFile(out), Utf8Name(place / L"nestmate.dat"));
}

}  // namespace
