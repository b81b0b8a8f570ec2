// screen_replay.h: whole screens as a terminal emulator shows them, for the terminal
// figures: taken from a run, or made by playing bytes into a fresh emulator, compared cell
// for cell, and written as frames for the ncurses reference program.
#pragma once

#include <string>
#include <vector>

#include "pty_support.h"

namespace e2e {

// One screen: every cell's look, the cursor and its shape.
struct Screen {
  int rows = 0;
  int columns = 0;
  std::vector<ScreenCell> cells;  // rows x columns, row 1 first
  CursorPlace cursor;             // from 1
  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink = true;
};

// What the run's terminal shows now.
Screen Snapshot(const PtyRun& run);

// A fresh terminal emulator of the harness's kind (UTF-8, alternate screen allowed) that
// bytes are played into.
class ReplayTerminal {
 public:
  ReplayTerminal(int rows, int columns);
  ~ReplayTerminal();
  ReplayTerminal(const ReplayTerminal&) = delete;
  ReplayTerminal& operator=(const ReplayTerminal&) = delete;

  // Plays bytes as a terminal receives them.
  void Feed(const std::string& bytes);
  // What it shows now.
  Screen Shows() const;

 private:
  static int OnProp(VTermProp prop, VTermValue* val, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, columns_;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
};

// "" when the two screens look the same to a user (blanks compared by their background
// only, the cursor's shape only where it shows); else the first differences.
std::string Difference(const Screen& want, const Screen& got);

// The screen as a terminal without bce shows it: the emulator fills what an erase or a
// scroll brings in with the current background, and those cells alone hold no character;
// such a terminal shows its own background there.
Screen WithoutBackgroundErase(Screen s);

// One screen for the ncurses reference program, and how it came about.
struct ReferenceFrame {
  Screen screen;
  int scrolled = 0;     // rows 1 to the last but one scrolled up this many times since the last frame
  bool insert = false;  // the editor's insert mode
};

// Writes frames in the reference program's input form; false when the file cannot be written.
bool WriteReferenceFrames(const std::string& path, const std::vector<ReferenceFrame>& frames);

}  // namespace e2e
