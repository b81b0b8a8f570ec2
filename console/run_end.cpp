// run_end.cpp: the message catalogue, the fatal report, the break end, the normal end, and
// the one ending sequence they share.
#include "console/run_end.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "console/field_reader.h"
#include "console/keyboard.h"
#include "console/printer_channel.h"
#include "console/text_screen.h"
#include "platform/console_device.h"
#include "platform/signals.h"

namespace {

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

enum class EndCause { None, Error, Break };

// The last allocation that was refused: whether a service asked for it, and the step that
// called that service. Noted when it is refused, before the failure unwinds the services.
struct RefusedAllocation {
  bool in_service = false;
  CallerPlace step;
};
RefusedAllocation refused_allocation;

// Memory held from the start and given back when an allocation fails, so that the report and
// the ending after it do not fail for want of memory as well.
constexpr size_t kReserveBytes = 256 * 1024;
void* memory_reserve = nullptr;

constexpr size_t kReportSize = 160;  // the longest report, with room to spare

int service_depth = 0;
CallerPlace logic_caller;
bool report_written = false;  // the fatal report of this run has gone out
bool ending = false;
bool trap_ending = false;
ConsoleRouting console_routing;
bool console_routing_known = false;  // set at start, once the console has been found

// The ending sequence shared by all three ends; never returns.
[[noreturn]] void RunEnding(EndCause cause, int exit_status, int error_code = 0) {
  ending = true;
  CloseAllFiles();
  ClosePrinterChannel();
  if (cause != EndCause::None && InputIsConsole() && OutputIsConsole()) {
    WriteDirect("\r\n");
    WriteDirect(kKeyWaitText);
    Screen().image.cursor_visible = true;
    PresentScreen();
    platform::SleepMs(200);  // stands for the busy count before the wait
    DiscardTypeAhead();
    ReadKey();
    DiscardTypeAhead();
    WriteDirect("\r\n");
  }
  Screen().image.cursor_visible = true;
  PresentScreen();
  if (trap_ending) {
    ending = false;
    report_written = false;
    AbandonOutputRequest();
    throw RunEnded{exit_status, error_code};
  }
  platform::ExitProcess(exit_status);
}

// The one-line report of `code` failed at `at`, built in `report` without memory, since the
// lack of it may be the failure; gives its length.
size_t BuildReport(ErrorCode code, FailureLocation at, char (&report)[kReportSize]) {
  std::string_view text = MessageText(code);
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", at.segment, at.offset);
  size_t used = 0;
  for (std::string_view piece : {std::string_view("\r\n"), text.empty() ? std::string_view("Unprintable error") : text,
                                 std::string_view(" in "), std::string_view("module "), kModuleName,
                                 std::string_view(" at address "), std::string_view(address),
                                 std::string_view("\r\n")}) {
    const size_t count = std::min(piece.size(), kReportSize - used);
    std::memcpy(report + used, piece.data(), count);
    used += count;
  }
  return used;
}

// Ends the run when memory is refused and none is left in reserve: the report, if it is not
// out yet, goes straight to standard output, and the terminal goes back by the way that needs
// no memory.
[[noreturn]] void EndWithNoMemoryLeft() {
  platform::FlushOutput();
  if (!report_written) {
    char report[kReportSize];
    const size_t size = BuildReport(ErrorCode::OutOfMemory, LocationOf(logic_caller), report);
    (void)!write(1, report, size);
  }
  platform::EmergencyGiveBack();
  _exit(255);
}

// Memory refused before the console is even known (static objects included): the message
// alone, as for any start without the memory it needs.
[[noreturn]] void EndStartWithNoMemory() {
  static const char kText[] = "Out of memory";
  platform::EmergencyGiveBack();
  (void)!write(1, kText, sizeof kText - 1);
  _exit(255);
}

// Called by the allocator when it refuses memory: notes the place, gives back the reserve, so
// that the failure can be thrown and reported, and fails the allocation. Before the run has
// begun, or with the reserve spent already, the run ends here.
void NoteRefusedAllocation() {
  if (!console_routing_known) EndStartWithNoMemory();
  refused_allocation = {service_depth > 0, logic_caller};
  if (memory_reserve == nullptr) EndWithNoMemoryLeft();
  std::free(memory_reserve);
  memory_reserve = nullptr;
  throw std::bad_alloc();
}

// Takes the reserve and installs the handler before any other static object of the tool is
// made, so that no refusal goes unnoted, theirs included.
struct MemoryWatch {
  MemoryWatch() {
    std::set_new_handler(NoteRefusedAllocation);
    // From malloc: a refusal here is no failure yet, and must not throw.
    memory_reserve = std::malloc(kReserveBytes);
  }
};
__attribute__((init_priority(101))) MemoryWatch memory_watch;

}  // namespace

std::string_view MessageText(ErrorCode code) {
  for (const auto& entry : kMessageCatalogue) {
    if (entry.code == code) return entry.text;
  }
  return {};
}

FailureLocation LocationOf(const CallerPlace& where) {
  // The file's base name only, so that the pair does not depend on where the tree lies.
  std::string_view file = where.file;
  if (size_t slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char ch : file) hash = (hash ^ static_cast<uint8_t>(ch)) * 16777619u;
  return {static_cast<uint16_t>((hash >> 16) ^ hash), static_cast<uint16_t>(where.line)};
}

ServiceCall::ServiceCall(const CallerPlace& caller) {
  if (service_depth++ == 0) logic_caller = caller;
}

ServiceCall::~ServiceCall() { --service_depth; }

void RaiseError(ErrorCode code, CallerPlace caller) {
  if (ending && !trap_ending) platform::ExitProcess(255);  // a failure while ending: just end
  FailureLocation at = LocationOf(service_depth > 0 ? logic_caller : caller);
  AbandonOutputRequest();
  char report[kReportSize];
  WriteDirect({report, BuildReport(code, at, report)});
  report_written = true;
  RunEnding(EndCause::Error, 255, static_cast<int>(code));
}

void RaiseOutOfMemory(CallerPlace caller) {
  std::free(memory_reserve);  // given back already when it was the allocator that refused
  memory_reserve = nullptr;
  RaiseError(ErrorCode::OutOfMemory, refused_allocation.in_service ? refused_allocation.step : caller);
}

void EndProgram(CallerPlace caller) {
  FinishPrinterChannel(caller);
  RunEnding(EndCause::None, 0);
}

void BreakProgram() {
  DiscardTypeAhead();
  WriteDirect(kBreakText);
  FinishPrinterChannel();
  RunEnding(EndCause::Break, 0);
}

void TrapEndingForTesting(bool on) { trap_ending = on; }

void SetConsoleRouting(const ConsoleRouting& routing) {
  console_routing = routing;
  console_routing_known = true;
}
bool InputIsConsole() { return console_routing.input_is_console; }
bool OutputIsConsole() { return console_routing.output_is_console; }
bool HasDisplay() { return console_routing.has_display; }
