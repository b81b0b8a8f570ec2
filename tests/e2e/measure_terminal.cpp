// measure_terminal.cpp: the tool's terminal figures, measured on the real binary in a
// pseudo-terminal: bytes sent for each measured step beside an ncurses program drawing the
// same screens and beside the cheapest sequence found, time to the first message, and the
// cost of waiting at the prompt. Prints each figure with its target; never fails.
// Usage: measure_terminal [NCURSES_REFERENCE] [--show] [--editing]  (--show prints every step's
// bytes; --editing measures the editing and answering steps alone)
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cheapest_search.h"
#include "cheapest_sequences.h"
#include "entry_support.h"
#include "pty_support.h"
#include "screen_replay.h"

namespace {

using e2e::CursorPlace;
using e2e::PtyRun;
using e2e::Screen;
using e2e::StartOptions;

const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";
constexpr double kCheapestFactor = 1.10;  // the byte target: within this of the cheapest found

// Prints one figure: its value, its target and whether it is met.
void Figure(const char* name, double value, const char* unit, const char* relation, double target,
            const std::string& note = "") {
  bool met = std::string(relation) == "<=" ? value <= target : value < target;
  std::printf("%-46s %10.2f %-6s (target %s %.2f) %s%s%s\n", name, value, unit, relation, target,
              met ? "met" : "NOT MET", note.empty() ? "" : "  ", note.c_str());
}

// Prints why a figure could not be measured.
void Missing(const char* name, const std::string& why) { std::printf("%-46s not measured: %s\n", name, why.c_str()); }

// The median of `v` (0 when empty).
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Options for a run in `dir` on xterm-256color, 80x25.
StartOptions In(const std::string& dir) {
  StartOptions options;
  options.working_dir = dir;
  return options;
}

// --- bytes per step ------------------------------------------------------------------------

// One screen the tool showed during a step.
struct StepFrame {
  Screen screen;
  int scrolled = 0;     // rows 1 to the last but one scrolled up since the frame before (for
                        //   the ncurses program)
  bool insert = false;  // the editor's insert mode (ncurses shows it where the tool does)
};

// A step measured in bytes: the terminal as the tool left it before, every screen it then
// showed, and its bytes.
struct ByteStep {
  std::string name;
  std::string why_missing;     // non-empty: the step could not be measured
  std::string before_bytes;    // everything the tool sent before the step
  Screen before;
  bool insert_before = false;  // the editor's insert mode before the step
  bool pen_default = true;     // the terminal drew with its own pen before the step
  std::vector<StepFrame> frames;
  std::string sent;            // what the tool sent for the step
  std::vector<std::string> cheapest;  // the cheapest sequence found, frame by frame
  std::string term = "xterm-256color";  // the terminal it ran on, ncurses' too
  bool no_bce = false;         // that terminal shows its own background where an erase or a
                               //   scroll filled, whatever the pen (the emulator does not)
  double at_most = 0;          // where no cheapest sequence is known: a bound of its own
  std::string at_most_why;     //   and how it comes about
};

// Reads what is still on its way from the tool.
void Drain(PtyRun& run) {
  while (e2e::Pump(run, 1)) {
  }
}

// Starts a step at this point of the run.
void BeginStep(PtyRun& run, ByteStep& step) {
  Drain(run);
  step.before_bytes = run.output;
  step.before = e2e::Snapshot(run);
}

// Whether the terminal left the last column's wrap pending before the step (a character
// written next would go to the next row): asked of a fresh emulator that plays the bytes.
bool WrapPending(const ByteStep& step) {
  if (step.before.cursor.column != step.before.columns) return false;
  e2e::ReplayTerminal probe(step.before.rows, step.before.columns);
  probe.Feed(step.before_bytes + "x");
  return probe.Shows().cursor.column != step.before.columns;
}

// Waits for the screen a key brings and takes it as the step's next frame.
bool AwaitFrame(PtyRun& run, ByteStep& step, int scrolled, const std::function<bool()>& shows) {
  if (!e2e::WaitFor(run, shows)) {
    step.why_missing = "the screen never showed\n" + e2e::ScreenDump(run);
    return false;
  }
  Drain(run);
  step.frames.push_back({e2e::Snapshot(run), scrolled});
  step.sent = run.output.substr(step.before_bytes.size());
  return true;
}

// Whether the cursor shows at (row, column).
bool CursorAt(const PtyRun& run, int row, int column) {
  CursorPlace at = e2e::Cursor(run);
  return at.row == row && at.column == column && run.cursor_visible;
}

// The title, drawn over the loading message once a key ends the pause.
ByteStep TitleStep(const std::string& dir) {
  ByteStep step;
  step.name = "title, from the loading screen";
  PtyRun run;
  if (!e2e::StartTool(run, In(dir)) || !e2e::WaitForRawMode(run) ||
      !e2e::WaitForRow(run, 1, "Loading program, please wait...") ||
      !e2e::WaitFor(run, [&] { return !run.cursor_visible; })) {
    step.why_missing = "no loading message";
    return step;
  }
  BeginStep(run, step);
  // A key typed while the file still loads does not end the pause: type until the title shows.
  for (int tries = 0; tries < 20 && !e2e::WaitForRow(run, 6, kPromptTrimmed, 150); ++tries) e2e::SendKeys(run, "\x0b");
  AwaitFrame(run, step, 0, [&] { return CursorAt(run, 6, 41); });
  e2e::SendKeys(run, "252\r");
  e2e::WaitForExit(run);
  return step;
}

// Typing `count` characters one at a time at the end of the entry, each once the last shows;
// the line wraps three times.
ByteStep TypingStep(const std::string& dir, int count) {
  ByteStep step;
  step.name = std::to_string(count) + " characters typed, one frame each";
  PtyRun run;
  if (!e2e::StartAtPrompt(run, In(dir))) {
    step.why_missing = "no prompt";
    return step;
  }
  BeginStep(run, step);
  for (int i = 0; i < count; ++i) {
    int offset = 40 + i + 1;  // cells used after this key
    // The entry's cursor stands after its last character: on the next row once one is full.
    e2e::SendKeys(run, std::string(1, static_cast<char>('0' + i % 10)));
    if (!AwaitFrame(run, step, 0, [&] { return CursorAt(run, 6 + offset / 80, offset % 80 + 1); })) break;
  }
  e2e::SendKeys(run, "\x15" "252\r");
  e2e::WaitForExit(run);
  return step;
}

// One invalid answer given on row 24: the answer, an empty line, the message, an empty line
// and the question scroll the region by five rows.
bool AnswerCycle(PtyRun& run, ByteStep& step) {
  e2e::SendKeys(run, "0");
  if (!e2e::WaitFor(run, [&] { return e2e::RowText(run, 24) == kPromptTrimmed + " 0" && CursorAt(run, 24, 42); })) {
    step.why_missing = "the prompt never reached row 24\n" + e2e::ScreenDump(run);
    return false;
  }
  BeginStep(run, step);
  e2e::SendKeys(run, "\r");
  return AwaitFrame(run, step, 5, [&] {
    return e2e::RowText(run, 24) == kPromptTrimmed && CursorAt(run, 24, 41) &&
           e2e::RowText(run, 21) == "Invalid number. Please try again.";
  });
}

// The answer cycle under two partner lists: every row that scrolls moves for real. On a
// terminal of type `term` that answers the background question with `background` (empty:
// not at all); `name` labels it.
ByteStep ListCycleStep(const std::string& dir, const std::string& term = "xterm-256color",
                       const std::string& background = "",
                       const std::string& name = "an answer cycle under a partner list (5-row scroll)") {
  ByteStep step;
  step.name = name;
  step.term = term;
  step.no_bce = term == "screen";
  PtyRun run;
  StartOptions options = In(dir);
  options.term = term;
  options.background = background;
  if (!e2e::StartAtPrompt(run, options)) {
    step.why_missing = "no prompt";
    return step;
  }
  e2e::SendKeys(run, "1\rn\r2\rn\r");
  if (!e2e::WaitFor(run, [&] { return e2e::RowText(run, 24) == kPromptTrimmed && CursorAt(run, 24, 41); })) {
    step.why_missing = "the lists never filled the screen\n" + e2e::ScreenDump(run);
    return step;
  }
  AnswerCycle(run, step);
  e2e::SendKeys(run, "\x15" "252\r");
  e2e::WaitForExit(run);
  return step;
}

// The answer cycle on a screen of earlier answer cycles, whose rows repeat every five rows;
// then the entry filling row 24, whose line end scrolls one row.
void RepeatingCycleSteps(const std::string& dir, ByteStep& cycle, ByteStep& entry) {
  cycle.name = "an answer cycle on a screen whose rows repeat every 5 rows";
  entry.name = "the entry filling the bottom row (1-row scroll)";
  PtyRun run;
  if (!e2e::StartAtPrompt(run, In(dir))) {
    cycle.why_missing = entry.why_missing = "no prompt";
    return;
  }
  e2e::SendKeys(run, "0\r0\r0\r0\r");
  if (!AnswerCycle(run, cycle)) {
    entry.why_missing = "no answer cycle";
    return;
  }
  e2e::SendKeys(run, std::string(39, '1'));
  if (!e2e::WaitFor(run, [&] { return CursorAt(run, 24, 80); })) {
    entry.why_missing = "the entry never reached column 80";
    return;
  }
  BeginStep(run, entry);
  e2e::SendKeys(run, "1");  // fills row 24: the cursor goes to the next row, which scrolls
  AwaitFrame(run, entry, 1, [&] { return CursorAt(run, 24, 1) && e2e::RowText(run, 23).size() == 80; });
  e2e::SendKeys(run, "\x15" "252\r");
  e2e::WaitForExit(run);
}

// The kind of the shipped data with the most partners listed (1 to 248), leaving out the
// kinds that cannot be bred; 0 when the file is not there.
int LongestListKind(const std::string& path, int& partners) {
  static const std::set<int> no_breed = {30,  31,  132, 144, 145, 146, 150, 151, 172, 173, 174, 175,
                                         201, 236, 238, 239, 240, 243, 244, 245, 249, 250, 251};
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::map<int, std::set<int>> lists;
  std::string line;
  for (int pair = 0; pair < 8955 && std::getline(in, line); ++pair) {
    int first = 0, second = 0;
    if (std::sscanf(line.c_str(), "%d , %d", &first, &second) == 2 && second >= 1 && second <= 248)
      lists[first].insert(second);
  }
  int best = 0;
  partners = 0;
  for (const auto& [kind, list] : lists) {
    if (no_breed.count(kind) || kind < 1 || kind > 251) continue;
    if (static_cast<int>(list.size()) > partners) {
      partners = static_cast<int>(list.size());
      best = kind;
    }
  }
  return best;
}

// The longest partner list of the shipped data, asked for at the first question (row 6),
// on a terminal of type `term` that answers the background question with `background`
// (empty: not at all); `name` labels it, else the list's size does.
ByteStep LongListStep(const std::string& term = "xterm-256color", const std::string& background = "",
                      const std::string& name = "") {
  ByteStep step;
  step.name = name.empty() ? "longest list" : name;
  step.term = term;
  step.no_bce = term == "screen";
  const std::string data_dir = std::string(NESTMATE_SOURCE_DIR) + "/data";
  int partners = 0;
  int kind = LongestListKind(data_dir + "/nestmate.dat", partners);
  if (kind == 0) {
    step.why_missing = "no shipped data";
    return step;
  }
  const int lines = (partners + 4) / 5;
  if (name.empty())
    step.name = "longest list (" + std::to_string(partners) + " partners, " + std::to_string(lines) + " lines) from row 6";
  // Visible: the heading, 14 characters an entry, the question with "? "; a cursor address
  // to each list line.
  const double visible = 55 + 14.0 * partners + 33;
  step.at_most = 1.3 * visible + lines * double(std::string("\x1b[24;1H").size());
  step.at_most_why = "1.3 x its " + std::to_string(int(visible)) + " visible characters, and an address a line";
  // A copy of the shipped data, so that nothing of the run lands in the source tree.
  e2e::TempDir copy(false);
  std::error_code failed;
  std::filesystem::copy_file(data_dir + "/nestmate.dat", copy.path + "/nestmate.dat", failed);
  PtyRun run;
  StartOptions options = In(copy.path);
  options.term = term;
  options.background = background;
  if (failed || !e2e::StartAtPrompt(run, options)) {
    step.why_missing = "no prompt on the shipped data";
    return step;
  }
  std::string number = std::to_string(kind);
  e2e::SendKeys(run, number);
  e2e::WaitFor(run, [&] { return e2e::RowText(run, 6) == kPromptTrimmed + " " + number; });
  BeginStep(run, step);
  e2e::SendKeys(run, "\r");
  // Line ends from row 6: the entry's, an empty line, the heading's, one between list lines
  // and one after the list; those past row 24 scroll.
  const int scrolled = std::max(0, 6 + lines + 3 - 24);
  const std::string question = "Would you like a printout (y/n)?";
  AwaitFrame(run, step, scrolled, [&] {
    CursorPlace at = e2e::Cursor(run);
    return e2e::RowText(run, at.row) == question && at.column == 34 && run.cursor_visible;
  });
  e2e::SendKeys(run, "n\r252\r");
  e2e::WaitForExit(run);
  return step;
}

// What the step's terminal shows of what the emulator holds.
e2e::Screen AsShown(const ByteStep& step, const e2e::Screen& held) {
  return step.no_bce ? e2e::WithoutBackgroundErase(held) : held;
}

// The ncurses program's bytes for the step's screens (drawn after the screen before the
// step, which is not counted); -1 with `why` set when they cannot be had or do not show
// the same screens.
long NcursesBytes(const ByteStep& step, const std::string& program, std::string& why, std::string& sent) {
  if (access(program.c_str(), X_OK) != 0) {
    why = program + " is not built";
    return -1;
  }
  e2e::TempDir dir(false);
  std::vector<e2e::ReferenceFrame> frames = {{step.before, 0, step.insert_before}};
  for (const StepFrame& f : step.frames) frames.push_back({f.screen, f.scrolled, f.insert});
  if (!e2e::WriteReferenceFrames(dir.path + "/frames", frames)) {
    why = "cannot write the frames";
    return -1;
  }
  PtyRun run;
  StartOptions options = In(dir.path);
  options.binary = program;
  options.arguments = {dir.path + "/frames", dir.path + "/bytes", step.term, std::to_string(step.before.rows),
                       std::to_string(step.before.columns)};
  options.stdout_path = dir.path + "/ends";
  if (!e2e::StartTool(run, options) || !e2e::WaitForExit(run, 20000) || e2e::ExitCode(run) != 0) {
    why = "the ncurses program failed";
    return -1;
  }
  std::ifstream ends_in(dir.path + "/ends"), bytes_in(dir.path + "/bytes", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(bytes_in)), std::istreambuf_iterator<char>());
  std::vector<size_t> ends;
  for (size_t end; ends_in >> end;) ends.push_back(end);
  if (ends.size() != frames.size() || ends.back() > bytes.size()) {
    why = "the ncurses program drew " + std::to_string(ends.size()) + " of " + std::to_string(frames.size()) + " frames";
    return -1;
  }
  // Each of its screens must be the tool's.
  e2e::ReplayTerminal terminal(step.before.rows, step.before.columns);
  size_t at = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    terminal.Feed(bytes.substr(at, ends[i] - at));
    at = ends[i];
    std::string diff = e2e::Difference(frames[i].screen, AsShown(step, terminal.Shows()));
    if (!diff.empty()) {
      why = "its frame " + std::to_string(i) + " is not the tool's screen: " + diff;
      return -1;
    }
  }
  sent = bytes.substr(ends.front(), ends.back() - ends.front());
  return static_cast<long>(sent.size());
}

// "" when every screen the tool showed in the step is what its terminal shows; else what
// differs (where the tool left cells to an erase's or a scroll's fill).
std::string CheckTool(const ByteStep& step) {
  for (size_t i = 0; i < step.frames.size(); ++i) {
    std::string diff = e2e::Difference(step.frames[i].screen, AsShown(step, step.frames[i].screen));
    if (!diff.empty()) return "frame " + std::to_string(i + 1) + ": " + diff;
  }
  return "";
}

// "" when the cheapest sequence, played after what the tool sent before the step, shows
// every one of the step's screens; else what differs.
std::string CheckCheapest(const ByteStep& step) {
  if (step.cheapest.size() != step.frames.size()) return "it has no sequence for every frame";
  e2e::ReplayTerminal terminal(step.before.rows, step.before.columns);
  terminal.Feed(step.before_bytes);
  for (size_t i = 0; i < step.frames.size(); ++i) {
    terminal.Feed(step.cheapest[i]);
    std::string diff = e2e::Difference(step.frames[i].screen, AsShown(step, terminal.Shows()));
    if (!diff.empty()) return "frame " + std::to_string(i + 1) + ": " + diff;
  }
  return "";
}

// Prints one step's row: the tool's bytes, ncurses', the cheapest found, the ratio and
// whether the tool stays within the factor and at or under ncurses. A step with no
// cheapest sequence found is judged against ncurses and its own bound, where it has one.
void ReportStep(const ByteStep& step, const std::string& reference, bool show) {
  if (!step.why_missing.empty()) return Missing(step.name.c_str(), step.why_missing);
  const bool no_cheapest = step.cheapest.empty();
  size_t cheapest = 0;
  for (const std::string& s : step.cheapest) cheapest += s.size();
  std::string why, ncurses_sent;
  long ncurses = NcursesBytes(step, reference, why, ncurses_sent);
  std::string bad = no_cheapest ? "" : CheckCheapest(step);
  std::string unlike = CheckTool(step);
  double ratio = cheapest ? double(step.sent.size()) / double(cheapest) : 0;
  bool within = no_cheapest ? step.at_most <= 0 || double(step.sent.size()) <= step.at_most : ratio <= kCheapestFactor;
  // Without the ncurses figure only half the target can be judged, and the row says so.
  bool met = bad.empty() && unlike.empty() && within && (ncurses < 0 || long(step.sent.size()) <= ncurses);
  const char* verdict = "met";
  if (!met) verdict = "NOT MET";
  else if (ncurses < 0) verdict = no_cheapest ? "met against its bound only" : "met against the cheapest only";
  else if (no_cheapest) verdict = step.at_most > 0 ? "met against ncurses and its bound" : "met against ncurses only";
  char cheapest_text[16] = "-", ratio_text[16] = "-";
  if (!no_cheapest) {
    std::snprintf(cheapest_text, sizeof cheapest_text, "%zu", cheapest);
    std::snprintf(ratio_text, sizeof ratio_text, "%.2f", ratio);
  }
  std::printf("%-60s %8zu %8s %8s %6s  %s\n", step.name.c_str(), step.sent.size(),
              ncurses < 0 ? "-" : std::to_string(ncurses).c_str(), cheapest_text, ratio_text, verdict);
  if (no_cheapest && step.at_most > 0) {
    std::printf("    no cheapest sequence found for it; its bound %.0f B: %s\n", step.at_most, step.at_most_why.c_str());
  } else if (no_cheapest) {
    std::printf("    no cheapest sequence found for it\n");
  }
  if (ncurses < 0) std::printf("    ncurses not measured: %s\n", why.c_str());
  if (!bad.empty()) std::printf("    the cheapest sequence does not draw the same screens: %s\n", bad.c_str());
  if (!unlike.empty()) std::printf("    the terminal does not show what the tool drew: %s\n", unlike.c_str());
  if (show) {
    std::printf("    tool:     %s\n", e2e::Printable(step.sent).c_str());
    std::string all;
    for (const std::string& s : step.cheapest) all += s;
    std::printf("    cheapest: %s\n", e2e::Printable(all).c_str());
    std::printf("    ncurses:  %s\n", e2e::Printable(ncurses_sent).c_str());
  }
}

// Every byte step, measured and reported in a table.
void ByteFigures(const std::string& dir, const std::string& reference, bool show) {
  std::printf("%-60s %8s %8s %8s %6s  (target: <= %.2f x cheapest, <= ncurses)\n", "bytes per step", "tool",
              "ncurses", "cheapest", "ratio", kCheapestFactor);
  ByteStep title = TitleStep(dir);
  title.cheapest = e2e::CheapestTitle();
  ReportStep(title, reference, show);

  const int keys = 200;
  ByteStep typing = TypingStep(dir, keys);
  typing.cheapest = e2e::CheapestTyping(keys);
  ReportStep(typing, reference, show);

  ByteStep list_cycle = ListCycleStep(dir);
  list_cycle.cheapest = {e2e::CheapestScrollingCycle()};
  ReportStep(list_cycle, reference, show);
  // Where a scroll brings in rows of the terminal's own background, the black screen writes
  // them in full.
  ByteStep no_bce_cycle = ListCycleStep(dir, "screen", "rgb:ffff/ffff/ffff", "  ... black screen, white screen (no bce)");
  if (!no_bce_cycle.frames.empty())
    no_bce_cycle.cheapest = {e2e::CheapestScrollingCycleWithoutBce(no_bce_cycle.frames[0].screen)};
  ReportStep(no_bce_cycle, reference, show);

  ByteStep repeating, entry;
  RepeatingCycleSteps(dir, repeating, entry);
  repeating.cheapest = {e2e::CheapestRepeatingCycle()};
  entry.cheapest = {e2e::CheapestBottomEntry()};
  ReportStep(repeating, reference, show);
  ReportStep(entry, reference, show);

  ByteStep list = LongListStep();
  if (!list.frames.empty()) list.cheapest = {e2e::CheapestLongList(list.before, list.frames[0].screen)};
  ReportStep(list, reference, show);

  // The PC's black screen on a white terminal: erased with black where erasing fills with
  // the current background, and (screen) without erasing, the rows a scroll brings in
  // written in full.
  ByteStep black = LongListStep("xterm-256color", "rgb:ffff/ffff/ffff", "  ... black screen, white xterm-256color");
  // The plain screen's sequence holds there too: the pen before the step already draws
  // light grey on black, so the rows its line feeds bring in come in black.
  if (!black.frames.empty()) black.cheapest = {e2e::CheapestLongList(black.before, black.frames[0].screen)};
  ReportStep(black, reference, show);
  ByteStep no_bce = LongListStep("screen", "rgb:ffff/ffff/ffff", "  ... black screen, white screen (no bce)");
  if (!no_bce.frames.empty()) no_bce.cheapest = {e2e::CheapestLongListWithoutBce(no_bce.frames[0].screen)};
  ReportStep(no_bce, reference, show);
}

// --- editing and answering on every description and size -----------------------------------

// The descriptions and sizes the editing and answering steps are measured on.
struct Setting {
  const char* term;
  int columns, rows;
};
const Setting kSettings[] = {
    {"xterm-256color", 80, 24}, {"screen", 80, 24}, {"linux", 80, 24}, {"vt100", 80, 24},
    {"xterm-256color", 80, 25}, {"screen", 80, 25}, {"linux", 80, 25}, {"vt100", 80, 25},
    {"xterm-256color", 132, 43}, {"screen", 132, 43}, {"linux", 132, 43}, {"vt100", 132, 43},
};

// What the tool shows the cursor's look by, in insert mode or overwrite, on `term`: a matter
// of its look, so the cheapest sequences send the same (vt100 has no shapes: the cell under
// the cursor in reverse video, which is among the cells).
std::string LookString(const std::string& term, bool insert) {
  if (term == "xterm-256color") return insert ? "\x1b[2 q" : "\x1b[4 q";
  if (term == "screen") return insert ? "\x1b[34l" : "\x1b[34h";
  if (term == "linux") return insert ? "\x1b[?4c" : "\x1b[?2c";
  return "";
}

// One editing step: keys that bring the entry to where it starts (not measured), and the key
// measured.
struct EditStep {
  std::string name;
  std::vector<e2e::Key> setup;
  e2e::Key key;
};

// A long entry of words, crossing rows (three at 80 columns): 200 characters.
std::string LongEntry() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
  return text;
}

// The editing steps in order, each from where the one before left the entry.
std::vector<EditStep> EditSteps(int width) {
  using namespace e2e;
  const size_t row_cells = static_cast<size_t>(width) - kPrompt.size();  // the entry's first row
  return {
      {"a character typed", {}, Type("5")},
      {"Backspace at the end", {}, Backspace()},
      {"the character that fills the first row", {Type(std::string(row_cells - 1, '7'))}, Type("8")},
      {"Backspace to the row above", {}, Backspace()},
      {"Home in a long entry", {Clear(), Type(LongEntry())}, Home()},
      {"End in a long entry", {}, End()},
      {"Del at the start of a long entry", {Home()}, Delete()},
      {"Ctrl+Right, a word forward", {}, WordRight()},
      {"Ctrl+Left, a word back", {Right(3)}, WordLeft()},
      {"Backspace inside the first row", {Right(8)}, Backspace()},
      {"Del inside the first row", {}, Delete()},
      {"Del at the first row's last cell", {Home(), Right(row_cells - 1)}, Delete()},
      {"Left from a row's first cell", {Right(1)}, Left(1)},
      {"Backspace on the second row", {Right(12)}, Backspace()},
      {"Ins and a character inserted at the start", {Home()}, Then(InsertMode(), Type("X"))},
      {"a character inserted inside the first row", {Right(9), InsertMode()}, Type("Y")},
      {"Tab inserted", {}, Tab()},
      {"Ins off (the cursor's look) and a character typed over one", {}, Then(InsertMode(), Type("Q"))},
      {"Tab over characters", {}, Tab()},
      {"Ctrl+T: the key labels shown", {}, KeyLabels()},
      {"Ctrl+T: the key labels hidden", {}, KeyLabels()},
      {"Ctrl+E inside the first row", {Home(), Right(20)}, DeleteToEnd()},
      {"Right at the end: a blank typed", {}, Right(1)},
      {"Esc (Ctrl+U) on a long entry", {Type(LongEntry())}, Clear()},
      {"Esc (Ctrl+U) on a short entry", {Type("123")}, Clear()},
  };
}

// Sends `key` and waits until the entry shows as the editor has it.
bool PlayKey(PtyRun& run, e2e::Entry& e, const e2e::Key& key) {
  e2e::Apply(e, key, run.rows, run.columns);
  e2e::SendKeys(run, key.bytes);
  return e2e::WaitFor(run, [&] { return e2e::ShowsEntry(run, e); });
}

// Measures the editing steps on the entry `e` of `run`: each step's bytes and frame, and the
// cheapest sequence the search finds for it.
void MeasureEdits(PtyRun& run, e2e::Entry& e, const e2e::Description& d, const std::string& where,
                  std::vector<ByteStep>& out) {
  for (const EditStep& edit : EditSteps(run.columns)) {
    ByteStep step;
    step.name = where + edit.name;
    step.term = d.term;
    for (const e2e::Key& key : edit.setup) {
      if (!PlayKey(run, e, key)) step.why_missing = "its start never showed\n" + e2e::ScreenDump(run);
    }
    if (!step.why_missing.empty()) {
      out.push_back(step);
      return;
    }
    BeginStep(run, step);
    step.insert_before = e.insert;
    step.pen_default = e2e::PenIsDefault(run);
    const int row_before = e.row;
    e2e::Apply(e, edit.key, run.rows, run.columns);
    const int scrolled = row_before - e.row;
    e2e::SendKeys(run, edit.key.bytes);
    if (!AwaitFrame(run, step, scrolled, [&] { return e2e::ShowsEntry(run, e); })) {
      out.push_back(step);
      return;
    }
    step.frames.back().insert = e.insert;
    std::string look = e.insert != step.insert_before ? LookString(d.term, e.insert) : "";
    std::string cheapest;
    if (scrolled == 0) {
      cheapest = e2e::CheapestFrame(d, step.before, step.frames[0].screen, step.pen_default, WrapPending(step), look);
    } else if (scrolled == 1 && edit.key.bytes.size() == 1 && !e.insert) {
      // The key that fills the region's last row: written, and the cursor's move to the next
      // row is the scroll itself (CR LF on the region's last row).
      cheapest = edit.key.bytes + "\r\n";
    }
    if (!cheapest.empty()) step.cheapest = {cheapest};
    out.push_back(step);
  }
}

// One answer: what is typed (not measured), then Enter (measured), the new lines that show,
// the message among them (row, from the answer's row), and where the next prompt comes.
struct AnswerStep {
  const char* name;
  const char* typed;
  int message_row;  // below the answer's row
  const char* message;
  int prompt_row;   // below the answer's row
};
const AnswerStep kAnswers[] = {
    {"Enter: an invalid number", "0", 2, "Invalid number. Please try again.", 5},
    {"Enter: a line that is no number", "x", 2, "Redo from start", 3},
    {"Enter: a kind that cannot be bred", "30", 2, "Your Kind30     can't be bred.", 5},
};

// Measures the answers from the prompt on row `e.row`, each leaving the next prompt in `e`;
// the cheapest found is the text as it flows, or where no row scrolls the search's where
// that is less.
void MeasureAnswers(PtyRun& run, e2e::Entry& e, const e2e::Description& d, const std::string& where,
                    std::vector<ByteStep>& out) {
  const int bottom = run.rows - 1;
  for (const AnswerStep& a : kAnswers) {
    ByteStep step;
    step.name = where + a.name;
    step.term = d.term;
    PlayKey(run, e, e2e::Type(a.typed));
    BeginStep(run, step);
    step.pen_default = e2e::PenIsDefault(run);
    const int scrolled = std::max(0, e.row + a.prompt_row - bottom);
    const int prompt = e.row + a.prompt_row - scrolled, message = e.row + a.message_row - scrolled;
    e2e::SendKeys(run, "\r");
    if (!AwaitFrame(run, step, scrolled, [&] {
          return e2e::RowText(run, message) == a.message && CursorAt(run, prompt, static_cast<int>(e2e::kPrompt.size()) + 1) &&
                 e2e::RowText(run, prompt) + " " == e2e::kPrompt;
        })) {
      out.push_back(step);
      return;
    }
    const Screen& after = step.frames[0].screen;
    std::string found = CheapestFlow(after, a.prompt_row);
    if (scrolled == 0) {
      std::string search = e2e::CheapestFrame(d, step.before, after, step.pen_default, WrapPending(step), "");
      if (!search.empty() && search.size() < found.size()) found = search;
    }
    if (!found.empty()) step.cheapest = {found};
    out.push_back(step);
    e = e2e::Entry{};
    e.row = prompt;
  }
}

// Invalid answers until the prompt stands on the region's last row.
bool ToTheBottom(PtyRun& run, e2e::Entry& e) {
  const int bottom = run.rows - 1;
  while (e.row < bottom) {
    int row = std::min(e.row + 5, bottom);
    e2e::SendKeys(run, "0\r");
    if (!e2e::WaitFor(run, [&] { return CursorAt(run, row, static_cast<int>(e2e::kPrompt.size()) + 1); })) return false;
    e = e2e::Entry{};
    e.row = row;
  }
  return true;
}

// The editing and answering steps of one description and size: the edits at the first
// question, the answers there (no row scrolls), then the edits on the region's last rows and
// the answers there (the rows scroll).
std::vector<ByteStep> SettingSteps(const std::string& dir, const Setting& s) {
  std::vector<ByteStep> steps;
  const e2e::Description d = e2e::LoadDescription(s.term);
  PtyRun run;
  StartOptions options = In(dir);
  options.term = s.term;
  options.columns = s.columns;
  options.rows = s.rows;
  if (d.term.empty() || !e2e::StartAtPrompt(run, options)) {
    ByteStep missing;
    missing.name = "every step";
    missing.why_missing = "no prompt, or no terminfo entry";
    return {missing};
  }
  e2e::Entry e;
  MeasureEdits(run, e, d, "", steps);
  PlayKey(run, e, e2e::Clear());
  MeasureAnswers(run, e, d, "", steps);
  if (!ToTheBottom(run, e)) return steps;
  MeasureEdits(run, e, d, "bottom: ", steps);
  PlayKey(run, e, e2e::Clear());
  MeasureAnswers(run, e, d, "bottom: ", steps);
  e2e::SendKeys(run, "\x15" "252\r");
  e2e::WaitForExit(run);
  return steps;
}

// Every editing and answering step on every description and size, one row each, and how far
// the worst is from its targets. The cheapest found is the search's (cheapest_search.h), the
// text as it flows for the answers that scroll (CheapestFlow), or the tool's own bytes where
// they are shorter still; each is played into a fresh emulator and must draw the step.
void EditingFigures(const std::string& dir, const std::string& reference, bool show) {
  std::printf("\nediting and answering, on every description and size (bottom: on the region's last rows)\n");
  std::printf("%-58s %-15s %-7s %6s %7s %8s %6s\n", "step", "description", "size", "tool", "ncurses", "cheapest",
              "ratio");
  double worst = 0;
  int over_ncurses = 0, unmeasured = 0, count = 0;
  for (const Setting& s : kSettings) {
    for (ByteStep& step : SettingSteps(dir, s)) {
      char size[16];
      std::snprintf(size, sizeof size, "%dx%d", s.columns, s.rows);
      if (!step.why_missing.empty() || step.cheapest.empty()) {
        ++unmeasured;
        std::printf("%-58s %-15s %-7s not measured: %s\n", step.name.c_str(), s.term, size,
                    step.why_missing.empty() ? "no cheapest found" : step.why_missing.c_str());
        continue;
      }
      std::string why, ncurses_sent;
      long ncurses = NcursesBytes(step, reference, why, ncurses_sent);
      std::string bad = CheckCheapest(step), unlike = CheckTool(step);
      // The tool's own bytes draw the step too (checked): where they are shorter than the
      // search's, they are the cheapest found.
      if (bad.empty() && unlike.empty() && step.sent.size() < step.cheapest[0].size()) step.cheapest = {step.sent};
      double ratio = double(step.sent.size()) / double(step.cheapest[0].size());
      bool met = bad.empty() && unlike.empty() && ratio <= kCheapestFactor && ncurses >= 0 &&
                 long(step.sent.size()) <= ncurses;
      worst = std::max(worst, ratio);
      over_ncurses += ncurses >= 0 && long(step.sent.size()) > ncurses;
      ++count;
      std::printf("%-58s %-15s %-7s %6zu %7s %8zu %6.2f  %s\n", step.name.c_str(), s.term, size, step.sent.size(),
                  ncurses < 0 ? "-" : std::to_string(ncurses).c_str(), step.cheapest[0].size(), ratio,
                  met ? "met" : "NOT MET");
      if (ncurses < 0) std::printf("    ncurses not measured: %s\n", why.c_str());
      if (!bad.empty()) std::printf("    the cheapest sequence does not draw the same screens: %s\n", bad.c_str());
      if (!unlike.empty()) std::printf("    the terminal does not show what the tool drew: %s\n", unlike.c_str());
      if (show || !met) {
        std::printf("    tool:     %s\n", e2e::Printable(step.sent).c_str());
        std::printf("    (cursor before %d,%d)\n", step.before.cursor.row, step.before.cursor.column);
        std::printf("    cheapest: %s\n", e2e::Printable(step.cheapest[0]).c_str());
        std::printf("    ncurses:  %s\n", e2e::Printable(ncurses_sent).c_str());
      }
    }
  }
  char note[96];
  std::snprintf(note, sizeof note, "%d steps, %d above ncurses, %d not measured", count, over_ncurses, unmeasured);
  Figure("  the worst ratio to the cheapest found", worst, "x", "<=", kCheapestFactor, note);
}

// --- time and memory -----------------------------------------------------------------------

// The time from starting `options`' program in a pseudo-terminal until `shows` holds, in
// milliseconds; -1 when it never does. A program that ends by itself is waited for, any
// other is ended.
double StartMs(const StartOptions& options, const std::function<bool(const PtyRun&)>& shows, bool ends) {
  PtyRun run;
  auto start = std::chrono::steady_clock::now();
  if (!e2e::StartTool(run, options) || !e2e::WaitFor(run, [&] { return shows(run); })) return -1;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (ends) e2e::WaitForExit(run);
  return ms;
}

// Start to the loading message on the terminal, against `tput clear` started right after it
// each time: the ratio is the median of the runs' own, which a machine busy with other work
// moves far less than each time alone.
void StartFigure(const std::string& dir) {
  const int runs = 300;
  std::vector<double> tool_ms, tput_ms, ratios;
  StartOptions tput = In(dir);
  tput.binary = "/usr/bin/tput";
  tput.arguments = {"clear"};
  for (int i = 0; i < runs; ++i) {
    double tool = StartMs(
        In(dir), [](const PtyRun& run) { return e2e::RowText(run, 1) == "Loading program, please wait..."; }, false);
    double clear = StartMs(
        tput, [](const PtyRun& run) { return run.output.find("\x1b[2J") != std::string::npos; }, true);
    if (tool < 0 || clear < 0) continue;
    tool_ms.push_back(tool);
    tput_ms.push_back(clear);
    ratios.push_back(tool / clear);
  }
  if (ratios.size() < runs / 2) return Missing("start to the loading message", "runs failed");
  Figure("start to the loading message (median)", Median(tool_ms), "ms", "<", 5, std::to_string(ratios.size()) + " runs");
  char note[96];
  std::snprintf(note, sizeof note, "tput clear median %.2f ms; ratio of the medians %.2f", Median(tput_ms),
                Median(tool_ms) / Median(tput_ms));
  Figure("  ... against tput clear in the same runs", Median(ratios), "x", "<=", 1.2, note);
}

// CPU time of `pid` so far, in milliseconds, from the scheduler's own count.
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  in >> ns;
  return ns < 0 ? -1 : ns / 1e6;
}

// The peak resident memory of `pid` so far, in kB.
long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Ten seconds at the prompt.
void IdleFigures(const std::string& dir) {
  PtyRun run;
  if (!e2e::StartAtPrompt(run, In(dir))) return Missing("idle at the prompt", "no prompt");
  double cpu_before = CpuMs(run.pid);
  e2e::WaitFor(run, [] { return false; }, 10000);
  double cpu_after = CpuMs(run.pid);
  long peak_kb = PeakRssKb(run.pid);
  e2e::SendKeys(run, "252\r");
  e2e::WaitForExit(run);
  double whole_run_cpu = (run.usage.ru_utime.tv_sec + run.usage.ru_stime.tv_sec) * 1e3 +
                         (run.usage.ru_utime.tv_usec + run.usage.ru_stime.tv_usec) / 1e3;
  if (cpu_before >= 0 && cpu_after >= 0) {
    Figure("CPU time over 10 s idle at the prompt", cpu_after - cpu_before, "ms", "<", 10,
           "whole run " + std::to_string(whole_run_cpu).substr(0, 5) + " ms (getrusage)");
  } else {
    Figure("CPU time of a run with 10 s idle (getrusage)", whole_run_cpu, "ms", "<", 10);
  }
  long peak = peak_kb >= 0 ? peak_kb : run.usage.ru_maxrss;
  Figure("peak resident memory", peak / 1024.0, "MB", "<", 3,
         "ru_maxrss " + std::to_string(run.usage.ru_maxrss) + " kB");
}

}  // namespace

// Measures every figure in turn, on a fixture in a temp directory.
int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  std::string reference = std::string(NESTMATE_BINARY_DIR) + "/ncurses_reference";
  bool show = false, editing_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--show") show = true;
    else if (std::string(argv[i]) == "--editing") editing_only = true;
    else reference = std::filesystem::absolute(argv[i]).string();  // the program runs elsewhere
  }
  std::string dir = e2e::MakeTempDir();
  if (dir.empty()) return 0;
  e2e::WriteDataFixture(dir);
  std::printf("Terminal figures of %s on xterm-256color (where a row names no other), 80x25\n", NESTMATE_BINARY);
  if (!editing_only) ByteFigures(dir, reference, show);
  EditingFigures(dir, reference, show);
  if (!editing_only) {
    StartFigure(dir);
    IdleFigures(dir);
  }
  e2e::RemoveTree(dir);
  return 0;
}
