// failure.cpp: the message catalogue, the failure's location, the services under way, the
// throws that end a run, and the one-line report.
#include "console/failure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Carries a failure from the call that met it to the one line that reports it. The outermost
// ServiceCall keeps its caller in shared state, and the throwing functions read that place through
// StepOf while the services are still open. BuildReport later joins the catalogue text with the
// pair LocationOf makes from a place. The shared state is plain and unlocked, so services must be
// entered and left on one thread.
struct CatalogueEntry {
  ErrorCode code;
  std::string_view text;
};

// code                              text
constexpr CatalogueEntry kMessageCatalogue[] = {
    {ErrorCode::IllegalFunctionCall, "Illegal function call"},
    {ErrorCode::Overflow, "Overflow"},
    {ErrorCode::OutOfMemory, "Out of memory"},
    {ErrorCode::TypeMismatch, "Type mismatch"},
    {ErrorCode::DeviceTimeout, "Device timeout"},
    {ErrorCode::DeviceFault, "Device fault"},
    {ErrorCode::OutOfPaper, "Out of paper"},
    {ErrorCode::BadFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::FileNotFound, "File not found"},
    {ErrorCode::FileAlreadyOpen, "File already open"},
    {ErrorCode::DeviceIoError, "Device I/O error"},
    {ErrorCode::InputPastEndOfFile, "Input past end of file"},
    {ErrorCode::TooManyFiles, "Too many files"},
    {ErrorCode::DeviceUnavailable, "Device unavailable"},
    {ErrorCode::PermissionDenied, "Permission denied"},
    {ErrorCode::DiskNotReady, "Disk not ready"},
    {ErrorCode::DiskMediaError, "Disk-media error"},
    {ErrorCode::PathFileAccessError, "Path/File access error"},
    {ErrorCode::PathNotFound, "Path not found"},
    {ErrorCode::DataFileDamaged, "Data file damaged"},
};

// The services under way, counted in and out by their scopes (ServiceCall): none between
// two services, so no part of what a run's start makes anew (console_state.h).
struct ServiceNesting {
  int depth = 0;
  CallerPlace logic_caller;  // the caller of the outermost service under way
};
ServiceNesting nesting;

}  // namespace

std::string_view MessageText(ErrorCode code) {
  for (const auto& entry : kMessageCatalogue) {
    if (entry.code == code) return entry.text;
  }
  // BuildReport turns this empty text into "Unprintable error".
  return {};
}

FailureLocation LocationOf(const CallerPlace& where) {
  // The file's base name only, so that the pair does not depend on where the tree lies.
  std::string_view file = where.file;
  if (size_t slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char ch : file) hash = (hash ^ static_cast<uint8_t>(ch)) * 16777619u;
  // Folds the hash's upper half into its lower one; the line keeps its low 16 bits, so 65537 would
  // give 1.
  return {static_cast<uint16_t>((hash >> 16) ^ hash), static_cast<uint16_t>(where.line)};
}

ServiceCall::ServiceCall(const CallerPlace& caller) {
  if (nesting.depth++ == 0) nesting.logic_caller = caller;
}

ServiceCall::~ServiceCall() { --nesting.depth; }

bool InService() { return nesting.depth > 0; }

CallerPlace LastStep() { return nesting.logic_caller; }

CallerPlace StepOf(const CallerPlace& otherwise) { return InService() ? nesting.logic_caller : otherwise; }

// StepOf runs before the throw, so the depth still counts the services that unwinding is about to
// close.
void RaiseError(ErrorCode code, CallerPlace caller) { throw RunEnd{EndCause::Error, code, StepOf(caller)}; }

void EndProgram(CallerPlace caller) { throw RunEnd{EndCause::Normal, ErrorCode::IllegalFunctionCall, StepOf(caller)}; }

void BreakProgram(CallerPlace caller) { throw RunEnd{EndCause::Break, ErrorCode::IllegalFunctionCall, StepOf(caller)}; }

size_t BuildReport(ErrorCode code, FailureLocation at, char (&report)[kReportSize]) {
  std::string_view text = MessageText(code);
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", at.segment, at.offset);
  size_t used = 0;
  for (std::string_view piece : {std::string_view("\r\n"), text.empty() ? std::string_view("Unprintable error") : text,
                                 std::string_view(" in "), std::string_view("module "), kModuleName,
                                 std::string_view(" at address "), std::string_view(address),
                                 std::string_view("\r\n")}) {
    // Cuts a piece to the room left, so `used` cannot pass kReportSize; "Overflow" makes 52
    // characters in all. No terminating zero is written: callers need the returned length.
    const size_t count = std::min(piece.size(), kReportSize - used);
    std::memcpy(report + used, piece.data(), count);
    used += count;
  }
  return used;
}
