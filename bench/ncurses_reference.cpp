// ncurses_reference.cpp: draws a list of screens with ncurses (idlok, scrollok, a scroll
// region over every row but the last) into a file, so that the terminal figures can set its
// bytes beside the tool's for the same screens. Input: frames as the measuring program writes
// them; output: the terminal bytes, and on standard output the byte count at the end of each
// frame.
#include <curses.h>
#include <term.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One cell as the terminal showed it: colours are palette indexes, -1 the terminal's own.
struct FrameCell {
  unsigned ch = ' ';
  int fg = -1;
  int bg = -1;
  int flags = 0;  // 1 bold, 2 blink, 4 reverse, 8 underline
};

// One screen to draw and how it came about.
struct Frame {
  int scrolled = 0;     // rows 1 to the last but one scrolled up this many times since the last frame
  int cursor_row = 0;   // 0-based
  int cursor_col = 0;
  bool show_cursor = false;
  int cursor_shape = 0;  // the terminal's cursor-shape code (DECSCUSR); 0 none asked for
  bool insert = false;   // the editor's insert mode, which a terminal without shapes shows by cvvis
  std::vector<std::vector<FrameCell>> rows;
};

// Reads the frames: a header line "frame scrolled row col visible shape insert", then one
// line a row of "ch:fg:bg:flags" cells in hex and decimal.
bool ReadFrames(const char* path, int rows, std::vector<Frame>& frames) {
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    if (word != "frame") return false;
    Frame f;
    int visible = 0, insert = 0;
    in >> f.scrolled >> f.cursor_row >> f.cursor_col >> visible >> f.cursor_shape >> insert;
    f.show_cursor = visible != 0;
    f.insert = insert != 0;
    std::string line;
    std::getline(in, line);
    for (int r = 0; r < rows && std::getline(in, line); ++r) {
      std::istringstream cells(line);
      std::vector<FrameCell> row;
      std::string cell;
      while (cells >> cell) {
        FrameCell c;
        if (std::sscanf(cell.c_str(), "%x:%d:%d:%d", &c.ch, &c.fg, &c.bg, &c.flags) != 4) return false;
        row.push_back(c);
      }
      f.rows.push_back(std::move(row));
    }
    if (static_cast<int>(f.rows.size()) != rows) return false;
    frames.push_back(std::move(f));
  }
  return !frames.empty();
}

// The colour pair for (fg, bg), made on first use; pair 0 is the terminal's own colours.
short PairOf(int fg, int bg) {
  if (fg < 0 && bg < 0) return 0;
  static std::map<std::pair<int, int>, short> pairs;
  auto found = pairs.find({fg, bg});
  if (found != pairs.end()) return found->second;
  short n = static_cast<short>(pairs.size() + 1);
  init_pair(n, static_cast<short>(fg), static_cast<short>(bg));
  pairs[{fg, bg}] = n;
  return n;
}

// Puts every cell of the frame into the window; ncurses sends only what changed.
void PutCells(const Frame& f) {
  for (size_t r = 0; r < f.rows.size(); ++r) {
    for (size_t c = 0; c < f.rows[r].size(); ++c) {
      const FrameCell& fc = f.rows[r][c];
      attr_t attrs = A_NORMAL;
      if (fc.flags & 1) attrs |= A_BOLD;
      if (fc.flags & 2) attrs |= A_BLINK;
      if (fc.flags & 4) attrs |= A_REVERSE;
      if (fc.flags & 8) attrs |= A_UNDERLINE;
      wchar_t text[2] = {static_cast<wchar_t>(fc.ch == 0 ? ' ' : fc.ch), 0};
      cchar_t cell;
      setcchar(&cell, text, attrs, PairOf(fc.fg, fc.bg), nullptr);
      mvwadd_wch(stdscr, static_cast<int>(r), static_cast<int>(c), &cell);
    }
  }
}

FILE* terminal_out = nullptr;  // where the screen's bytes go

// Writes one byte of a string that ncurses itself does not send.
int PutByte(SCREEN*, int ch) { return std::fputc(ch, terminal_out); }

// Asks for a cursor shape the way an ncurses program must: the terminal's Ss, sent at once
// after ncurses' own output.
void SendCursorShape(SCREEN* screen, int shape) {
  static int sent = -1;
  if (shape == 0 || shape == sent) return;
  char* ss = tigetstr(const_cast<char*>("Ss"));
  if (ss == nullptr || ss == reinterpret_cast<char*>(-1)) return;
  tputs_sp(screen, tiparm(ss, shape), 1, PutByte);
  sent = shape;
}

}  // namespace

// ncurses_reference FRAMES OUTPUT [TERM [ROWS COLUMNS]]: draws every frame in turn on a
// terminal of type TERM (xterm-256color when not given) of the frames' size (80x25 when not
// given).
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s FRAMES OUTPUT [TERM [ROWS COLUMNS]]\n", argv[0]);
    return 2;
  }
  const int rows = argc == 6 ? std::atoi(argv[4]) : 25, cols = argc == 6 ? std::atoi(argv[5]) : 80;
  std::vector<Frame> frames;
  if (!ReadFrames(argv[1], rows, frames)) {
    std::fprintf(stderr, "%s: cannot read the frames\n", argv[1]);
    return 1;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", std::to_string(rows).c_str(), 1);
  setenv("COLUMNS", std::to_string(cols).c_str(), 1);
  FILE* out = terminal_out = std::fopen(argv[2], "w");
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr) return 1;
  SCREEN* screen = newterm(argc >= 4 ? argv[3] : "xterm-256color", out, in);
  if (screen == nullptr) return 1;
  start_color();
  use_default_colors();
  idlok(stdscr, TRUE);
  setscrreg(0, rows - 2);
  // The cursor's look: hidden, normal, or where the terminal has no shapes of its own (Ss)
  // very visible for insert mode, as the tool shows it there.
  char* ss = tigetstr(const_cast<char*>("Ss"));
  const bool shapes = ss != nullptr && ss != reinterpret_cast<char*>(-1);
  int visible = -1;
  for (const Frame& f : frames) {
    if (f.scrolled > 0) {
      scrollok(stdscr, TRUE);
      wscrl(stdscr, f.scrolled);
    }
    // No scrolling while the cells go in: a cell in the last column must not move the text.
    scrollok(stdscr, FALSE);
    PutCells(f);
    const int look = !f.show_cursor ? 0 : f.insert && !shapes ? 2 : 1;
    if (visible != look) {
      curs_set(look);
      visible = look;
    }
    wmove(stdscr, f.cursor_row, f.cursor_col);
    wnoutrefresh(stdscr);
    doupdate();
    if (f.show_cursor) SendCursorShape(screen, f.cursor_shape);
    std::fflush(out);
    std::printf("%ld\n", std::ftell(out));
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  return 0;
}
