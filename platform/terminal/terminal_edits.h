// terminal_edits.h: the renderer's cost model: the edits it may send besides cursor moves
// (cursor_moves.h) and attribute changes, what each is made of on one terminal, what it
// costs in bytes, and where it may be used at all. The frame builder (renderer.cpp,
// scroll_ways.cpp, row_ways.cpp) tries the edits a frame can use and keeps the cheapest way;
// it never asks for a capability by name.
//
// edit                 made of          bytes                      used only where
// -------------------  ---------------  -------------------------  --------------------------------------
// clear the screen     clear            |clear|                    a repaint
// erase to row end     el               |el|                       the cells erased are to be blanks
// erase to screen end  ed               |ed|                       the same, from the cursor to the end
// repeat a glyph       rep (%p1%c...)   glyph + |rep tail(n)|      right after the glyph, ending two
//                                                                  columns short of the margin
// delete characters    dch1, dch        min(n |dch1|, |dch(n)|)    the row ends at the terminal's margin
//                                                                  and lies in the scroll region (else
//                                                                  terminals ignore it), and the cells
//                                                                  after them really moved
// insert blanks        ich1, ich        min(n |ich1|, |ich(n)|)    the same
// insert glyphs        smir ... rmir    |smir| + glyphs + |rmir|   the row ends at the margin and the
//                                                                  cells after them really moved; no
//                                                                  move and no write into the last
//                                                                  column in between
// scroll up            ind, indn, csr   n |ind| (or |indn(n)|)     the rows really moved (scroll_ways.cpp);
//                                                                  the region is the text's rows, set
//                                                                  with every repaint
// show the cursor      cnorm            |cnorm|, or of its parts   only the parts that undo what changed
//                                       those that undo civis, or  since, where the rest are modes in
//                                       the insert shape           cnorm's state already
//
// Blanks brought in (by an erase, a deletion at the row's end, the blanks inserted, a scroll)
// take the erase pen's background. On the black screen of a terminal without bce they show
// the terminal's own background instead, which no cell has: there erasing is not used at
// all, and what a shift or a scroll brings in is written in the same frame.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/terminal_caps.h"

namespace platform {

// An edit sent with a count: its one-cell string n times or its counted string, whichever is
// shorter, made once and kept.
struct CountedEdit {
  std::string unit;               // the edit for one cell; empty when the terminal lacks it
  ExpansionCache counted;         // by count
  std::vector<std::string> best;  // by count, sized at the first use; empty until made
  // The shortest string for n (1 <= n < counted.limit); empty when the terminal has neither.
  const std::string& Get(int n);
  bool Available() const { return !unit.empty() || !counted.cap.empty(); }
};

// The edits of one terminal, for one size, as far as they may be used there.
struct TerminalEdits {
  std::string el, ed;           // erases; empty where they may not be used
  std::string smir, rmir;       // insert mode: both or neither
  CountedEdit dch, ich;         // delete characters, insert blanks
  ExpansionCache rep_tail;      // by count: what repeats the glyph just written; empty: no rep
  ExpansionCache indn;          // by count: the scroll of the region without moving the cursor
  std::string cnorm_after_civis;  // the parts of cnorm that undo civis, and those that undo
  std::string cnorm_after_shape;  //   the insert shape, where each alone does (see SplitCnorm);
                                  //   empty: cnorm whole
};

// Makes `c` fit for the black screen it asks for: none without 8 colours; and where clearing
// and erasing leave the terminal's own background, which no cell of the screen has, they are
// left out: whatever they leave would have to be written again, which costs more than writing
// it at once. Scrolls and shifts stay: what they bring in is written in the same frame.
void FitBlackScreen(TerminalCaps& c);
// The edits of `caps` (fitted for the black screen where it is used) on a terminal of the
// given size; `tracked_shapes` are the strings the renderer shows its two cursor shapes by.
void InitTerminalEdits(TerminalEdits& e, const TerminalCaps& caps, int width, int height,
                       const std::array<std::string, 2>& tracked_shapes);

}  // namespace platform
