// pty_support.h: runs the real tool in a pseudo-terminal with libvterm as the terminal, and
// lets end-to-end tests type keys, wait for screen states, and read cells, cursor and modes.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// How to start the tool.
struct StartOptions {
  std::string term = "xterm-256color";  // TERM; empty leaves it unset
  int rows = 25;
  int columns = 80;
  std::string working_dir;              // empty: the test's own directory
  std::vector<std::string> environment; // extra "NAME=value" entries; without a
                                        //   NESTMATE_PRINTER, printing goes to
                                        //   working_dir/printer.out
  std::string stdin_path;               // non-empty: standard input from this file
  std::string stdout_path;              // non-empty: standard output to this file
                                        //   (the pty stays the controlling terminal)
  bool zero_size = false;               // the pty reports a size of 0x0 (the terminal
                                        //   emulator keeps rows x columns)
  std::string background;               // what the terminal answers when asked for its
                                        //   background colour ("rgb:ffff/ffff/ffff");
                                        //   empty: it does not know the question
  std::string binary = NESTMATE_BINARY;
  std::vector<std::string> arguments;   // after the program name
  std::vector<int> ignored_signals;     // ignored when the tool starts, as nohup or a shell's
                                        //   background job leaves them
  rlim_t file_size_limit = RLIM_INFINITY;  // the largest file it may write (ulimit -f), bytes
};

// One escape sequence or lone control byte the tool sent, where it began in the stream.
struct SentSequence {
  size_t offset = 0;
  std::string bytes;
};

// The tool's output stream as a terminal parser sees it: its control sequences, and how
// well formed its text is.
struct StreamScan {
  enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };
  State state = State::Ground;
  std::string pending;                  // the sequence being collected
  size_t pending_offset = 0;
  int utf8_left = 0;                    // continuation bytes still due
  uint32_t utf8_code = 0;
  size_t utf8_errors = 0;               // malformed UTF-8 in text
  size_t c1_codes = 0;                  // U+0080..U+009F in text, or raw C1 bytes
  std::vector<SentSequence> sequences;  // every complete sequence, in order
};

// One running tool and the terminal it draws on.
struct PtyRun {
  pid_t pid = -1;
  int master = -1;                 // our side of the pty (non-blocking)
  int slave = -1;                  // kept open to read the terminal settings at any time
  int rows = 25;
  int columns = 80;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  termios settings_before{};       // the terminal settings before the tool started
  termios settings_after{};        // ... and right after it ended
  std::string output;              // every byte the tool sent
  StreamScan scan;
  bool reaped = false;
  int wait_status = 0;
  bool traced = false;             // a tracer waits for the process (trace_support.h), so
                                   //   Pump leaves noticing its end to the tracer
  rusage usage{};                  // the process's resource use, once reaped
  // What the terminal reported through its callbacks.
  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink = true;
  bool altscreen_seen = false;     // a switch to the alternate screen happened
  bool reverse_seen = false;       // reverse video of the whole screen was set
  int mouse_mode = 0;
  int bells = 0;
  std::string background;          // the answer to the background question (see StartOptions)
  int background_asked = 0;        // times the tool asked for the background colour
  std::vector<std::string> unrecognised;  // sequences libvterm did not know

  PtyRun() = default;
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;
  ~PtyRun();  // kills a tool that is still running
};

// Starts the tool; false (with a gtest failure) when the pty or the process cannot be made.
bool StartTool(PtyRun& run, const StartOptions& options = {});
// Reads what the tool sent, waiting at most `timeout_ms` for the first byte; feeds it to
// the terminal. Also notices the end of the process. Returns whether bytes came.
bool Pump(PtyRun& run, int timeout_ms);
// Notes the end of the process, with its wait status, as Pump does (for a tracer, whose own
// waits take the end).
void TakeEnd(PtyRun& run, int wait_status, const rusage& usage);
// Pumps until `done` holds or `timeout_ms` passes; returns whether it held.
bool WaitFor(PtyRun& run, const std::function<bool()>& done, int timeout_ms = 5000);
// Waits until the terminal settings show raw mode (no echo, no canonical input).
bool WaitForRawMode(PtyRun& run, int timeout_ms = 5000);
// Waits until row `row` (from 1) reads `text` (trailing blanks ignored).
bool WaitForRow(PtyRun& run, int row, std::string_view text, int timeout_ms = 5000);
// Waits until some row reads `text` exactly; returns the row, or 0.
int WaitForAnyRow(PtyRun& run, std::string_view text, int timeout_ms = 5000);
// Waits for the end of the process and drains its last output.
bool WaitForExit(PtyRun& run, int timeout_ms = 5000);
// Starts the tool in `dir` and brings it to the first question, ending the pause with
// Ctrl+K (Home: nothing on an empty entry). Returns false with a gtest failure otherwise.
bool StartAtPrompt(PtyRun& run, StartOptions options);

// Starts the tool, keeps the emulator's own answers from it, and once the tool has asked
// the terminal its questions (the keyboard protocol's, and the device attributes), sends
// `answers` as the terminal's. False with a gtest failure when it never asks.
bool StartAndAnswer(PtyRun& run, const StartOptions& options, std::string_view answers);

// Types a key every 100 ms until the tool ends (the key wait drops keys typed before it
// begins); returns whether it ended.
bool HitKeyUntilExit(PtyRun& run, int timeout_ms = 5000);

// Sends bytes as typed keys, draining the tool's output meanwhile so neither side stalls.
void SendKeys(PtyRun& run, std::string_view bytes);
void SendSignal(PtyRun& run, int signal);
// Closes the terminal under the tool (both pty ends on our side).
void ClosePty(PtyRun& run);

// A cell as a test looks at it. Colours: -1 the default, -2 a direct (RGB) colour, else
// the palette index.
struct ScreenCell {
  uint32_t ch = 0;       // the character; 0 for a cell never written
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};
ScreenCell CellAt(const PtyRun& run, int row, int column);  // row and column from 1
// The cell of a libvterm screen at `row`, `column` (from 0), as a test looks at it.
ScreenCell CellOf(VTermScreen* screen, int row, int column);
// The row as UTF-8, cells never written read as blanks, trailing blanks removed.
std::string RowText(const PtyRun& run, int row);
// The whole screen, one numbered row a line, for failure messages.
std::string ScreenDump(const PtyRun& run);
struct CursorPlace {
  int row = 0;
  int column = 0;
};
CursorPlace Cursor(const PtyRun& run);  // from 1

// The terminal's settings now, read from our slave end.
termios CurrentSettings(const PtyRun& run);
bool InRawMode(const termios& t);
// Whether two settings are the same in every flag, control character and speed.
bool SameSettings(const termios& a, const termios& b);
std::string DescribeSettings(const termios& t);
// The exit code, or -1 while running or when ended by a signal.
int ExitCode(const PtyRun& run);
// The signal that ended the process, or 0.
int EndSignal(const PtyRun& run);

// The sequences sent from `offset` on that do something other than draw text, move the
// cursor, set colours, scroll, erase, ring the bell or show, hide and shape the cursor:
// mode changes, character-set switches, strings (OSC, DCS...; the background colour's
// question aside), resets, unknown controls.
std::vector<std::string> ForeignSequences(const PtyRun& run, size_t offset = 0);
// The terminal modes that the tool's sequences leave different from the terminal's
// defaults (cursor shown, auto margins on, every other mode off, no keyboard protocol
// pushed, normal keypad).
std::vector<std::string> ModesLeftChanged(const PtyRun& run);
// The last cursor-shape code of the Linux console's `CSI ? n c`, or -1.
int LinuxCursorCode(const PtyRun& run);
// Whether the terminal's current pen is the default one (colours and attributes reset).
bool PenIsDefault(const PtyRun& run);
// Whether the terminal is as the tool found it after its end: the same settings, the
// cursor shown in its first shape, no mode left changed, the pen reset, never switched to
// the alternate screen.
::testing::AssertionResult TerminalGivenBack(const PtyRun& run);
// Escapes control bytes for messages.
std::string Printable(std::string_view bytes);

// A fresh directory for one run, with the data fixture in it unless asked otherwise.
struct TempDir {
  std::string path;
  explicit TempDir(bool with_data = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Makes a fresh directory under the temp dir; removed by RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string& dir);
// A data file of the right shape: 8955 pairs, then the names "Kind1".."Kind251", CR LF lines.
std::string DataFixtureText();
// Writes DataFixtureText() as dir/nestmate.dat.
void WriteDataFixture(const std::string& dir);
// Writes `text` into the FIFO at `path` once the tool opens it for reading, and closes it,
// pumping the terminal meanwhile; false when that does not happen within `timeout_ms`.
bool FeedFifo(PtyRun& run, const std::string& path, std::string_view text, int timeout_ms = 5000);

}  // namespace e2e
