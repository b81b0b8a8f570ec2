// cheapest_sequences.cpp: the cheapest sequences found for the measured steps, derived by
// hand. The rules they were found by:
// - only sequences of xterm-256color's terminfo entry (REP, SU, RI, LF, CR, BS and cursor
//   moves included), the cursor shown with its `cnorm` and shaped with its `Ss`, and
//   nothing whose effect hangs on terminal state the tool cannot know (tab stops);
// - every character that changes must be written (one byte each here, all ASCII), a run of
//   six or more of one character costs less with REP (glyph plus CSI n b);
// - a row change costs at least one byte (LF), a column change too (CR or BS), so a change
//   of both costs at least two; a skip over cells already right costs the fewer of the
//   cells themselves and CSI n C;
// - a line feed on the last row of the scroll region scrolls it for one byte, and where the
//   bottom row is blank before and after, a line feed on it scrolls the whole screen alike.
// On screen's black screen (the PC's black in explicit colours on a white terminal), only
// the strings of screen's entry, which has no REP and no bce: every row a scroll brings in
// shows the terminal's own background until each of its 80 cells is written (an erase
// would leave that background too); cells that already show black blanks need not be
// written; one scroll a step, of a region from row 1, or of the whole screen where no
// region is set and the bottom row is blank before and after.
// Each sequence starts from the terminal state the tool left before the step (cursor, pen,
// scroll region); the terminal figures play it there and compare every screen with the tool's.
#include "cheapest_sequences.h"

#include <cstddef>

namespace e2e {
namespace {

const std::string kQuestion = "Please enter the number of the CRITTER that you would like";
const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";  // with its blank: the cursor
                                                                          // stands after it
const std::string kInvalid = "Invalid number. Please try again.";
const std::string kTitle = "CRITTER BREEDING COMPATABILITY INDEX";

// The cheaper of skipping `n` cells already right by writing them and by CSI n C.
std::string Skip(const std::string& cells) {
  std::string move = "\x1b[" + std::to_string(cells.size()) + "C";
  return move.size() < cells.size() ? move : cells;
}

// One screen row as UTF-8, from column `from` (1-based) to its last non-blank cell, with
// every run of blanks inside it skipped at the cheapest.
std::string RowFrom(const Screen& s, int row, int from) {
  std::string text;
  int last = s.columns;
  auto ch = [&](int c) { return s.cells[static_cast<size_t>((row - 1) * s.columns + c - 1)].ch; };
  while (last >= from && (ch(last) == 0 || ch(last) == ' ')) --last;
  std::string blanks;
  for (int c = from; c <= last; ++c) {
    uint32_t u = ch(c);
    if (u == 0 || u == ' ') {
      blanks += ' ';
      continue;
    }
    text += Skip(blanks);
    blanks.clear();
    text += static_cast<char>(u);  // the list and its heading are ASCII
  }
  return text;
}

// Columns `from` to `to` (1-based) of a screen row as characters, blanks included: a row
// brought in by a scroll, written in full.
std::string Cells(const Screen& s, int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) {
    uint32_t u = s.cells[static_cast<size_t>((row - 1) * s.columns + c - 1)].ch;
    text += u == 0 ? ' ' : static_cast<char>(u);  // the rows brought in are ASCII
  }
  return text;
}

}  // namespace

// From the loading message (cursor hidden after it at 1,32; the pen the terminal's own):
// CR; row 1's 21 blanks over the message by REP (6 bytes, fewer than erasing and moving
// back); yellow; the dashes by REP; LF keeps the column, so CSI 36 D gets to column 22 of
// the next row in 6 bytes (a cursor address takes 7); the title; the same to row 3 and its
// dashes; the pen back by SGR 0; CR LF LF to row 5; the question; CR LF; the prompt with
// its blank; the cursor shown and shaped as an underline. 195 bytes.
std::vector<std::string> CheapestTitle() {
  const std::string dashes = "-\x1b[35b";
  return {"\r \x1b[20b\x1b[93m" + dashes + "\n\x1b[36D" + kTitle + "\n\x1b[36D" + dashes + "\x1b[m\r\n\n" +
          kQuestion + "\r\n" + kPrompt + "\x1b[?12l\x1b[?25h\x1b[4 q"};
}

// Each key is its own character; the key that fills column 80 leaves the terminal's wrap
// pending, so CR LF puts the cursor on the next row where the entry goes on (a line feed
// alone would keep column 80). The entry starts in column 41 of row 6.
std::vector<std::string> CheapestTyping(int keys) {
  std::vector<std::string> frames;
  for (int i = 0; i < keys; ++i) {
    std::string frame(1, static_cast<char>('0' + i % 10));
    if ((40 + i + 1) % 80 == 0) frame += "\r\n";
    frames.push_back(frame);
  }
  return frames;
}

// The answer cycle under a partner list, from the cursor after the "0" on row 24, the
// scroll region set to rows 1-24: the text goes out as it flows, every line end on the
// region's last row scrolling it. CR LF (the answer's line end), LF (the empty line), the
// message, CR LF, LF, the question, CR LF, the prompt. Five scrolls cost five bytes, three
// column changes three; every character is needed: 139 bytes. Scrolling first by SU and
// then moving to each row costs 145.
std::string CheapestScrollingCycle() { return "\r\n\n" + kInvalid + "\r\n\n" + kQuestion + "\r\n" + kPrompt; }

// The same cycle on a screen of earlier cycles: the rows repeat every five rows, so after
// the scroll only row 1 (the dashes become the message) and the answer's "0" differ, and
// not scrolling at all is cheapest. Home, the message, erase the rest of the dashes, to
// row 24 column 41, a blank over the "0" and back: 49 bytes.
std::string CheapestRepeatingCycle() { return "\x1b[H" + kInvalid + "\x1b[K\x1b[24;41H \b"; }

// The key that fills row 24 column 80: write it, and the cursor's move to the next row is
// the scroll itself (CR LF on the region's last row). 3 bytes.
std::string CheapestBottomEntry() { return "1\r\n"; }

// The text as it flows from the end of the answer: CR LF (the answer's line end, which
// scrolls on the region's last row and moves down above it), then each new line written as it
// comes in, its blanks skipped at the cheapest, with LF alone after an empty line (the cursor
// is in column 1 already) and CR LF after any other; the last line, the prompt, up to the
// cursor. Every character that shows is needed, a row change costs a byte at least and so
// does a column change: CR, LF and CSI n C are in every one of the descriptions measured.
std::string CheapestFlow(const Screen& after, int lines) {
  std::string s;
  bool empty_before = false;
  for (int k = 1; k <= lines; ++k) {
    const int row = after.cursor.row - lines + k;
    s += k > 1 && empty_before ? "\n" : "\r\n";
    std::string line = RowFrom(after, row, 1);
    if (k == lines) {
      // Up to the cursor: the prompt's own blank after its text.
      int shown = 0;
      for (int c = 1; c < after.cursor.column; ++c) {
        uint32_t u = after.cells[static_cast<size_t>((row - 1) * after.columns + c - 1)].ch;
        if (u != 0 && u != ' ') shown = c;
      }
      line += Skip(std::string(static_cast<size_t>(after.cursor.column - 1 - shown), ' '));
    }
    s += line;
    empty_before = line.empty();
  }
  return s;
}

// The longest list, from the cursor after the kind number on row 6, the scroll region set
// to rows 1-24 (the tool sets it with its first frame): the text goes out as it flows. CR LF
// LF to the heading's row; the heading; each list line after CR LF, its blanks skipped at the
// cheapest; the lines that reach row 24 scroll the region with their line feeds; the question
// last, on row 24. `after` is the tool's screen, whose rows 5-24 hold the heading, the list
// and the question.
std::string CheapestLongList(const Screen& /*before*/, const Screen& after) {
  std::string s = "\r\n\n" + RowFrom(after, 5, 1);
  for (int row = 6; row <= 23; ++row) s += "\r\n" + RowFrom(after, row, 1);
  return s + "\r\nWould you like a printout (y/n)? ";
}

// The answer cycle under a partner list on screen's black screen, from the cursor after the
// "0" on row 24, column 42, no region set, the pen light grey on black. Row 25 is blank
// before and after, so line feeds on it scroll the whole screen, and its blank comes up to
// row 20, the empty line after the answer; rows 21-25 come in and are written in full. LF
// to row 25; for each row LF (the scroll), its columns 42-80, CR and its columns 1-41,
// which leaves the cursor in column 42 for the next LF; last RI and BS to row 24, column
// 41: 1 + 5 x 82 + 3 = 414 bytes. Setting the region instead (7 bytes, and the cursor
// placed anew) brings in row 20 as well.
std::string CheapestScrollingCycleWithoutBce(const Screen& after) {
  std::string s = "\n";
  for (int row = 21; row <= 25; ++row) s += "\n" + Cells(after, row, 42, 80) + "\r" + Cells(after, row, 1, 41);
  return s + "\x1bM\b";
}

// The longest list on screen's black screen, from the cursor after the kind number on row
// 6, no region set, rows 7-25 black blanks, the pen light grey on black. The three rows a
// scroll brings in are written in full, so they had better be full list lines, not the
// short last line or the question: the region is set to rows 1-k (which homes the cursor),
// VPA goes to row 8, where the heading stands until the scroll, and the text goes out as it
// flows, each CR LF on row k scrolling the region; after the third row brought in, CR and
// VPA go on to row k+1, below the region, where line feeds move again down to the question
// on row 24. k is the row that costs least.
std::string CheapestLongListWithoutBce(const Screen& after) {
  std::string best;
  for (int k = 8; k <= 23; ++k) {
    std::string s = "\x1b[1;" + std::to_string(k) + "r\x1b[8d" + RowFrom(after, 5, 1);
    for (int row = 6; row <= k; ++row) s += "\r\n" + (row > k - 3 ? Cells(after, row, 1, 80) : RowFrom(after, row, 1));
    s += "\r\x1b[" + std::to_string(k + 1) + "d";
    for (int row = k + 1; row <= 23; ++row) s += RowFrom(after, row, 1) + "\r\n";
    s += "Would you like a printout (y/n)? ";
    if (best.empty() || s.size() < best.size()) best = s;
  }
  return best;
}

}  // namespace e2e
