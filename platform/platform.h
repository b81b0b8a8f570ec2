// platform.h: the seam between the console services and the machine under them, all that
// console/ asks of it: the console taken over and given back with its facts, the frame out,
// redirected standard input and output, the wait for input, the clock, the printer port, the
// data file, and the process's end. One header, no system header in it. What every machine
// shares is written once beside it: the console's take-over sequence and frames (console.h),
// the standard streams (standard_streams.h), the printer port's policy (printer_port.h, over
// the primitives of printer_device.h), the hand-out of a wait's inputs, and the terminal
// engine in platform/terminal/; below them each machine gives only its primitives, in a
// folder of its own (platform/posix/, platform/windows/), so that console/ and app/ build
// unchanged on another. The state behind the seam: console.h's ConsoleState and emergency
// give-back, standard_streams.h's StandardStreams, printer_port.h's PrinterPort, and each
// machine's in its console.h (and POSIX's signals.h). Names cross it in UTF-8. Failures come
// back as classes of the seam's own, which the console services name as errors; every wait
// but the one for a key has an end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/screen_image.h"

namespace platform {

// --- The process and the console --------------------------------------------------------

// Makes sure that no file the tool opens can become standard input, output or error where
// one of them was closed at start. Called first thing, before anything opens a file.
void HoldStandardStreams();

// Facts about the console, fixed when it is taken over.
struct ConsoleFacts {
  bool input_is_console = false;   // standard input is the console's keyboard
  bool output_is_console = false;  // standard output is the console's display
  bool has_display = false;        // a console to draw on and read keys from, whatever the
                                   //   standard streams are (a terminal of the session)
  int width = 80;                  // the display's size at start; 80x25 without a display
  int height = 25;                 //   or when the console reports none
};

// Finds the console and takes it over (keys read one by one, the platform's own break
// handling off, its description read), and gives its facts. Called once at start; safe
// without any console.
ConsoleFacts TakeOverConsole();
// Gives back everything TakeOverConsole changed (settings, cursor shape and visibility,
// colours, scroll region); the screen content stays. Safe to call twice.
void GiveBackConsole();
// Ends the process with `status` after GiveBackConsole and a final flush of standard output
// (which ends it as a failure instead when standard output refuses the last bytes).
[[noreturn]] void ExitProcess(int status);

// The last-ditch end, for a run that has no memory left: each step needs none.
// Gives the console back as it was found, by what was prepared for it beforehand.
void EmergencyGiveBack();
// Writes `count` bytes straight to standard output, past its buffer, as far as it takes them.
void WriteOutputNow(const char* bytes, size_t count);
// Ends the process with `status` at once.
[[noreturn]] void ExitNow(int status);

// The full path of the running executable's own file, as the system recorded it when the
// program started (not a guess from the command line or PATH); empty when it cannot be had.
std::string ExecutablePath();
// The help's list of the environment variables this platform's tool reads, with their
// defaults, and where its manual is: each platform has its own printer names and settings.
std::string_view EnvironmentHelp();
// This platform's own ways of asking for help, beside -h and --help (/? and -? on Windows).
std::vector<std::string_view> HelpOptions();
// The command line's arguments after the program's name, in UTF-8 as the user typed them (on
// Windows read from the wide command line: the narrow `argv` holds the code page's guess).
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// The standard stream a text of the command line's answers goes to.
enum class TextStream : uint8_t { kOutput, kError };
// Writes all of `text` (UTF-8) to standard output or error and flushes it: to a console as
// the characters it names, whatever the console's code page; elsewhere as its very bytes.
// False when the stream refuses it, errno then saying why.
bool WriteText(TextStream stream, std::string_view text);

// --- The frame out ----------------------------------------------------------------------

// Sends what changed on the screen since the last call, and flushes; the image's scrolls are
// those since the last frame handed over (the caller counts anew after each). No-op without
// a display.
void Present(const ScreenImage& image);
// Sounds the console bell (at the next Present or flush).
void RingBell();

// --- Redirected standard input and output -----------------------------------------------

// Bytes for standard output when it is not the console: buffered, flushed by FlushOutput,
// before every wait for input, and at the end. When standard output refuses them (a full
// disk, a reader that has gone, a descriptor closed at start), the flush ends the run as a
// failure: the console given back, then the platform's own end for a reader that has gone,
// else one line on standard error and status 255.
void WriteOutput(const uint8_t* bytes, size_t count);
void FlushOutput();
// What ReadInput gives instead of bytes when a break came or the keyboard has something.
inline constexpr std::ptrdiff_t kInputInterrupted = -1;
// Waits for standard input (when it is not the console) and reads up to `count` bytes of it:
// their number, 0 at its end, or kInputInterrupted when a break came or the keyboard has
// keys first, so that the caller can look at the keyboard for a break and ask again. The
// wait has no end of its own: a writer that keeps the input open and silent holds it.
std::ptrdiff_t ReadInput(uint8_t* bytes, size_t count);

// --- The wait for input -----------------------------------------------------------------

// What happened while waiting.
struct InputEvents {
  bool break_pressed = false;  // Ctrl+Break
  bool pause_pressed = false;  // the pause key (where the console reports it)
  bool key_down = false;       // any key went down, modifiers alone included where they can be seen
  bool no_keyboard = false;    // there is no keyboard: no key can ever come, and nothing waited
};
// Waits for keys, a break, the end of a size change or the timeout (milliseconds; -1 waits
// without end) and appends the decoded keys to `keys`, in the order they were typed. Returns
// at the first event; keys typed after a break or the pause key come with the next call.
// Without a keyboard it returns at once, with a break that came meanwhile.
InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys);
// Whether the keyboard has sent the start of a key whose rest, or the end of the Esc wait
// that tells a lone Esc, is still due.
bool KeyIncomplete();

// --- The clock --------------------------------------------------------------------------

// Milliseconds of a monotonic clock.
int64_t MonotonicMs();
// Sleeps without reading keys, after the screen and standard output have gone out.
void SleepMs(int ms);

// --- The printer port -------------------------------------------------------------------

// How a step of the printer port ended; every value but Ok and Busy is a failure class.
enum class PrinterStatus : uint8_t {
  Ok,
  Busy,              // the step would have to wait; asked again with PrinterWait::UpToTimeout
  Unavailable,       // not there: cannot be opened, not a device, no reader, no unit
  OutOfPaper,        // the driver's paper-out, or no room left on the medium
  Timeout,           // not ready: off line, or it took no byte (or did not end) within the timeout
  Fault,             // the printer's error line, or the spooler went away or failed
  PermissionDenied,  // write protected or not allowed
  IoError,           // any other failure
};

// Whether a step may wait for the printer: No answers Busy where it would have to, so that
// the caller can show the screen first; UpToTimeout waits at most the printer timeout.
enum class PrinterWait : uint8_t { No, UpToTimeout };

// Opens the printer for writing; never waits. Only one port is open at a time; opening an
// open port does nothing and succeeds.
PrinterStatus OpenPrinterPort();
// Hands one byte to the open port with one write. A printout shared with other runs (a
// file) is held for this run from its first byte until EndPortPrintout, so that printouts
// never mix; before that first byte, a file that its name no longer names (deleted, renamed,
// replaced) is let go and the name opened anew. A spooler that has already ended in failure
// is a Fault here.
PrinterStatus WritePrinterByte(uint8_t byte, PrinterWait wait);
// The printout so far is whole: what held it for this run is let go. Sends nothing.
void EndPortPrintout();
// Closes the port (sends nothing). For a spooler it then waits until its command has ended,
// at most the timeout after its input was closed: Ok when it ended well, Fault when it failed
// or was killed, Timeout when it did not end, in which case it (with everything it started)
// is ended. Busy, with PrinterWait::No, while the spooler still runs. After a timeout of the
// port the spooler is ended at once. The port is closed after any answer but Busy. A run
// that ends without it (a signal, a hangup) still has its spooler ended, by the machine.
// The policy of these four is written once, in printer_port.cpp.
PrinterStatus ClosePrinterPort(PrinterWait wait);

// --- The data file ----------------------------------------------------------------------

// How a step of the data file ended; every value but Ok is a failure class.
enum class FileStatus : uint8_t {
  Ok,
  NotFound,      // no such file, or a name no file can have
  PathNotFound,  // a folder of the path is missing or is none, or its links go round
  TooManyFiles,  // no free handle, in the process or the system
  AccessDenied,  // not allowed, a directory, or a file too large or unfit to be read so
  Locked,        // held or locked by another program
  DriveFailed,   // the drive failed, or lost the file
  NoSuchUnit,    // the device or unit asked for does not exist
  NotReady,      // no disk, a drive that does not answer, or a pipe no writer came to in time
  MediaError,    // a medium the drive cannot read, or damaged data on it
  NoMemory,      // the system has no memory for it
  Other,         // any other refusal
};

// An open data file; kNoFile for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Opens the file `name` (relative to the current directory) for reading, without waiting on
// a device that is not ready; a pipe waits a few seconds for a writer to appear. Bytes that
// came with that wait go into `first` (`got` of them, at most `size`), the first of the data.
FileStatus OpenDataFile(std::string_view name, FileHandle& handle, uint8_t* first, size_t size, size_t& got);
// Reads up to `size` bytes: `got` of them, 0 at the end of the data.
FileStatus ReadDataFile(FileHandle handle, uint8_t* bytes, size_t size, size_t& got);
// Closes the file; closing answers nothing the tool could act on.
void CloseDataFile(FileHandle handle);

}  // namespace platform
