// errors_test.cpp: the error table on the codes Windows really gives: each case makes
// a real call fail (a missing file, a folder, a held file, a locked range, a pipe whose
// reader went away, ...) and checks the class its code lands in, for the data file and for
// the printer port.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "platform/windows/errors.h"
#include "temp_folder.h"

namespace {

using platform::FileStatus;
using platform::PrinterStatus;
using platform::PrinterStep;
using harness::TempFolder;

// What a failed call left in GetLastError; 0 when the call did not fail.
using Fault = std::function<DWORD(const TempFolder&)>;

DWORD OpenError(const std::filesystem::path& path, DWORD access, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return 0;
  }
  return GetLastError();
}

DWORD MissingFile(const TempFolder& folder) { return OpenError(folder / L"none", GENERIC_READ); }
DWORD MissingFolder(const TempFolder& folder) { return OpenError(folder / L"none\\file", GENERIC_READ); }
DWORD AFolder(const TempFolder& folder) { return OpenError(folder / L"folder", GENERIC_WRITE); }
DWORD BadName(const TempFolder& folder) { return OpenError(folder / L"a<b", GENERIC_READ); }

// The file is open elsewhere without sharing.
DWORD HeldFile(const TempFolder& folder) {
  HANDLE held = CreateFileW((folder / L"file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD error = OpenError(folder / L"file", GENERIC_READ);
  CloseHandle(held);
  return error;
}

// A range of the file is locked through one handle, and then asked for through another.
DWORD LockedRange(const TempFolder& folder) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE first = CreateFileW((folder / L"file").c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE second = CreateFileW((folder / L"file").c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
  LockFileEx(first, flags, 0, MAXDWORD, MAXDWORD, &whole);
  DWORD error = LockFileEx(second, flags, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : GetLastError();
  CloseHandle(second);
  CloseHandle(first);
  return error;
}

// A write into a pipe whose reading end has been closed: a spooler that went away.
DWORD ReaderGone(const TempFolder&) {
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, nullptr, 0);
  CloseHandle(read_end);
  DWORD written = 0;
  DWORD error = WriteFile(write_end, "x", 1, &written, nullptr) ? 0 : GetLastError();
  CloseHandle(write_end);
  return error;
}

// A named pipe whose only instance is taken.
DWORD BusyPipe(const TempFolder&) {
  const std::wstring name = L"\\\\.\\pipe\\nestmate-errors-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  HANDLE first = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD error = OpenError(name, GENERIC_READ);
  CloseHandle(first);
  CloseHandle(server);
  return error;
}

struct FaultCase {
  const char* name;
  Fault fault;
  FileStatus file;
  PrinterStatus printer;  // at a write; at an open the same unless the table leaves it open
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ErrorTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ErrorTable, ClassesTheCodeARealFaultGives) {
  const FaultCase& c = GetParam();
  TempFolder folder;
  std::filesystem::create_directories(folder / L"folder");
  harness::WriteFile(folder / L"file", "some bytes");
  const DWORD code = c.fault(folder);
  ASSERT_NE(code, 0u) << "the call did not fail";
  EXPECT_EQ(platform::FileStatusOfError(code), c.file) << "code " << code;
  EXPECT_EQ(platform::PrinterStatusOfError(code, PrinterStep::Write), c.printer) << "code " << code;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTable,
    ::testing::Values(
        FaultCase{"MissingFile", MissingFile, FileStatus::NotFound, PrinterStatus::Unavailable},
        FaultCase{"MissingFolder", MissingFolder, FileStatus::PathNotFound, PrinterStatus::Unavailable},
        FaultCase{"AFolderOpenedToWrite", AFolder, FileStatus::AccessDenied, PrinterStatus::PermissionDenied},
        FaultCase{"ANameNoFileCanHave", BadName, FileStatus::NotFound, PrinterStatus::Unavailable},
        FaultCase{"AFileHeldWithoutSharing", HeldFile, FileStatus::Locked, PrinterStatus::Timeout},
        FaultCase{"ALockedRange", LockedRange, FileStatus::Locked, PrinterStatus::Timeout},
        FaultCase{"APipeWhoseReaderWentAway", ReaderGone, FileStatus::Other, PrinterStatus::Fault},
        FaultCase{"APipeWithEveryInstanceTaken", BusyPipe, FileStatus::Locked, PrinterStatus::Timeout}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A code the table does not name: some other refusal of the file; for the printer, one that
// is not there when opening and another device error when writing.
TEST(ErrorTable, ACodeItDoesNotNameFallsToEachStepsDefault) {
  const DWORD unnamed = ERROR_INVALID_FUNCTION;
  EXPECT_EQ(platform::FileStatusOfError(unnamed), FileStatus::Other);
  EXPECT_EQ(platform::PrinterStatusOfError(unnamed, PrinterStep::Open), PrinterStatus::Unavailable);
  EXPECT_EQ(platform::PrinterStatusOfError(unnamed, PrinterStep::Write), PrinterStatus::IoError);
  // Named for the data file only: the printer's step decides.
  EXPECT_EQ(platform::FileStatusOfError(ERROR_CRC), FileStatus::MediaError);
  EXPECT_EQ(platform::PrinterStatusOfError(ERROR_CRC, PrinterStep::Open), PrinterStatus::Unavailable);
  EXPECT_EQ(platform::PrinterStatusOfError(ERROR_CRC, PrinterStep::Write), PrinterStatus::IoError);
}

}  // namespace
