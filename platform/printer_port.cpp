// printer_port.cpp: the printer port's policy over the machine's primitives: the printer's
// name and timeout read from the environment, the open by kind, one byte at a time never
// waiting longer than the timeout, a file's lock per printout, and the spooler waited for at
// the close and ended with all it started when it outlives its time.
#include "platform/printer_port.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace platform {
namespace {

constexpr const char* kPrinterVariable = "NESTMATE_PRINTER";
constexpr const char* kTimeoutVariable = "NESTMATE_PRINTER_TIMEOUT";
constexpr int64_t kLongestTimeoutSeconds = 1000000;  // a larger number counts as this
constexpr int kLockStepLongestMs = 20;  // lock retries start at 1 ms and double up to this

PrinterPort run_port;  // the one behind platform.h

bool IsOpen(const PrinterPort& port) { return port.device.handle != kNoDevice; }

// A wait ran out: the printer is not ready, and nothing later waits for it again.
PrinterStatus TimedOut(PrinterPort& port) {
  port.stuck = true;
  return PrinterStatus::Timeout;
}

// Whether the spooler has ended; its answer is then in spooler_result.
bool SpoolerEnded(PrinterPort& port) {
  if (port.spooler_ended) return true;
  const SpoolerState state = AskSpooler(port.device);
  if (state == SpoolerState::Running) return false;
  port.spooler_ended = true;
  port.spooler_result = state == SpoolerState::EndedWell ? PrinterStatus::Ok : PrinterStatus::Fault;
  return true;
}

// Waits until the spooler has ended or `deadline` has come; whether it ended.
bool AwaitSpooler(PrinterPort& port, int64_t deadline) {
  while (!SpoolerEnded(port)) {
    const int left = MsUntil(deadline);
    if (left == 0) return false;
    AwaitSpoolerEnd(port.device, left);
  }
  return true;
}

// Ends a spooler that outlived its time, and whatever it started: gently, then forcibly when
// it has not ended within the grace. One that does not even end then is left to the system.
void StopSpooler(PrinterPort& port) {
  for (bool forcibly : {false, true}) {
    if (SpoolerEnded(port)) return;
    EndSpooler(port.device, forcibly);
    AwaitSpooler(port, MonotonicMs() + kStopGraceMs);
  }
}

// Before a file's printout: a file deleted, renamed or replaced since the last one is let
// go, and the name opened anew (made as at first), so that the printout lands in the file
// the user looks at, never in one that no name reaches.
PrinterStatus FollowTheName(PrinterPort& port) {
  if (StillNamed(port.device, port.settings.name)) return PrinterStatus::Ok;
  CloseDevice(port.device);
  port.device.handle = kNoDevice;
  return OpenDevice(port.settings.name, port.settings.from_variable, port.device, port.kind);
}

// Takes a file's lock for the printout that begins. Other runs hold it only while they
// print, so it is tried again in short steps, at most the timeout.
PrinterStatus LockPrintout(PrinterPort& port, PrinterWait wait) {
  int64_t deadline = -1;
  int step_ms = 1;
  while (!TryLockPrintout(port.device)) {
    if (wait == PrinterWait::No) return PrinterStatus::Busy;
    if (deadline < 0) deadline = MonotonicMs() + port.settings.timeout_ms;
    const int left = MsUntil(deadline);
    if (left == 0) return TimedOut(port);
    SleepMs(std::min(left, step_ms));
    step_ms = std::min(step_ms * 2, kLockStepLongestMs);
  }
  port.locked = true;
  return PrinterStatus::Ok;
}

}  // namespace

int MsUntil(int64_t deadline) { return static_cast<int>(std::clamp<int64_t>(deadline - MonotonicMs(), 0, INT_MAX)); }

int64_t PrinterTimeoutMs(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultPrinterTimeoutMs;
  int64_t seconds = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return kDefaultPrinterTimeoutMs;
    seconds = std::min(seconds * 10 + (*at - '0'), kLongestTimeoutSeconds);
  }
  return seconds * 1000;
}

PrinterSettings PrinterSettingsFromEnvironment() {
  PrinterSettings settings;
  std::optional<std::string> name = EnvironmentText(kPrinterVariable);
  settings.from_variable = name && !name->empty();
  settings.name = settings.from_variable ? *name : DefaultPrinterName();
  std::optional<std::string> timeout = EnvironmentText(kTimeoutVariable);
  settings.timeout_ms = PrinterTimeoutMs(timeout ? timeout->c_str() : nullptr);
  return settings;
}

PrinterStatus OpenPort(PrinterPort& port, const PrinterSettings& settings) {
  if (IsOpen(port)) return PrinterStatus::Ok;
  port.settings = settings;
  if (settings.name.starts_with('|')) {
    port.kind = PortKind::Spooler;
    return StartSpooler(settings.name.substr(1), std::min(settings.timeout_ms, kLastDitchWaitMs), port.device);
  }
  // The default printer is never made; a name from the variable only where no device is.
  return OpenDevice(settings.name, settings.from_variable, port.device, port.kind);
}

PrinterStatus WritePortByte(PrinterPort& port, uint8_t byte, PrinterWait wait) {
  if (!IsOpen(port)) return PrinterStatus::Unavailable;
  // A spooler that has already failed is noticed at the next byte, without waiting for it.
  if (port.kind == PortKind::Spooler && SpoolerEnded(port) && port.spooler_result != PrinterStatus::Ok) {
    return PrinterStatus::Fault;
  }
  // A printout shared with other runs is held for this one from its first byte to its end.
  if (port.kind == PortKind::File && !port.locked) {
    PrinterStatus ready = FollowTheName(port);
    if (ready == PrinterStatus::Ok && port.kind == PortKind::File) ready = LockPrintout(port, wait);
    if (ready != PrinterStatus::Ok) return ready;
  }
  const int64_t deadline = wait == PrinterWait::No ? kNoWait : MonotonicMs() + port.settings.timeout_ms;
  const PrinterStatus status = WriteDeviceByte(port.device, byte, deadline);
  return status == PrinterStatus::Timeout ? TimedOut(port) : status;
}

void EndPortPrintout(PrinterPort& port) {
  if (!IsOpen(port) || !port.locked) return;
  UnlockPrintout(port.device);
  port.locked = false;
}

PrinterStatus ClosePort(PrinterPort& port, PrinterWait wait) {
  if (IsOpen(port)) {
    EndPortPrintout(port);
    CloseDevice(port.device);  // a spooler reads what is left, then its input ends
    port.device.handle = kNoDevice;
    port.close_deadline = MonotonicMs() + port.settings.timeout_ms;
  }
  PrinterStatus status = PrinterStatus::Ok;
  if (port.device.spooler != kNoDevice) {
    if (port.stuck) {
      StopSpooler(port);
      status = PrinterStatus::Timeout;
    } else if (!SpoolerEnded(port)) {
      if (wait == PrinterWait::No) return PrinterStatus::Busy;
      if (!AwaitSpooler(port, port.close_deadline)) {
        StopSpooler(port);
        status = PrinterStatus::Timeout;
      }
    }
    if (status == PrinterStatus::Ok) status = port.spooler_result;
    ReleaseSpooler(port.device);
  }
  port = PrinterPort{};
  return status;
}

PrinterStatus OpenPrinterPort() {
  if (IsOpen(run_port)) return PrinterStatus::Ok;
  return OpenPort(run_port, PrinterSettingsFromEnvironment());
}

PrinterStatus WritePrinterByte(uint8_t byte, PrinterWait wait) { return WritePortByte(run_port, byte, wait); }

void EndPortPrintout() { EndPortPrintout(run_port); }

PrinterStatus ClosePrinterPort(PrinterWait wait) { return ClosePort(run_port, wait); }

}  // namespace platform
