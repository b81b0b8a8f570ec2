// printer_test.cpp: the printer port on Windows, on real files, devices, named pipes
// and spooler commands run by the command interpreter: what arrives, what fails in which
// class, that no wait is longer than the timeout, and that an ended spooler leaves nothing
// running. This program is also its own helper process (see HelperRun below).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "temp_folder.h"

namespace {

using platform::PrinterStatus;
using platform::PrinterWait;
using harness::TempFolder;

// --- The helper runs: this program started again with one of these first arguments --------

// --print-lines TAG COUNT START: once the event named START is set, prints COUNT lines
//   "TAG n" as one printout, byte by byte, to the printer its environment names; exit
//   status 0 when every step was Ok.
// --copy-to FILE: a spooler: copies its standard input to FILE, exit status 0.
// --hang PIDFILE: a spooler that never reads and never ends, and starts one more such
//   process; writes both process ids to PIDFILE, then sleeps.
// --sleep: sleeps for ever.
// --print-and-hang PIDFILE: prints a byte to a --hang PIDFILE spooler, then sleeps for ever
//   (until it is killed).
int PrintLines(const char* tag, int count, const char* start) {
  bool ok = platform::OpenPrinterPort() == PrinterStatus::Ok;
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, start);
  ok = ok && go != nullptr && WaitForSingleObject(go, 60000) == WAIT_OBJECT_0;
  for (int line = 0; ok && line < count; ++line) {
    std::string text = std::string(tag) + " " + std::to_string(line) + "\r\n";
    for (char c : text) ok = ok && platform::WritePrinterByte(static_cast<uint8_t>(c), PrinterWait::UpToTimeout) == PrinterStatus::Ok;
  }
  platform::EndPortPrintout();
  ok = platform::ClosePrinterPort(PrinterWait::UpToTimeout) == PrinterStatus::Ok && ok;
  return ok ? 0 : 1;
}

int CopyTo(const char* path) {
  std::string all;
  char block[512];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &got, nullptr) && got > 0) all.append(block, got);
  harness::WriteFile(path, all);
  return 0;
}

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Starts this program with `arguments`; its process handle, or nullptr.
HANDLE StartHelper(const std::wstring& arguments) {
  std::wstring line = L"\"" + ThisProgram() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

int Hang(const char* pid_file) {
  HANDLE other = StartHelper(L"--sleep");
  const std::string pids = std::to_string(GetCurrentProcessId()) + " " +
                           std::to_string(other != nullptr ? GetProcessId(other) : 0) + "\n";
  const std::string partial = std::string(pid_file) + ".part";
  harness::WriteFile(partial, pids);
  MoveFileExA(partial.c_str(), pid_file, MOVEFILE_REPLACE_EXISTING);
  Sleep(INFINITE);
  return 0;
}

int PrintAndHang(const char* pid_file);

// Runs a helper when this program was started as one; before the tests are even listed.
const bool kHelperChecked = [] {
  if (__argc < 2) return false;
  const std::string mode = __argv[1];
  if (mode == "--print-lines" && __argc == 5) std::exit(PrintLines(__argv[2], std::atoi(__argv[3]), __argv[4]));
  if (mode == "--copy-to" && __argc == 3) std::exit(CopyTo(__argv[2]));
  if (mode == "--hang" && __argc == 3) std::exit(Hang(__argv[2]));
  if (mode == "--sleep") Sleep(INFINITE);
  if (mode == "--print-and-hang" && __argc == 3) std::exit(PrintAndHang(__argv[2]));
  return false;
}();

// --- The tests' own means ------------------------------------------------------------------

// Sets the printer's variables for one test, and gives them back (unset) at its end; the
// port is closed at the end too, whatever the test left.
class PrinterEnvironment {
 public:
  explicit PrinterEnvironment(const std::wstring& printer, const wchar_t* timeout = nullptr) {
    SetEnvironmentVariableW(L"NESTMATE_PRINTER", printer.c_str());
    SetEnvironmentVariableW(L"NESTMATE_PRINTER_TIMEOUT", timeout);
  }
  ~PrinterEnvironment() {
    platform::ClosePrinterPort(PrinterWait::UpToTimeout);
    SetEnvironmentVariableW(L"NESTMATE_PRINTER", nullptr);
    SetEnvironmentVariableW(L"NESTMATE_PRINTER_TIMEOUT", nullptr);
  }
};

// Prints `text` byte by byte, waiting as needed; the first status that is not Ok, or Ok.
PrinterStatus Print(const std::string& text) {
  for (char c : text) {
    PrinterStatus status = platform::WritePrinterByte(static_cast<uint8_t>(c), PrinterWait::UpToTimeout);
    if (status != PrinterStatus::Ok) return status;
  }
  return PrinterStatus::Ok;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

int PrintAndHang(const char* pid_file) {
  const std::wstring spooler =
      L"|" + Quoted(ThisProgram()) + L" --hang " + Quoted(std::filesystem::path(pid_file).wstring());
  SetEnvironmentVariableW(L"NESTMATE_PRINTER", spooler.c_str());
  if (platform::OpenPrinterPort() != PrinterStatus::Ok) return 1;
  if (platform::WritePrinterByte('x', PrinterWait::UpToTimeout) != PrinterStatus::Ok) return 1;
  Sleep(INFINITE);
  return 0;
}

// Waits up to `ms` for a process to be gone; true when it is (or never was).
bool ProcessGone(DWORD pid, DWORD ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool gone = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

// The process ids a --hang helper wrote, once it has written them (at most 20 s).
std::vector<DWORD> HangingPids(const std::filesystem::path& pid_file) {
  for (int tries = 0; tries < 2000 && !std::filesystem::exists(pid_file); ++tries) Sleep(10);
  std::vector<DWORD> pids;
  std::string text = harness::ReadFile(pid_file);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(" \n", at);
    if (end == std::string::npos) break;
    pids.push_back(static_cast<DWORD>(std::stoul(text.substr(at, end - at))));
    at = end + 1;
  }
  return pids;
}

// --- Files ---------------------------------------------------------------------------------

TEST(PrinterFile, IsCreatedThenAppendedToRunAfterRun) {
  TempFolder folder;
  PrinterEnvironment printer((folder / L"printout.txt").wstring());
  for (const char* run : {"first\r\n", "second\r\n"}) {
    ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
    EXPECT_EQ(Print(run), PrinterStatus::Ok);
    platform::EndPortPrintout();
    EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  }
  EXPECT_EQ(harness::ReadFile(folder / L"printout.txt"), "first\r\nsecond\r\n");
}

// Two runs print to one file at the same time, byte by byte: each printout arrives whole.
TEST(PrinterFile, PrintoutsOfTwoProcessesArriveEachWhole) {
  TempFolder folder;
  PrinterEnvironment printer((folder / L"shared.txt").wstring());
  constexpr int kLines = 2000;
  const std::wstring start = L"nestmate-print-start-" + std::to_wstring(GetCurrentProcessId());
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, start.c_str());
  ASSERT_NE(go, nullptr);
  const std::wstring arguments = L" " + std::to_wstring(kLines) + L" " + start;
  HANDLE a = StartHelper(L"--print-lines A" + arguments);
  HANDLE b = StartHelper(L"--print-lines B" + arguments);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  SetEvent(go);  // both at once, so that without the lock their bytes would mix
  for (HANDLE helper : {a, b}) {
    ASSERT_EQ(WaitForSingleObject(helper, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(helper, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(helper);
  }
  CloseHandle(go);
  std::string expected_a, expected_b;
  for (int line = 0; line < kLines; ++line) {
    expected_a += "A " + std::to_string(line) + "\r\n";
    expected_b += "B " + std::to_string(line) + "\r\n";
  }
  const std::string file = harness::ReadFile(folder / L"shared.txt");
  EXPECT_TRUE(file == expected_a + expected_b || file == expected_b + expected_a) << file.substr(0, 400);
}

// A file whose printout lock another run holds: Busy at first, so that the screen can be shown,
// then the timeout; once let go, the printout goes on.
TEST(PrinterFile, WaitsForAnotherRunsPrintoutAtMostTheTimeout) {
  TempFolder folder;
  const std::filesystem::path path = folder / L"held.txt";
  PrinterEnvironment printer(path.wstring(), L"1");
  // Windows locks only for a handle that may read or write data, as the port's own does.
  HANDLE other = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.OffsetHigh = 0x7FFFFFFF;
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(platform::WritePrinterByte('x', PrinterWait::No), PrinterStatus::Busy);
  EXPECT_EQ(platform::WritePrinterByte('x', PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  UnlockFileEx(other, 0, 1, 0, &at);
  CloseHandle(other);
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(platform::WritePrinterByte('y', PrinterWait::No), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(path), "y");  // readable while this printout holds it
}

// Windows refuses to delete or rename a file the port holds open (the port shares no right
// to delete), so no printout can go into a file that no name reaches: the next one lands in
// the same file, under its name.
TEST(PrinterFile, CannotBeDeletedOrRenamedWhileThePortHoldsIt) {
  TempFolder folder;
  const std::filesystem::path path = folder / L"printout.txt";
  PrinterEnvironment printer(path.wstring());
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("one\r\n"), PrinterStatus::Ok);
  platform::EndPortPrintout();
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(path.c_str(), (folder / L"moved.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Print("two\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(path), "one\r\ntwo\r\n");
}

// --- Names that are no printer -------------------------------------------------------------

struct MissingCase {
  const char* name;
  std::wstring printer;  // a relative name is taken in the test's folder
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingPrinter : public ::testing::TestWithParam<MissingCase> {};

// Unavailable at the open, and nothing made in its place.
TEST_P(MissingPrinter, IsUnavailableAndNothingIsMade) {
  TempFolder folder;
  std::filesystem::create_directories(folder / L"folder");
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  SetCurrentDirectoryW(folder.path.c_str());
  {
    PrinterEnvironment printer(GetParam().printer);
    EXPECT_EQ(platform::OpenPrinterPort(), PrinterStatus::Unavailable);
  }
  SetCurrentDirectoryW(before);
  std::vector<std::wstring> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, std::vector<std::wstring>{L"folder"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingPrinter,
    ::testing::Values(MissingCase{"AParallelPortNotThere", L"LPT9"},
                      MissingCase{"ItsDeviceName", L"\\\\.\\LPT9"},
                      MissingCase{"ASerialPortWithAColon", L"COM9:"},
                      MissingCase{"ADeviceNameInAFolder", L"folder\\LPT8.txt"},
                      MissingCase{"AFileInAMissingFolder", L"gone\\printout.txt"},
                      MissingCase{"AFolder", L"folder"},
                      MissingCase{"ANamedPipeNotThere", L"\\\\.\\pipe\\nestmate-no-such-pipe"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST(PrinterDevice, TheNullDeviceTakesEveryByte) {
  PrinterEnvironment printer(L"NUL");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("a printout\r\n\f\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
}

// --- Named pipes ---------------------------------------------------------------------------

struct PipeReader {
  std::wstring name = L"\\\\.\\pipe\\nestmate-printer-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0,
                                   nullptr);
  ~PipeReader() {
    if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
  }
};

TEST(PrinterPipe, ItsReaderGetsEveryByte) {
  PipeReader pipe;
  ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
  PrinterEnvironment printer(pipe.name);
  std::string got;
  std::thread reader([&] {
    ConnectNamedPipe(pipe.server, nullptr);
    char block[64];
    DWORD n = 0;
    while (ReadFile(pipe.server, block, sizeof block, &n, nullptr) && n > 0) got.append(block, n);
  });
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("through the pipe\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  reader.join();
  EXPECT_EQ(got, "through the pipe\r\n");
}

// A reader that takes nothing: once the pipe is full a byte is Busy without waiting, then
// the timeout; the port waits no more after it.
TEST(PrinterPipe, AReaderThatTakesNothingIsATimeout) {
  PipeReader pipe;
  ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
  PrinterEnvironment printer(pipe.name, L"1");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  PrinterStatus status = PrinterStatus::Ok;
  for (int i = 0; i < (1 << 20) && status == PrinterStatus::Ok; ++i) status = platform::WritePrinterByte('x', PrinterWait::No);
  ASSERT_EQ(status, PrinterStatus::Busy);
  EXPECT_EQ(platform::WritePrinterByte('x', PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
}

// --- Spoolers ------------------------------------------------------------------------------

TEST(PrinterSpooler, GetsThePrintoutOnItsInputAndEndsWell) {
  TempFolder folder;
  const std::filesystem::path copy = folder / L"spooled.txt";
  PrinterEnvironment printer(L"|" + Quoted(ThisProgram()) + L" --copy-to " + Quoted(copy.wstring()));
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("spooled\r\n\f\r\n"), PrinterStatus::Ok);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Ok);
  EXPECT_EQ(harness::ReadFile(copy), "spooled\r\n\f\r\n");
}

// A spooler that fails: a Fault, at the next byte once it has ended, and at the close.
TEST(PrinterSpooler, OneThatExitsNonZeroIsAFault) {
  PrinterEnvironment printer(L"|exit 3");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  PrinterStatus status = PrinterStatus::Ok;
  for (int i = 0; i < 2000 && status == PrinterStatus::Ok; ++i) {
    status = platform::WritePrinterByte('x', PrinterWait::UpToTimeout);
    if (status == PrinterStatus::Ok) Sleep(10);  // until the spooler has ended
  }
  EXPECT_EQ(status, PrinterStatus::Fault);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Fault);
}

TEST(PrinterSpooler, OneTheInterpreterCannotRunIsAFault) {
  PrinterEnvironment printer(L"|nestmate-no-such-command");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  Print("x");
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Fault);
}

// A spooler that never ends: Busy at the close while it runs, then the timeout, and then it
// and everything it started are gone.
TEST(PrinterSpooler, OneThatNeverEndsIsATimeoutAndIsEndedWithAllItStarted) {
  TempFolder folder;
  const std::filesystem::path pid_file = folder / L"pids";
  PrinterEnvironment printer(L"|" + Quoted(ThisProgram()) + L" --hang " + Quoted(pid_file.wstring()), L"1");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  EXPECT_EQ(Print("never read\r\n"), PrinterStatus::Ok);  // the pipe holds it
  const std::vector<DWORD> pids = HangingPids(pid_file);
  ASSERT_EQ(pids.size(), 2u);
  ASSERT_NE(pids[1], 0u);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::No), PrinterStatus::Busy);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  for (DWORD pid : pids) EXPECT_TRUE(ProcessGone(pid, 5000)) << "process " << pid;
}

// A run that is killed (as the system ends one whose console was closed, after its control
// handler) takes its spooler and all it started with it: the job ends them when the last
// handle to it goes, with the process.
TEST(PrinterSpooler, EndsWithAKilledRunAndAllItStartedToo) {
  TempFolder folder;
  const std::filesystem::path pid_file = folder / L"pids";
  HANDLE run = StartHelper(L"--print-and-hang " + Quoted(pid_file.wstring()));
  ASSERT_NE(run, nullptr);
  const std::vector<DWORD> pids = HangingPids(pid_file);
  ASSERT_EQ(pids.size(), 2u);
  TerminateProcess(run, 1);
  WaitForSingleObject(run, 5000);
  CloseHandle(run);
  for (DWORD pid : pids) {
    const bool gone = ProcessGone(pid, 5000);
    EXPECT_TRUE(gone) << "process " << pid << " was left running";
    if (!gone) {
      HANDLE left = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
      if (left == nullptr) continue;
      TerminateProcess(left, 1);
      CloseHandle(left);
    }
  }
}

// The spooler inherits no handle of the tool's but its input: a pipe the tool writes to (its
// standard output, say) ends for its reader when the tool lets go of it, however long the
// spooler runs on.
TEST(PrinterSpooler, HoldsNoHandleOfTheToolsOpen) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherited, 0));
  TempFolder folder;
  const std::filesystem::path pid_file = folder / L"pids";
  PrinterEnvironment printer(L"|" + Quoted(ThisProgram()) + L" --hang " + Quoted(pid_file.wstring()), L"1");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  ASSERT_EQ(HangingPids(pid_file).size(), 2u);  // the spooler and its own child run
  CloseHandle(write_end);
  DWORD waiting = 0;
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr)) << "a spooler holds the pipe";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read_end);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::UpToTimeout), PrinterStatus::Timeout);
}

// A spooler that takes nothing: once its pipe is full, the byte times out, and the close
// then ends the spooler at once.
TEST(PrinterSpooler, OneThatTakesNothingTimesOutAndIsEndedAtTheClose) {
  TempFolder folder;
  const std::filesystem::path pid_file = folder / L"pids";
  PrinterEnvironment printer(L"|" + Quoted(ThisProgram()) + L" --hang " + Quoted(pid_file.wstring()), L"1");
  ASSERT_EQ(platform::OpenPrinterPort(), PrinterStatus::Ok);
  PrinterStatus status = PrinterStatus::Ok;
  for (int i = 0; i < (1 << 20) && status == PrinterStatus::Ok; ++i) status = platform::WritePrinterByte('x', PrinterWait::No);
  ASSERT_EQ(status, PrinterStatus::Busy);
  EXPECT_EQ(platform::WritePrinterByte('x', PrinterWait::UpToTimeout), PrinterStatus::Timeout);
  const std::vector<DWORD> pids = HangingPids(pid_file);
  EXPECT_EQ(platform::ClosePrinterPort(PrinterWait::No), PrinterStatus::Timeout);
  for (DWORD pid : pids) EXPECT_TRUE(ProcessGone(pid, 5000)) << "process " << pid;
}

}  // namespace
