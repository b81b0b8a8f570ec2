// printer.cpp: the printer port on Windows: what stands for the first parallel printer
// (NESTMATE_PRINTER: a device such as LPT1 or \\.\LPT1, a named pipe, a file created and
// appended to, or "|command" for a spooler run by the command interpreter; else LPT1),
// opened, written one byte at a time without ever waiting longer than the printer timeout,
// a file locked for each printout, its failures classed by the error table.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/printer_port.h"
#include "platform/windows/errors.h"
#include "platform/windows/names.h"

namespace platform {
namespace {

constexpr const wchar_t* kPrinterVariable = L"NESTMATE_PRINTER";
constexpr const wchar_t* kTimeoutVariable = L"NESTMATE_PRINTER_TIMEOUT";
constexpr const wchar_t* kDefaultPrinter = L"LPT1";
constexpr const wchar_t* kShellVariable = L"ComSpec";  // the command interpreter's own path
constexpr const wchar_t* kDefaultShell = L"cmd.exe";
constexpr DWORD kSpoolerPipeBytes = 4096;  // what the spooler's pipe holds before a write waits
constexpr DWORD kStopGraceMs = 1000;       // an ended job's time to be gone
constexpr DWORD kCancelWaitMs = 1000;      // a cancelled write's time to end
constexpr int kLockStepLongestMs = 20;     // lock retries start at 1 ms and double up to this
// The byte whose lock holds a shared file for one printout: far past any printout's end, as
// Windows locks are enforced on reads and writes and readers of the file must never meet it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0;

enum class PortKind : uint8_t { Device, File, Spooler };

// The open port; one for the whole run.
struct PrinterPort {
  HANDLE handle = INVALID_HANDLE_VALUE;  // the device, pipe or file, or our end of the
                                         //   spooler's pipe; INVALID_HANDLE_VALUE when closed
  PortKind kind = PortKind::Device;
  int64_t timeout_ms = kDefaultPrinterTimeoutMs;  // the longest wait, read at the open
  bool locked = false;       // a file: this printout's lock has been taken
  bool stuck = false;        // a wait ran out: the close waits no more
  HANDLE write_done = nullptr;  // a device or pipe: the event of its overlapped writes
  OVERLAPPED write{};        // the write under way, while `pending`
  bool pending = false;      // a byte handed over whose write has not finished
  uint8_t pending_byte = 0;  // its buffer, alive until the write finishes
  HANDLE spooler = nullptr;  // the command interpreter's process, or nullptr
  HANDLE job = nullptr;      // the job holding the spooler and all it starts
  int64_t close_deadline = 0;  // when a spooler whose input was closed has had its time
};
PrinterPort port;

int64_t NowMs() { return static_cast<int64_t>(GetTickCount64()); }

// What is left of a wait until `deadline`, as the waits take it.
DWORD MsUntil(int64_t deadline) {
  return static_cast<DWORD>(std::clamp<int64_t>(deadline - NowMs(), 0, INFINITE - 1));
}

// A wait ran out: the printer is not ready, and nothing later waits for it again.
PrinterStatus TimedOut() {
  port.stuck = true;
  return PrinterStatus::Timeout;
}

PrinterStatus OpenFailed() { return PrinterStatusOfError(GetLastError(), PrinterStep::Open); }

// The printer timeout from its variable, read from the process's own environment.
int64_t TimeoutFromEnvironment() {
  std::optional<std::wstring> value = EnvironmentValue(kTimeoutVariable);
  if (!value) return PrinterTimeoutMs(nullptr);
  return PrinterTimeoutMs(Utf8Of(*value).c_str());
}

// Makes the event for a device's or pipe's overlapped writes; false when there is none.
bool PrepareOverlapped() {
  port.write_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return port.write_done != nullptr;
}

// Opens a device (or a named pipe) as it is, never creating anything: a device's writes may
// wait, so they are overlapped and every wait has its end. A name that is not there is a
// printer that is not there.
PrinterStatus OpenDevice(const std::wstring& path) {
  HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return OpenFailed();
  const DWORD type = GetFileType(device);
  if ((type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) || !PrepareOverlapped()) {
    CloseHandle(device);
    return PrinterStatus::Unavailable;
  }
  port.handle = device;
  port.kind = PortKind::Device;
  return PrinterStatus::Ok;
}

// Opens `path` to append to, created when missing, with `access` besides.
HANDLE OpenToAppend(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens a file for appending, created when missing (its folder must be there): with only the
// right to append, every write lands at the file's end, whoever else writes to it. The right
// to read comes with it where the file allows, since Windows locks a byte only for a handle
// that may read or write data, and appending alone is neither; a file that may only be
// appended to is written without the lock.
PrinterStatus OpenFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return PrinterStatus::Unavailable;  // a folder is no printer
  }
  HANDLE file = OpenToAppend(path, FILE_READ_DATA);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) file = OpenToAppend(path, 0);
  if (file == INVALID_HANDLE_VALUE) return OpenFailed();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return PrinterStatus::Unavailable;
  }
  port.handle = file;
  port.kind = PortKind::File;
  return PrinterStatus::Ok;
}

// The spooler's pipe: our end overlapped (so that a write into a full pipe can be waited for
// with an end), theirs an ordinary inheritable handle for its standard input. False when the
// system gives none.
bool MakeSpoolerPipe(HANDLE& ours, HANDLE& theirs) {
  static int made = 0;
  const std::wstring name = L"\\\\.\\pipe\\nestmate-printer-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++made) + L"-" + std::to_wstring(GetTickCount64());
  ours = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kSpoolerPipeBytes,
                          kSpoolerPipeBytes, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  theirs = CreateFileW(name.c_str(), GENERIC_READ, 0, &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) {
    CloseHandle(ours);
    return false;
  }
  return true;
}

// Lets a child inherit `handles` and no other: whatever else of the tool's is inheritable (its
// standard streams, say) stays out of the spooler, as the POSIX port closes it in the child,
// so that no pipe of the tool's is held open by a spooler that outlives it.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE (&handles)[2]) : handles_(handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_, nullptr,
                                       nullptr);
  }
  ~InheritOnly() {
    if (ready_) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  // The list for STARTUPINFOEXW, or nullptr when the system has none.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return ready_ ? list_ : nullptr; }

 private:
  HANDLE (&handles_)[2];
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

// Starts `command` under the command interpreter with the pipe as its standard input and its
// standard output and error the null device, so that nothing it says lands on the tool's
// screen or output. It gets a hidden console of its own (no break from the user's keys
// reaches it) and runs in a job, so that a spooler that outlives the timeout can be ended
// with everything it started. The job holds it before it runs a single instruction.
bool StartSpooler(const std::wstring& command, HANDLE input, PROCESS_INFORMATION& started) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null == INVALID_HANDLE_VALUE) return false;
  const std::wstring shell = EnvironmentValue(kShellVariable).value_or(kDefaultShell);
  // /d: no AutoRun commands of the user's; /s /c "...": the command exactly as given.
  std::wstring line = L"\"" + shell + L"\" /d /s /c \"" + command + L"\"";
  HANDLE passed[2] = {input, null};
  InheritOnly only(passed);
  STARTUPINFOEXW startup{};
  startup.lpAttributeList = only.list();
  startup.StartupInfo.cb = startup.lpAttributeList != nullptr ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = null;
  startup.StartupInfo.hStdError = null;
  DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW;
  if (startup.lpAttributeList != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;
  const bool ran = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                  &startup.StartupInfo, &started);
  CloseHandle(null);
  return ran;
}

PrinterStatus OpenSpooler(const std::wstring& command) {
  HANDLE ours = INVALID_HANDLE_VALUE, theirs = INVALID_HANDLE_VALUE;
  if (!MakeSpoolerPipe(ours, theirs)) return PrinterStatus::Unavailable;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  PROCESS_INFORMATION started{};
  const bool ran = job != nullptr && StartSpooler(command, theirs, started);
  CloseHandle(theirs);  // the spooler's own now: its end closes when it ends
  if (!ran || !PrepareOverlapped()) {
    if (ran) {
      TerminateProcess(started.hProcess, 1);
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
    }
    if (job != nullptr) CloseHandle(job);
    CloseHandle(ours);
    return PrinterStatus::Unavailable;
  }
  // Without the job (a system that refuses it) only the interpreter itself can be ended.
  AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  port.handle = ours;
  port.kind = PortKind::Spooler;
  port.spooler = started.hProcess;
  port.job = job;
  return PrinterStatus::Ok;
}

// Whether the spooler has ended, without waiting.
bool SpoolerEnded() { return WaitForSingleObject(port.spooler, 0) == WAIT_OBJECT_0; }

// An ended spooler's answer: Ok only for exit status 0.
PrinterStatus SpoolerResult() {
  DWORD code = 1;
  return GetExitCodeProcess(port.spooler, &code) && code == 0 ? PrinterStatus::Ok : PrinterStatus::Fault;
}

// Ends a spooler that outlived its time, with everything it started, and gives it the grace
// to be gone; one that is not gone even then is left to the system.
void StopSpooler() {
  if (SpoolerEnded()) return;
  if (port.job == nullptr || !TerminateJobObject(port.job, 1)) TerminateProcess(port.spooler, 1);
  WaitForSingleObject(port.spooler, kStopGraceMs);
}

// Takes a file's lock for the printout that begins. Other runs hold it only while they print,
// so it is tried again in short steps, at most the timeout. A file system without locks is
// written without one.
PrinterStatus LockFile(PrinterWait wait) {
  int64_t deadline = -1;
  DWORD step_ms = 1;
  for (;;) {
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(port.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ||
        GetLastError() != ERROR_LOCK_VIOLATION) {
      port.locked = true;
      return PrinterStatus::Ok;
    }
    if (wait == PrinterWait::No) return PrinterStatus::Busy;
    if (deadline < 0) deadline = NowMs() + port.timeout_ms;
    const DWORD left = MsUntil(deadline);
    if (left == 0) return TimedOut();
    Sleep(std::min(left, step_ms));
    step_ms = std::min<DWORD>(step_ms * 2, kLockStepLongestMs);
  }
}

void UnlockFile() {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(port.handle, 0, 1, 0, &at);
  port.locked = false;
}

// The answer of a finished overlapped write.
PrinterStatus FinishedWrite() {
  port.pending = false;
  DWORD written = 0;
  if (!GetOverlappedResult(port.handle, &port.write, &written, FALSE)) {
    return PrinterStatusOfError(GetLastError(), PrinterStep::Write);
  }
  return written == 1 ? PrinterStatus::Ok : PrinterStatus::IoError;  // nothing taken, nothing said
}

// Gives up the write under way: it is cancelled, and its end is waited for a little.
void AbandonWrite() {
  if (!port.pending) return;
  CancelIoEx(port.handle, &port.write);
  // A driver that ignores the cancel must not hold the end of the run: the write keeps its
  // OVERLAPPED and byte (the port's own, for the life of the process) and stays pending,
  // so that nothing hands them out again while it may still finish.
  if (WaitForSingleObject(port.write_done, kCancelWaitMs) != WAIT_OBJECT_0) return;
  DWORD written = 0;
  GetOverlappedResult(port.handle, &port.write, &written, FALSE);
  port.pending = false;
}

// Hands one byte to a device or pipe; Busy while its write is under way.
PrinterStatus StartWrite(uint8_t byte) {
  port.pending_byte = byte;
  port.write = OVERLAPPED{};
  port.write.hEvent = port.write_done;
  // A device in the file system's namespace takes its bytes at its end.
  port.write.Offset = MAXDWORD;
  port.write.OffsetHigh = MAXDWORD;
  port.pending = true;
  if (WriteFile(port.handle, &port.pending_byte, 1, nullptr, &port.write)) return FinishedWrite();
  const DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING) return PrinterStatus::Busy;
  port.pending = false;
  return PrinterStatusOfError(error, PrinterStep::Write);
}

// One byte to a device, pipe or spooler: the write is handed over once, then its end is
// awaited (with UpToTimeout) at most the timeout from the first wait. Asked again after
// Busy, it goes on with the byte already handed over.
PrinterStatus WriteOverlapped(uint8_t byte, PrinterWait wait) {
  if (!port.pending) {
    PrinterStatus started = StartWrite(byte);
    if (started != PrinterStatus::Busy) return started;
  }
  if (WaitForSingleObject(port.write_done, 0) == WAIT_OBJECT_0) return FinishedWrite();
  if (wait == PrinterWait::No) return PrinterStatus::Busy;
  if (WaitForSingleObject(port.write_done, MsUntil(NowMs() + port.timeout_ms)) == WAIT_OBJECT_0) {
    return FinishedWrite();
  }
  AbandonWrite();
  return TimedOut();
}

// One byte to a file, at its end; a disk does not keep a write waiting.
PrinterStatus WriteToFile(uint8_t byte) {
  DWORD written = 0;
  if (!WriteFile(port.handle, &byte, 1, &written, nullptr)) {
    return PrinterStatusOfError(GetLastError(), PrinterStep::Write);
  }
  return written == 1 ? PrinterStatus::Ok : PrinterStatus::IoError;
}

}  // namespace

PrinterStatus OpenPrinterPort() {
  if (port.handle != INVALID_HANDLE_VALUE) return PrinterStatus::Ok;
  std::optional<std::wstring> value = EnvironmentValue(kPrinterVariable);
  const bool from_variable = value && !value->empty();
  const std::wstring path = from_variable ? *value : kDefaultPrinter;
  port.timeout_ms = TimeoutFromEnvironment();
  if (path.front() == L'|') return OpenSpooler(path.substr(1));
  // A device is only ever opened: nothing is made under a device's name, however spelt.
  if (IsDevicePath(path)) return OpenDevice(path);
  return OpenFile(path);
}

PrinterStatus WritePrinterByte(uint8_t byte, PrinterWait wait) {
  if (port.handle == INVALID_HANDLE_VALUE) return PrinterStatus::Unavailable;
  // A spooler that has already failed is noticed at the next byte, without waiting for it.
  if (port.kind == PortKind::Spooler && !port.pending && SpoolerEnded() && SpoolerResult() != PrinterStatus::Ok) {
    return PrinterStatus::Fault;
  }
  if (port.kind == PortKind::File) {
    if (!port.locked) {
      PrinterStatus locked = LockFile(wait);
      if (locked != PrinterStatus::Ok) return locked;
    }
    return WriteToFile(byte);
  }
  return WriteOverlapped(byte, wait);
}

void EndPortPrintout() {
  if (port.handle == INVALID_HANDLE_VALUE || !port.locked) return;
  UnlockFile();
}

PrinterStatus ClosePrinterPort(PrinterWait wait) {
  if (port.handle != INVALID_HANDLE_VALUE) {
    AbandonWrite();
    if (port.locked) UnlockFile();
    CloseHandle(port.handle);  // the spooler reads what is left, then its input ends
    port.handle = INVALID_HANDLE_VALUE;
    port.close_deadline = NowMs() + port.timeout_ms;
  }
  PrinterStatus status = PrinterStatus::Ok;
  if (port.spooler != nullptr) {
    if (port.stuck) {
      StopSpooler();
      status = PrinterStatus::Timeout;
    } else if (!SpoolerEnded()) {
      if (wait == PrinterWait::No) return PrinterStatus::Busy;
      if (WaitForSingleObject(port.spooler, MsUntil(port.close_deadline)) != WAIT_OBJECT_0) {
        StopSpooler();
        status = PrinterStatus::Timeout;
      }
    }
    if (status == PrinterStatus::Ok) status = SpoolerResult();
    CloseHandle(port.spooler);
  }
  if (port.job != nullptr) CloseHandle(port.job);
  if (port.write_done != nullptr) CloseHandle(port.write_done);
  port = PrinterPort{};
  return status;
}

}  // namespace platform
