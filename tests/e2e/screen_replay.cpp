// screen_replay.cpp: screens taken from libvterm, bytes replayed into a fresh libvterm,
// screens compared, frames written for the ncurses reference program.
#include "screen_replay.h"

#include <fstream>

namespace e2e {
namespace {

// Every cell of `screen` read from libvterm.
std::vector<ScreenCell> CellsOf(VTermScreen* screen, int rows, int columns) {
  // Cells are stored row by row, so 0-based row r, column c sits at index r * columns + c.
  // Difference and WriteReferenceFrames index by that order.
  std::vector<ScreenCell> cells;
  cells.reserve(static_cast<size_t>(rows * columns));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) cells.push_back(CellOf(screen, r, c));
  }
  return cells;
}

// Whether a cell shows no character.
bool IsBlank(const ScreenCell& c) { return c.ch == 0 || c.ch == ' '; }

// Whether two cells look the same: a blank shows only its background (and reverse video).
bool SameLook(const ScreenCell& a, const ScreenCell& b) {
  // A cell never written (0) and a written space count as the same character here.
  if (IsBlank(a) != IsBlank(b) || a.bg != b.bg || a.reverse != b.reverse) return false;
  // Reverse video paints a blank in its foreground colour, so fg matters for a reversed blank and
  // is ignored for a plain one.
  if (IsBlank(a)) return !a.reverse || a.fg == b.fg;
  return a.ch == b.ch && a.fg == b.fg && a.bold == b.bold && a.blink == b.blink && a.underline == b.underline;
}

// A cell for a message.
std::string Describe(const ScreenCell& c) {
  return "U+" + std::to_string(c.ch) + " fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
         (c.bold ? " bold" : "") + (c.blink ? " blink" : "") + (c.reverse ? " reverse" : "");
}

// The terminal's cursor-shape code (DECSCUSR) for a shape; 0 for the terminal's own
// (blinking block), which needs no code.
int ShapeCode(const Screen& s) {
  // Added to the blinking code: a blinking underline gives 3, a steady one 4.
  int steady = s.cursor_blink ? 0 : 1;
  switch (s.cursor_shape) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE: return 3 + steady;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return 5 + steady;
    default: return s.cursor_blink ? 0 : 2;
  }
}

}  // namespace

Screen Snapshot(const PtyRun& run) {
  Screen s;
  s.rows = run.rows;
  s.columns = run.columns;
  s.cells = CellsOf(run.screen, run.rows, run.columns);
  s.cursor = Cursor(run);
  s.cursor_visible = run.cursor_visible;
  s.cursor_shape = run.cursor_shape;
  s.cursor_blink = run.cursor_blink;
  return s;
}

ReplayTerminal::ReplayTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer rather than a copy; the fourth slot is the
  // terminal-property callback.
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, OnProp, nullptr, nullptr, nullptr, nullptr,
  };
  // Set before the reset below, so that the properties the reset announces reach OnProp. libvterm
  // holds on to `this`, so the object must stay at its address.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// Frees the screen and state layers too, as they belong to the VTerm.
ReplayTerminal::~ReplayTerminal() { vterm_free(vt_); }

int ReplayTerminal::OnProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<ReplayTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
  if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = val->boolean;
  // Nonzero accepts the change; libvterm does not store a property whose callback returns 0.
  return 1;
}

// Input continues from the current state: a sequence cut off at the end of `bytes` is completed by
// the next call.
void ReplayTerminal::Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

Screen ReplayTerminal::Shows() const {
  Screen s;
  s.rows = rows_;
  s.columns = columns_;
  s.cells = CellsOf(screen_, rows_, columns_);
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0, Screen's cursor from 1, as Cursor() does for a PtyRun.
  s.cursor = {pos.row + 1, pos.col + 1};
  s.cursor_visible = cursor_visible_;
  s.cursor_shape = cursor_shape_;
  s.cursor_blink = cursor_blink_;
  return s;
}

// Returns an empty string when both look the same. Sizes are checked first because one index walks
// both cell lists.
std::string Difference(const Screen& want, const Screen& got) {
  if (want.rows != got.rows || want.columns != got.columns) return "the sizes differ";
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < want.cells.size() && shown < 3; ++i) {
    if (SameLook(want.cells[i], got.cells[i])) continue;
    // Turns the index back into a place from 1: with 80 columns, index 165 is row 3, column 6.
    int row = static_cast<int>(i) / want.columns + 1, column = static_cast<int>(i) % want.columns + 1;
    out += "cell " + std::to_string(row) + "," + std::to_string(column) + ": want " + Describe(want.cells[i]) +
           ", shows " + Describe(got.cells[i]) + "\n";
    ++shown;
  }
  if (want.cursor_visible != got.cursor_visible) out += "the cursor's visibility differs\n";
  // A cursor meant to be hidden may stand anywhere and have any shape.
  if (want.cursor_visible && (want.cursor.row != got.cursor.row || want.cursor.column != got.cursor.column))
    out += "cursor at " + std::to_string(got.cursor.row) + "," + std::to_string(got.cursor.column) + ", want " +
           std::to_string(want.cursor.row) + "," + std::to_string(want.cursor.column) + "\n";
  if (want.cursor_visible && ShapeCode(want) != ShapeCode(got)) out += "the cursor's shape differs\n";
  return out;
}

Screen WithoutBackgroundErase(Screen s) {
  for (ScreenCell& c : s.cells) {
    // A written space keeps its background; a cell still at 0 falls back to the default colour.
    if (c.ch == 0) c.bg = -1;
  }
  return s;
}

bool WriteReferenceFrames(const std::string& path, const std::vector<ReferenceFrame>& frames) {
  std::ofstream out(path);
  for (const ReferenceFrame& f : frames) {
    const Screen& s = f.screen;
    // The cursor goes out counted from 0.
    out << "frame " << f.scrolled << ' ' << s.cursor.row - 1 << ' ' << s.cursor.column - 1 << ' '
        << (s.cursor_visible ? 1 : 0) << ' ' << ShapeCode(s) << ' ' << (f.insert ? 1 : 0) << '\n';
    char cell[48];
    for (int r = 0; r < s.rows; ++r) {
      std::string line;
      for (int c = 0; c < s.columns; ++c) {
        const ScreenCell& sc = s.cells[static_cast<size_t>(r * s.columns + c)];
        // One bit per attribute: bold with reverse gives 5.
        int flags = (sc.bold ? 1 : 0) | (sc.blink ? 2 : 0) | (sc.reverse ? 4 : 0) | (sc.underline ? 8 : 0);
        // The character is in hexadecimal, the colours in decimal: a plain "A" in default colours
        // is written 41:-1:-1:0.
        std::snprintf(cell, sizeof cell, "%s%x:%d:%d:%d", c ? " " : "", sc.ch, sc.fg, sc.bg, flags);
        line += cell;
      }
      out << line << '\n';
    }
  }
  // Flushing first brings out late write errors; a failed open or earlier write also leaves the
  // stream failed, giving false.
  return static_cast<bool>(out.flush());
}

}  // namespace e2e
