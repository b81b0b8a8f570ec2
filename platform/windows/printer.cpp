// printer.cpp: the printer port's primitives on Windows (printer_device.h): a device (LPT1,
// \\.\LPT1, a named pipe) opened as it is with overlapped writes, a file appended to and
// locked per printout on a byte far past its end, the spooler under the command interpreter
// in a job, and the failures classed by the error table (errors.h).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/printer_device.h"
#include "platform/windows/errors.h"
#include "platform/windows/names.h"

namespace platform {
namespace {

constexpr const wchar_t* kShellVariable = L"ComSpec";  // the command interpreter's own path
constexpr const wchar_t* kDefaultShell = L"cmd.exe";
constexpr DWORD kSpoolerPipeBytes = 4096;  // what the spooler's pipe holds before a write waits
constexpr DWORD kCancelWaitMs = 1000;      // a cancelled write's time to end
// The byte whose lock holds a shared file for one printout: far past any printout's end, as
// Windows locks are enforced on reads and writes and readers of the file must never meet it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The write under way on a device, while `pending`: its OVERLAPPED and byte are the kernel's
// until it finishes, so they live as long as the process, whatever becomes of the port.
struct WriteUnderWay {
  OVERLAPPED overlapped{};
  uint8_t byte = 0;
  bool pending = false;
};
WriteUnderWay write_under_way;

HANDLE Handle(DeviceHandle handle) { return reinterpret_cast<HANDLE>(handle); }
DeviceHandle Number(HANDLE handle) { return reinterpret_cast<DeviceHandle>(handle); }

// Opens a device (or a named pipe) as it is, never creating anything: a device's writes may
// wait, so they are overlapped and every wait has its end. A name that is not there is a
// printer that is not there.
PrinterStatus OpenAsDevice(const std::wstring& path, PortDevice& device) {
  HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return PrinterStatusOfError(GetLastError(), PrinterStep::Open);
  const DWORD type = GetFileType(opened);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if ((type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) || done == nullptr) {
    if (done != nullptr) CloseHandle(done);
    CloseHandle(opened);
    return PrinterStatus::Unavailable;
  }
  device = PortDevice{};
  device.handle = Number(opened);
  device.write_done = Number(done);
  return PrinterStatus::Ok;
}

// Opens `path` to append to (created when missing where `create`), with `access` besides.
HANDLE OpenToAppend(const std::wstring& path, DWORD access, bool create) {
  return CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens a file for appending, created when missing (its folder must be there): with only the
// right to append, every write lands at the file's end, whoever else writes to it. The right
// to read comes with it where the file allows, since Windows locks a byte only for a handle
// that may read or write data, and appending alone is neither; a file that may only be
// appended to is written without the lock.
PrinterStatus OpenAsFile(const std::wstring& path, bool create, PortDevice& device) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return PrinterStatus::Unavailable;  // a folder is no printer
  }
  HANDLE file = OpenToAppend(path, FILE_READ_DATA, create);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) file = OpenToAppend(path, 0, create);
  if (file == INVALID_HANDLE_VALUE) return PrinterStatusOfError(GetLastError(), PrinterStep::Open);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return PrinterStatus::Unavailable;
  }
  device = PortDevice{};
  device.handle = Number(file);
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

// Starts `command` under the command interpreter with the pipe as its standard input and its
// standard output and error the null device, so that nothing it says lands on the tool's
// screen or output. It inherits these handles and no other: whatever else of the tool's is
// inheritable (its standard streams, say) stays out of the spooler, as the POSIX port closes
// it in the child, so that no pipe of the tool's is held open by a spooler that outlives it.
// It gets a hidden console of its own (no break from the user's keys reaches it) and starts
// suspended, so that the job holds it before it runs a single instruction.
bool RunSpoolerCommand(const std::wstring& command, HANDLE input, PROCESS_INFORMATION& started) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null == INVALID_HANDLE_VALUE) return false;
  const std::wstring shell = EnvironmentValue(kShellVariable).value_or(kDefaultShell);
  // /d: no AutoRun commands of the user's; /s /c "...": the command exactly as given.
  std::wstring line = L"\"" + shell + L"\" /d /s /c \"" + command + L"\"";
  HANDLE passed[2] = {input, null};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed, sizeof passed,
                                                nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.lpAttributeList = listed ? list : nullptr;  // a system without the list passes all
  startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError = null;
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const bool ran = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                  &startup.StartupInfo, &started);
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(null);
  return ran;
}

// The answer of a finished overlapped write.
PrinterStatus FinishedWrite(const PortDevice& device) {
  write_under_way.pending = false;
  DWORD written = 0;
  if (!GetOverlappedResult(Handle(device.handle), &write_under_way.overlapped, &written, FALSE)) {
    return PrinterStatusOfError(GetLastError(), PrinterStep::Write);
  }
  return written == 1 ? PrinterStatus::Ok : PrinterStatus::IoError;  // nothing taken, nothing said
}

// Gives up the write under way: it is cancelled, and its end is waited for a little.
void AbandonWrite(const PortDevice& device) {
  if (!write_under_way.pending) return;
  CancelIoEx(Handle(device.handle), &write_under_way.overlapped);
  // A driver that ignores the cancel must not hold the end of the run: the write keeps its
  // OVERLAPPED and byte and stays pending, so that nothing hands them out again while it may
  // still finish.
  if (WaitForSingleObject(Handle(device.write_done), kCancelWaitMs) != WAIT_OBJECT_0) return;
  DWORD written = 0;
  GetOverlappedResult(Handle(device.handle), &write_under_way.overlapped, &written, FALSE);
  write_under_way.pending = false;
}

// One byte to a device, pipe or spooler: the write is handed over once (Busy while it is
// under way), then its end is awaited up to `deadline`. Asked again after Busy, it goes on
// with the byte already handed over.
PrinterStatus WriteOverlapped(PortDevice& device, uint8_t byte, int64_t deadline) {
  WriteUnderWay& write = write_under_way;
  if (!write.pending) {
    write.byte = byte;
    write.overlapped = OVERLAPPED{};
    write.overlapped.hEvent = Handle(device.write_done);
    // A device in the file system's namespace takes its bytes at its end.
    write.overlapped.Offset = write.overlapped.OffsetHigh = MAXDWORD;
    write.pending = true;
    if (WriteFile(Handle(device.handle), &write.byte, 1, nullptr, &write.overlapped)) return FinishedWrite(device);
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      write.pending = false;
      return PrinterStatusOfError(error, PrinterStep::Write);
    }
  }
  const DWORD left = deadline == kNoWait ? 0 : static_cast<DWORD>(MsUntil(deadline));
  if (WaitForSingleObject(Handle(device.write_done), left) == WAIT_OBJECT_0) return FinishedWrite(device);
  if (deadline == kNoWait) return PrinterStatus::Busy;
  AbandonWrite(device);
  return PrinterStatus::Timeout;
}

OVERLAPPED LockPlace() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return at;
}

}  // namespace

std::optional<std::string> EnvironmentText(const char* name) {
  std::optional<std::wstring> value = EnvironmentValue(WideOf(name).c_str());
  if (!value) return std::nullopt;
  return Utf8Of(*value);
}

const char* DefaultPrinterName() { return "LPT1"; }

PrinterStatus OpenDevice(const std::string& name, bool may_create, PortDevice& device, PortKind& kind) {
  const std::wstring path = WideOf(name);
  // A device is only ever opened: nothing is made under a device's name, however spelt.
  kind = IsDevicePath(path) ? PortKind::Device : PortKind::File;
  return kind == PortKind::Device ? OpenAsDevice(path, device) : OpenAsFile(path, may_create, device);
}

// Should the run end without the port's close, the job ends the spooler with it, at once:
// `last_wait_ms` has no use here.
PrinterStatus StartSpooler(const std::string& command, int64_t, PortDevice& device) {
  HANDLE ours = INVALID_HANDLE_VALUE, theirs = INVALID_HANDLE_VALUE;
  if (!MakeSpoolerPipe(ours, theirs)) return PrinterStatus::Unavailable;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PROCESS_INFORMATION started{};
  const bool ran = job != nullptr && done != nullptr && RunSpoolerCommand(WideOf(command), theirs, started);
  CloseHandle(theirs);  // the spooler's own now: its end closes when it ends
  if (!ran) {
    if (job != nullptr) CloseHandle(job);
    if (done != nullptr) CloseHandle(done);
    CloseHandle(ours);
    return PrinterStatus::Unavailable;
  }
  // The job's processes end when its last handle goes: with the port's close, or with the
  // tool however it ends (killed, or its console closed). Without the job (a system that
  // refuses it) only the interpreter itself can be ended, and only by the port.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  device = PortDevice{};
  device.handle = Number(ours);
  device.write_done = Number(done);
  device.spooler = Number(started.hProcess);
  device.watch = Number(job);
  return PrinterStatus::Ok;
}

PrinterStatus WriteDeviceByte(PortDevice& device, uint8_t byte, int64_t deadline) {
  if (device.write_done != kNoDevice) return WriteOverlapped(device, byte, deadline);
  // A file, at its end; a disk does not keep a write waiting.
  DWORD written = 0;
  if (!WriteFile(Handle(device.handle), &byte, 1, &written, nullptr)) {
    return PrinterStatusOfError(GetLastError(), PrinterStep::Write);
  }
  return written == 1 ? PrinterStatus::Ok : PrinterStatus::IoError;
}

// A file is opened sharing no right to delete: while the port holds it, Windows refuses to
// delete or rename it, so its name always names it.
bool StillNamed(const PortDevice&, const std::string&) { return true; }

bool TryLockPrintout(PortDevice& device) {
  OVERLAPPED at = LockPlace();
  return LockFileEx(Handle(device.handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ||
         GetLastError() != ERROR_LOCK_VIOLATION;
}

void UnlockPrintout(PortDevice& device) {
  OVERLAPPED at = LockPlace();
  UnlockFileEx(Handle(device.handle), 0, 1, 0, &at);
}

SpoolerState AskSpooler(PortDevice& device) {
  if (WaitForSingleObject(Handle(device.spooler), 0) != WAIT_OBJECT_0) return SpoolerState::Running;
  DWORD code = 1;
  return GetExitCodeProcess(Handle(device.spooler), &code) && code == 0 ? SpoolerState::EndedWell
                                                                          : SpoolerState::Failed;
}

void AwaitSpoolerEnd(PortDevice& device, int ms) {
  WaitForSingleObject(Handle(device.spooler), static_cast<DWORD>(ms));
}

// There is no gentler end on Windows: both ends terminate the job.
void EndSpooler(PortDevice& device, bool) {
  if (!TerminateJobObject(Handle(device.watch), 1)) TerminateProcess(Handle(device.spooler), 1);
}

void CloseDevice(PortDevice& device) {
  AbandonWrite(device);
  CloseHandle(Handle(device.handle));  // the spooler reads what is left, then its input ends
  if (device.write_done != kNoDevice && !write_under_way.pending) CloseHandle(Handle(device.write_done));
  device.handle = device.write_done = kNoDevice;
}

// The job ends the spooler with the run's process, however it ends: nothing to do before.
void EndSpoolerAtLastDitch() {}

void ReleaseSpooler(PortDevice& device) {
  CloseHandle(Handle(device.spooler));
  CloseHandle(Handle(device.watch));
  device.spooler = device.watch = kNoDevice;
}

}  // namespace platform
