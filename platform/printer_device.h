// printer_device.h: what each machine gives the printer port (printer_port.h), and all it
// gives: the system's calls for opening, writing and locking the printer, for the spooler's
// process, and the classing of the system's error codes. Nothing here decides how long to
// wait or what a name means; each machine implements it in its own printer.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

// A system handle, as a number: a descriptor or process id (POSIX), a HANDLE (Windows).
using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle kNoDevice = -1;
// The deadline of a step that must not wait.
inline constexpr int64_t kNoWait = -1;
// A spooler ended for outliving its time gets this long to be gone, each time.
inline constexpr int64_t kStopGraceMs = 1000;
// The longest a spooler gets to finish its input when the run ends without the port's close
// (a signal, a hangup, standard output refusing): the printer timeout, but no more than this,
// as the run has ended already.
inline constexpr int64_t kLastDitchWaitMs = 2000;

// What the printer name named, as the machine found it once opened.
enum class PortKind : uint8_t {
  Device,   // a character device (a parallel port, /dev/null, LPT1, NUL)
  Fifo,     // a FIFO or named pipe with its reader
  File,     // a regular file, appended to and locked per printout
  Spooler,  // a command reading the printout on its standard input
};

// The machine's side of the open port, in the system's own terms.
struct PortDevice {
  DeviceHandle handle = kNoDevice;   // what the bytes are written to: the device, FIFO, pipe or
                                     //   file, or our end of the spooler's pipe
  DeviceHandle spooler = kNoDevice;  // the spooler's process: its id, leader of its own process
                                     //   group (POSIX), or its handle (Windows)
  DeviceHandle watch = kNoDevice;    // what holds the spooler's end: a pidfd, readable once it has
                                     //   ended (POSIX), or the job holding all it started (Windows)
  DeviceHandle write_done = kNoDevice;  // Windows: the event of a device's overlapped writes
  bool parallel = false;       // POSIX: a parallel port; failed writes are classed by its status
  bool abort_was_set = false;  // POSIX: the driver's abort-on-error flag as found, put back
};

// Which step of the port met a failure: the machine's classing of an error code the system
// gives depends on it.
enum class PrinterStep : uint8_t { Open, Write };

// How a spooler stands when asked.
enum class SpoolerState : uint8_t { Running, EndedWell, Failed };

// What is left of a wait until `deadline` (of MonotonicMs), in milliseconds, at least 0: the
// one thing the port gives its machines.
int MsUntil(int64_t deadline);

// The value of environment variable `name` in the process's own environment, in UTF-8;
// nothing when it is not set.
std::optional<std::string> EnvironmentText(const char* name);
// The name of the machine's first parallel printer (never created).
const char* DefaultPrinterName();

// Opens `name` for writing, never waiting: a device or FIFO as it is, a regular file for
// appending, created when missing where `may_create` (never under a device's name). Says
// what it opened in `kind`; the device stays non-blocking (or overlapped).
PrinterStatus OpenDevice(const std::string& name, bool may_create, PortDevice& device, PortKind& kind);
// Starts `command` under the machine's shell in a group of its own, its standard input a pipe
// whose end (non-blocking) becomes the device, its output and error the null device. Should
// the run end without the port's close, it gets `last_wait_ms` to finish its input before it
// and all it started are ended.
PrinterStatus StartSpooler(const std::string& command, int64_t last_wait_ms, PortDevice& device);
// Hands `byte` over with one write; while the device would block, waits until `deadline` (of
// MonotonicMs), or not at all for kNoWait. Ok, Busy (kNoWait, it would wait), Timeout (the
// deadline came), or the failure's class. After Busy it is asked again with the same byte.
PrinterStatus WriteDeviceByte(PortDevice& device, uint8_t byte, int64_t deadline);
// Whether `name` still names the regular file the device has open (not when the file was
// deleted or renamed, or another stands under the name).
bool StillNamed(const PortDevice& device, const std::string& name);
// Takes a file's printout lock without waiting: false only when another holds it (a file
// system without locks counts as taken).
bool TryLockPrintout(PortDevice& device);
void UnlockPrintout(PortDevice& device);
// Whether the spooler still runs, else how it ended (well: exit status 0). Once it has said
// that the spooler ended, it is not asked again.
SpoolerState AskSpooler(PortDevice& device);
// Waits at most `ms` for the spooler to end; returns sooner when it does.
void AwaitSpoolerEnd(PortDevice& device, int ms);
// Ends the spooler and all it started: gently first, `forcibly` when that was not enough.
void EndSpooler(PortDevice& device, bool forcibly);
// Closes the device (a file's lock goes with it; a spooler's input ends).
void CloseDevice(PortDevice& device);
// Lets go of the spooler's process, ended or not.
void ReleaseSpooler(PortDevice& device);

// For the ends that come without the port's close (an ending signal, a hangup, standard
// output refusing): ends the spooler that runs now, if any, as the close would: its input
// closed, the time its start was given to finish, then it and all it started ended.
// Async-signal-safe, for a signal's handler too; every signal waits meanwhile.
void EndSpoolerAtLastDitch();

}  // namespace platform
