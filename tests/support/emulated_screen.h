// emulated_screen.h: a terminal emulator (libvterm) fed with the renderer's bytes, and what
// it shows read as a terminal of a given description shows it (with or without bce): the
// cells and the cursor that differ from a screen image, for the renderer's tests and its
// fuzz target.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen_image.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_caps.h"

namespace emulated {

using platform::Cell;
using platform::ScreenImage;
using platform::TerminalCaps;

// A terminal emulator fed with the renderer's bytes.
struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink = true;

  Emulator(int rows, int cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      auto* self = static_cast<Emulator*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
      if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
      if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell CellAt(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state, &pos);
    return pos;
  }
};

// How a cell must look on a terminal of `caps`: PC colours in PC order, light grey and
// black as the terminal's own colours (on the black screen, as colours 7 and 0 like the
// others), bright as bold with 8 colours or none.
struct Look {
  bool blank;
  char32_t ch;
  int fg;  // -1: the terminal's own
  int bg;
  bool bold;
  bool blink;
};
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline Look Expected(const TerminalCaps& caps, Cell c) {
  int fg = c.attr & 15, bg = (c.attr >> 4) & 7;
  Look look{platform::IsBlankGlyph(c.ch), platform::Cp437ToUnicode(c.ch), -1, -1, false,
            (c.attr & 0x80) != 0 && !caps.blink.empty()};
  const bool own = !caps.black_screen;
  if (caps.colors >= 16) {
    look.fg = fg == 7 && own ? -1 : kAnsi[fg & 7] + (fg & 8);
  } else if (caps.colors == 8) {
    look.fg = (fg & 7) == 7 && own ? -1 : kAnsi[fg & 7];
    look.bold = fg >= 8;
  } else {
    look.bold = fg >= 8 && !caps.bold.empty();
  }
  if (caps.colors >= 8 && (bg != 0 || !own)) look.bg = kAnsi[bg];
  return look;
}

inline int IndexOf(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

// The background a terminal of `caps` shows in `cell` (-1: its own). The emulator fills
// what an erase or a scroll brings in with the current background whatever the description
// says, as a terminal with bce does; those cells alone hold no character (a blank written,
// once or repeated, holds U+0020; a cell never written holds none and shows the terminal's
// own background anyway). A terminal without bce shows its own background there, whatever
// the pen was.
inline int ShownBackground(const TerminalCaps& caps, const VTermScreenCell& cell) {
  if (cell.chars[0] == 0 && !caps.erases_with_background) return -1;
  return IndexOf(cell.bg, false);
}

// What the terminal shows of the image: `rows` x `cols` from image row `top` and column
// `left` on (0-based), and whether the insert cursor is the cell under it in reverse video.
struct Window {
  int rows, cols;
  int top = 0, left = 0;
  bool reversed_cursor = false;
};

// The first few cells where the emulated screen, as a terminal of `caps` shows it, differs
// from the image as far as the window shows it; empty when none does.
inline std::vector<std::string> CellFaults(const Emulator& emu, const ScreenImage& image, const TerminalCaps& caps,
                                    Window w) {
  std::vector<std::string> faults;
  const int rows = std::min(w.rows, image.height), cols = std::min(w.cols, image.width);
  for (int r = 0; r < rows && faults.size() < 3; ++r) {
    for (int c = 0; c < cols && faults.size() < 3; ++c) {
      Cell cell = image.cells[static_cast<size_t>((r + w.top) * image.width + c + w.left)];
      Look want = Expected(caps, cell);
      VTermScreenCell got = emu.CellAt(r, c);
      bool got_blank = got.chars[0] == 0 || got.chars[0] == ' ';
      int got_bg = ShownBackground(caps, got);
      bool reversed = w.reversed_cursor && image.cursor_visible && image.cursor_half_block &&
                      r == std::min(image.cursor_row - w.top, rows) - 1 &&
                      c == std::min(image.cursor_column - w.left, cols) - 1;
      bool ok = (got.attrs.reverse != 0) == reversed &&
                (want.blank ? got_blank && got_bg == want.bg
                            : got.chars[0] == want.ch && IndexOf(got.fg, true) == want.fg &&
                                  got_bg == want.bg && (got.attrs.bold != 0) == want.bold &&
                                  (got.attrs.blink != 0) == want.blink);
      if (!ok) {
        std::ostringstream fault;
        fault << "cell " << r + 1 << "," << c + 1 << " code " << int(cell.ch) << " attr " << int(cell.attr)
              << " shows U+" << std::hex << got.chars[0] << std::dec << " fg " << IndexOf(got.fg, true)
              << " bg " << got_bg << " bold " << got.attrs.bold << " blink " << got.attrs.blink << " reverse "
              << got.attrs.reverse;
        if (got_bg == -1 && want.bg != -1) fault << " (the terminal's own background)";
        faults.push_back(fault.str());
      }
    }
  }
  return faults;
}

// What differs in the cursor: where it is when shown (on a smaller terminal, within the
// window), whether it shows where the terminal can hide it, and its shape where the terminal
// can shape it. Empty when nothing does.
inline std::vector<std::string> CursorFaults(const Emulator& emu, const ScreenImage& image, const TerminalCaps& caps,
                                             Window w) {
  std::vector<std::string> faults;
  const int rows = std::min(w.rows, image.height), cols = std::min(w.cols, image.width);
  if (!caps.civis.empty() && emu.cursor_visible != image.cursor_visible) {
    faults.push_back(std::string("the cursor is ") + (emu.cursor_visible ? "shown" : "hidden"));
  }
  if (!image.cursor_visible) return faults;
  VTermPos pos = emu.Cursor();
  int row = std::min(image.cursor_row - w.top, rows) - 1, col = std::min(image.cursor_column - w.left, cols) - 1;
  if (pos.row != row || pos.col != col) {
    faults.push_back("the cursor is at " + std::to_string(pos.row + 1) + "," + std::to_string(pos.col + 1) +
                     ", not " + std::to_string(row + 1) + "," + std::to_string(col + 1));
  }
  int shape = image.cursor_half_block ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE;
  if (!caps.ss.empty() && emu.cursor_shape != shape) faults.push_back("the cursor has shape " + std::to_string(emu.cursor_shape));
  return faults;
}

}  // namespace emulated
