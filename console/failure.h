// failure.h: the failure vocabulary every service shares, at the bottom of the house: the
// error codes and their texts, the place of a call, the failure's location, and the three
// ways out of a run (RaiseError, BreakProgram, EndProgram), which throw the run's end to the
// top, where the one ending sequence runs (run_end.h).
#pragma once

#include <cstddef>
#include <cstdint>
#if __has_include(<source_location>)  // the browser build's standard library has none
#include <source_location>
#endif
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
// Whether a service is under way.
bool InService();
// The caller of the outermost service under way, or of the last one when none is.
CallerPlace LastStep();
// The step a failure met now is reported at: the caller of the outermost service under way,
// or `otherwise` outside every service.
CallerPlace StepOf(const CallerPlace& otherwise);

// How a run ended.
enum class EndCause : uint8_t { Normal, Break, Error };

// What RaiseError, BreakProgram and EndProgram throw; caught only at the top (RunUntilEnd),
// so that every service below has unwound before the ending sequence runs over them.
struct RunEnd {
  EndCause cause = EndCause::Normal;
  ErrorCode code = ErrorCode::IllegalFunctionCall;  // for EndCause::Error
  CallerPlace step;  // the step of the tool's logic the end came from; a failure of the
                     //   ending's own steps (the printer's finish) is reported there too
};

// Ends the run with the one-line report of `code` and status 255.
[[noreturn]] void RaiseError(ErrorCode code, CallerPlace caller = {});
// The normal end: nothing written, status 0 (the printer is finished first, at the top).
[[noreturn]] void EndProgram(CallerPlace caller = {});
// The break end: "*Break*" at the cursor, the key wait on a console, status 0.
[[noreturn]] void BreakProgram(CallerPlace caller = {});

// The longest one-line report, with room to spare.
inline constexpr size_t kReportSize = 160;
// The one-line report of `code` failed at `at`, built in `report` without memory, since the
// lack of it may be the failure; gives its length.
size_t BuildReport(ErrorCode code, FailureLocation at, char (&report)[kReportSize]);
