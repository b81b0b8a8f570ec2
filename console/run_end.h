// run_end.h: the failure codes and their texts, and the three ways a run ends: the fatal
// report (RaiseError), the break key (BreakProgram) and the normal end (EndProgram).
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

enum class ErrorCode : uint8_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  TypeMismatch = 13,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  InputPastEndOfFile = 62,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
  DataFileDamaged = 90,  // a pair number of the data file that names no kind
};

// The catalogue text of a code; empty for a code that has none.
std::string_view MessageText(ErrorCode code);

inline constexpr std::string_view kRedoFromStart = "Redo from start";
inline constexpr std::string_view kBreakText = "*Break*";
inline constexpr std::string_view kKeyWaitText = "Hit any key to return to system";
inline constexpr std::string_view kModuleName = "NESTMATE";

// The place of a call: the caller's file and line, taken by default arguments at the call.
struct CallerPlace {
  const char* file;
  unsigned line;
  constexpr CallerPlace(const char* caller_file = __builtin_FILE(), unsigned caller_line = __builtin_LINE())
      : file(caller_file), line(caller_line) {}
#ifdef __cpp_lib_source_location
  constexpr CallerPlace(const std::source_location& where)  // NOLINT: same meaning
      : file(where.file_name()), line(where.line()) {}
#endif
};

// Where a failure was met: a pair of 16-bit numbers naming the call of the tool's own
// logic that failed, the same in every run of one build.
struct FailureLocation {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
FailureLocation LocationOf(const CallerPlace& where);

// Marks a console service as entered. The outermost one records its caller as the place
// that a failure inside it is reported at, so that a failure deep inside a service names
// the step of the tool's logic that called it. Every service the tool's logic calls opens
// one with its defaulted `caller` argument.
class ServiceCall {
 public:
  explicit ServiceCall(const CallerPlace& caller);
  ~ServiceCall();
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;
};

// Writes the one-line report of `code` and ends the run with status 255.
[[noreturn]] void RaiseError(ErrorCode code, CallerPlace caller = {});
// Ends the run with "Out of memory" after an allocation failed anywhere in it: reported at the
// step whose service it failed in (else at `caller`), after a reserve of memory kept from the
// start has been given back, so that the report and the ending have memory to work with.
[[noreturn]] void RaiseOutOfMemory(CallerPlace caller = {});
// The normal end: nothing written, status 0. The printer is finished first (a spooler
// waited for), so that a printer that failed still ends the run with its report.
[[noreturn]] void EndProgram(CallerPlace caller = {});
// The break end: "*Break*" at the cursor, the key wait on a console, status 0. The printer
// is finished after "*Break*" as at the normal end; its failure is reported below it.
[[noreturn]] void BreakProgram();

// For tests and fuzz targets that run the tool's code in their own process: with the trap
// on, the ending sequence throws RunEnded after its steps instead of ending the process.
struct RunEnded {
  int exit_status;
  int error_code = 0;  // the ErrorCode of a fatal report, 0 for the other ends
};
void TrapEndingForTesting(bool on);

// Whether standard input and output are the console, and whether there is a display at all;
// fixed at start from the platform's facts (tests set their own).
struct ConsoleRouting {
  bool input_is_console = false;
  bool output_is_console = false;
  bool has_display = false;
};
void SetConsoleRouting(const ConsoleRouting& routing);
bool InputIsConsole();
bool OutputIsConsole();
bool HasDisplay();
