// run_end.cpp: the message catalogue, the fatal report, the break end, the normal end, and
// the one ending sequence they share.
#include "console/run_end.h"

#include <cstdio>
#include <string>

#include "console/field_reader.h"
#include "console/keyboard.h"
#include "console/printer_channel.h"
#include "console/text_screen.h"
#include "platform/console_device.h"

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
  std::string report = "\r\n";
  report += text.empty() ? std::string_view("Unprintable error") : text;
  report += " in ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += address;
  report += "\r\n";
  WriteDirect(report);
  RunEnding(EndCause::Error, 255, static_cast<int>(code));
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

void SetConsoleRouting(const ConsoleRouting& routing) { console_routing = routing; }
bool InputIsConsole() { return console_routing.input_is_console; }
bool OutputIsConsole() { return console_routing.output_is_console; }
bool HasDisplay() { return console_routing.has_display; }
