// cheapest_sequences.h: the cheapest byte sequences found by hand for the measured steps on
// xterm-256color, 80x25 (and on screen's black screen), each from the terminal state the
// tool left before the step. The terminal figures check that each one draws the tool's
// screens.
#pragma once

#include <string>
#include <vector>

#include "screen_replay.h"

namespace e2e {

// The title drawn over the loading message: one frame.
std::vector<std::string> CheapestTitle();
// `keys` characters typed at the end of the first entry, a frame each.
std::vector<std::string> CheapestTyping(int keys);
// An answer cycle on row 24 under a partner list (five rows scroll).
std::string CheapestScrollingCycle();
// An answer cycle on row 24 under earlier answer cycles (the rows repeat every five).
std::string CheapestRepeatingCycle();
// The key that fills row 24 of the entry (one row scrolls).
std::string CheapestBottomEntry();
// The longest partner list asked for at the first question; `after` is the tool's screen.
std::string CheapestLongList(const Screen& before, const Screen& after);
// An answer's line end and the `lines` lines that follow it, the last of them the prompt
// where the cursor stands in `after` (the scroll region set): the text as it flows, on any of
// the terminal figures' descriptions at any size.
std::string CheapestFlow(const Screen& after, int lines);

// On screen's black screen, where a scroll brings in rows of the terminal's own background:
// an answer cycle on row 24 under a partner list, and the longest partner list asked for at
// the first question; `after` is the tool's screen.
std::string CheapestScrollingCycleWithoutBce(const Screen& after);
std::string CheapestLongListWithoutBce(const Screen& after);

}  // namespace e2e
