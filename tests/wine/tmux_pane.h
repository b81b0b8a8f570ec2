// tmux_pane.h: runs a console program in a pane of a private tmux server, types keys into it,
// and reads its screen back as cells with their colours: the test bench for the Windows
// console program, which runs under wine in a terminal we do not emulate ourselves.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_command.h"

namespace tmux {

// A colour as the terminal was told it: its default, an index (0-255), or 24-bit RGB.
struct Colour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int value = 0;  // the index, or 0xRRGGBB
  bool operator==(const Colour&) const = default;
};
inline constexpr Colour kDefault{};
inline constexpr Colour Indexed(int index) { return {Colour::Kind::Indexed, index}; }

// One cell of the pane: its character as UTF-8 (a blank for an empty cell) and attributes.
struct Cell {
  std::string glyph = " ";
  Colour fg, bg;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

// The pane as tmux holds it. Rows and columns count from 1, as on the PC's screen.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::vector<Cell>> cells;  // height rows of width cells
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;

  const Cell& At(int row, int column) const { return cells.at(row - 1).at(column - 1); }
  // The text of a row, trailing blanks cut.
  std::string Row(int row) const;
  // The first row (from 1) whose text is `text`; 0 when none is.
  int FindRow(std::string_view text) const;
  // The whole screen as text, one line per row: for failure messages.
  std::string Text() const;
};

// Turns one row of `tmux capture-pane -p -e` (text with SGR sequences) into `width` cells.
std::vector<Cell> ParseCapturedRow(std::string_view line, int width);

// A program running in a width x height pane of its own tmux server, which ends with it.
// The pane stays as the program left it after its end, so that its last screen can be read.
class Pane {
 public:
  // Starts `command` (a shell command line) with `environment` ("NAME=value") added.
  Pane(const std::string& command, int width = 80, int height = 25,
       const std::vector<std::string>& environment = {});
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  bool started() const { return started_; }

  // Types keys by tmux's names ("a", "Enter", "C-c", "M-x", "F11", "Left").
  void SendKeys(std::initializer_list<std::string_view> keys);
  // Sends bytes as they are, for sequences that no key name stands for.
  void SendBytes(std::string_view bytes);
  // Makes the pane width x height, as a terminal window resized would.
  void Resize(int width, int height);

  // The screen now.
  Screen Capture() const;
  // Captures until `holds` is true of the screen or `timeout_ms` passes; the last screen is
  // kept in `last` (when given) for the failure message.
  bool WaitFor(const std::function<bool(const Screen&)>& holds, int timeout_ms = 10000,
               Screen* last = nullptr) const;
  // Waits until some row reads `text` exactly; returns the row, or 0.
  int WaitForRow(std::string_view text, int timeout_ms = 10000, Screen* last = nullptr) const;
  // Waits for the program to end; its exit status (128 + the signal when a signal ended it,
  // as a shell says it), or nothing when it did not end in time.
  std::optional<int> WaitForExit(int timeout_ms = 10000) const;

 private:
  std::string Tmux(const std::string& arguments) const;  // runs one tmux command line

  std::string server_;           // the -L socket name, unique to this pane
  run_command::TempTree files_;  // where the pane's shell leaves the program's exit status
  bool started_ = false;
};

}  // namespace tmux
