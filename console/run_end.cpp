// run_end.cpp: the message catalogue, the fatal report, the break end, the normal end, and
// the one ending sequence they share.
#include "console/run_end.h"

#include <algorithm>
#include <cstdio>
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
char* memory_reserve = new (std::nothrow) char[kReserveBytes];

int service_depth = 0;
CallerPlace logic_caller;
bool ending = false;
bool trap_ending = false;
ConsoleRouting console_routing;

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
    AbandonOutputRequest();
    throw RunEnded{exit_status, error_code};
  }
  platform::ExitProcess(exit_status);
}

// Called by the allocator when it refuses memory: notes the place, then fails the allocation
// as it fails with no handler at all.
void NoteRefusedAllocation() {
  refused_allocation = {service_depth > 0, logic_caller};
  throw std::bad_alloc();
}
// Installed before main runs, so that no refusal goes unnoted.
[[maybe_unused]] const std::new_handler kHandlerBefore = std::set_new_handler(NoteRefusedAllocation);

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
  std::string_view text = MessageText(code);
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", at.segment, at.offset);
  // Built in place: the report must not need memory, since the lack of it may be its cause.
  char report[160];
  size_t used = 0;
  for (std::string_view piece : {std::string_view("\r\n"), text.empty() ? std::string_view("Unprintable error") : text,
                                 std::string_view(" in "), std::string_view("module "), kModuleName,
                                 std::string_view(" at address "), std::string_view(address),
                                 std::string_view("\r\n")}) {
    const size_t count = std::min(piece.size(), sizeof report - used);
    std::memcpy(report + used, piece.data(), count);
    used += count;
  }
  WriteDirect({report, used});
  RunEnding(EndCause::Error, 255, static_cast<int>(code));
}

void RaiseOutOfMemory(CallerPlace caller) {
  delete[] memory_reserve;
  memory_reserve = nullptr;
  try {
    RaiseError(ErrorCode::OutOfMemory, refused_allocation.in_service ? refused_allocation.step : caller);
  } catch (const std::bad_alloc&) {
    // Short of memory even for the ending: what is written goes out, and the terminal goes
    // back by the way that needs none.
    platform::FlushOutput();
    platform::EmergencyGiveBack();
    _exit(255);
  }
}

void EndProgram() { RunEnding(EndCause::None, 0); }

void BreakProgram() {
  DiscardTypeAhead();
  WriteDirect(kBreakText);
  RunEnding(EndCause::Break, 0);
}

void TrapEndingForTesting(bool on) { trap_ending = on; }

void SetConsoleRouting(const ConsoleRouting& routing) { console_routing = routing; }
bool InputIsConsole() { return console_routing.input_is_console; }
bool OutputIsConsole() { return console_routing.output_is_console; }
bool HasDisplay() { return console_routing.has_display; }
