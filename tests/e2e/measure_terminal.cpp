// measure_terminal.cpp: the tool's terminal figures, measured on the real binary in a
// pseudo-terminal: bytes sent for typing, scrolling and painting, time to the first message,
// and the cost of waiting at the prompt. Prints each figure with its target; never fails.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace {

using e2e::CursorPlace;
using e2e::PtyRun;
using e2e::StartOptions;

const std::string kPromptTrimmed = "to breed, and press Enter. 252 to quit.";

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

// The length of the cursor move to (row, column) as xterm-256color writes it.
size_t CupLength(int row, int column) { return 4 + std::to_string(row).size() + std::to_string(column).size(); }

// Types `count` characters one at a time at the end of the entry, each once the last has shown.
void TypingFigure(const std::string& dir) {
  PtyRun run;
  if (!e2e::StartAtPrompt(run, In(dir))) return Missing("typing at the end of the entry", "no prompt");
  const int count = 200;
  size_t before = run.output.size();
  for (int i = 0; i < count; ++i) {
    int offset = 40 + i + 1;  // cells used after this key
    // The entry's cursor stands after its last character: on the next row once one is full.
    CursorPlace want{6 + offset / 80, offset % 80 + 1};
    e2e::SendKeys(run, std::string(1, static_cast<char>('0' + i % 10)));
    e2e::WaitFor(run, [&] {
      CursorPlace at = e2e::Cursor(run);
      return at.row == want.row && at.column == want.column;
    });
  }
  double per_key = double(run.output.size() - before) / count;
  Figure("typing a character at the end of the entry", per_key, "B/key", "<=", 4,
         "average over " + std::to_string(count) + " keys, two wraps included");
}

// A line end that scrolls the region: a whole answer given on row 24, and the entry
// reaching the end of row 24.
void ScrollFigures(const std::string& dir) {
  PtyRun run;
  if (!e2e::StartAtPrompt(run, In(dir))) return Missing("line end that scrolls the region", "no prompt");
  e2e::SendKeys(run, "0\r0\r0\r0\r0");
  if (!e2e::WaitFor(run, [&] { return e2e::RowText(run, 24) == kPromptTrimmed + " 0"; }))
    return Missing("line end that scrolls the region", "prompt never reached row 24");
  size_t before = run.output.size();
  e2e::SendKeys(run, "\r");
  e2e::WaitFor(run, [&] {
    CursorPlace at = e2e::Cursor(run);
    return e2e::RowText(run, 24) == kPromptTrimmed && at.row == 24 && at.column == 41 &&
           e2e::RowText(run, 21) == "Invalid number. Please try again.";
  });
  // Five line ends, each scrolling; the texts between them are 33 and 58 characters, and
  // the prompt 40.
  double total = double(run.output.size() - before);
  double text = 33 + 58 + 40;
  Figure("line end that scrolls the region (answer)", (total - text) / 5, "B", "<=", 100,
         "per line end; " + std::to_string(static_cast<int>(total)) + " B for 5 scrolls and " +
             std::to_string(static_cast<int>(text)) + " characters");

  e2e::SendKeys(run, std::string(39, '1'));
  e2e::WaitFor(run, [&] { return e2e::Cursor(run).row == 24 && e2e::Cursor(run).column == 80; });
  before = run.output.size();
  e2e::SendKeys(run, "1");  // fills row 24: the cursor goes to the next row, which scrolls
  e2e::WaitFor(run, [&] {
    CursorPlace at = e2e::Cursor(run);
    return at.row == 24 && at.column == 1 && e2e::RowText(run, 23).size() == 80;
  });
  Figure("line end that scrolls the region (entry)", double(run.output.size() - before), "B", "<=", 100,
         "one scroll and one character");
  e2e::SendKeys(run, "\x15" "252\r");
  e2e::WaitForExit(run);
}

// The title screen drawn after the pause.
void TitleFigure(const std::string& dir) {
  PtyRun run;
  if (!e2e::StartTool(run, In(dir)) || !e2e::WaitForRawMode(run) ||
      !e2e::WaitForRow(run, 1, "Loading program, please wait...") ||
      !e2e::WaitFor(run, [&] { return !run.cursor_visible; }))
    return Missing("first paint of the title screen", "no loading message");
  size_t before = run.output.size();
  e2e::SendKeys(run, "\x0b");
  if (!e2e::WaitFor(run, [&] {
        CursorPlace at = e2e::Cursor(run);
        return e2e::RowText(run, 6) == kPromptTrimmed && at.row == 6 && at.column == 41 && run.cursor_visible;
      }))
    return Missing("first paint of the title screen", "no title");
  e2e::Pump(run, 50);  // whatever still belongs to the frame
  double sent = double(run.output.size() - before);
  // Visible characters: the three title lines, the question and the prompt (its last blank
  // included, since the cursor stands after it).
  double visible = 36 * 3 + 58 + 40;
  double moves = double(CupLength(1, 22) + CupLength(2, 22) + CupLength(3, 22) + CupLength(5, 1) + CupLength(6, 1));
  Figure("first paint of the title screen", sent, "B", "<=", 1.5 * visible + moves,
         std::to_string(static_cast<int>(visible)) + " visible characters, 5 rows");
}

// Start to the loading message on the terminal, against `tput clear` in the same runs.
void StartFigure(const std::string& dir) {
  const int runs = 50;
  std::vector<double> tool_ms, tput_ms;
  for (int i = 0; i < runs; ++i) {
    {
      PtyRun run;
      auto start = std::chrono::steady_clock::now();
      if (!e2e::StartTool(run, In(dir))) break;
      if (!e2e::WaitForRow(run, 1, "Loading program, please wait...")) break;
      tool_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    {
      PtyRun run;
      StartOptions options = In(dir);
      options.binary = "/usr/bin/tput";
      options.arguments = {"clear"};
      auto start = std::chrono::steady_clock::now();
      if (!e2e::StartTool(run, options)) break;
      if (!e2e::WaitFor(run, [&] { return run.output.find("\x1b[2J") != std::string::npos; })) break;
      tput_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      e2e::WaitForExit(run);
    }
  }
  if (tool_ms.size() < runs / 2 || tput_ms.size() < runs / 2)
    return Missing("start to the loading message", "runs failed");
  double tool = Median(tool_ms), tput = Median(tput_ms);
  Figure("start to the loading message (median)", tool, "ms", "<", 5, std::to_string(tool_ms.size()) + " runs");
  char note[64];
  std::snprintf(note, sizeof note, "tput clear median %.2f ms", tput);
  Figure("  ... against tput clear in the same runs", tool / tput, "x", "<=", 2, note);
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
  Figure("peak resident memory", peak / 1024.0, "MB", "<", 4,
         "ru_maxrss " + std::to_string(run.usage.ru_maxrss) + " kB");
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

// The longest partner list of the shipped data drawn on the screen, on a terminal of type
// `term` that answers the background question with `background` (empty: not at all).
void PartnerListFigure(const char* name, const std::string& term = "xterm-256color",
                       const std::string& background = "") {
  const std::string data_dir = std::string(NESTMATE_SOURCE_DIR) + "/data";
  int partners = 0;
  int kind = LongestListKind(data_dir + "/nestmate.dat", partners);
  if (kind == 0) return Missing(name, "no shipped data");
  // A copy of the shipped data, so that nothing of the run lands in the source tree.
  e2e::TempDir copy(false);
  std::error_code failed;
  std::filesystem::copy_file(data_dir + "/nestmate.dat", copy.path + "/nestmate.dat", failed);
  if (failed) return Missing(name, "cannot copy the shipped data");
  PtyRun run;
  StartOptions options = In(copy.path);
  options.term = term;
  options.background = background;
  if (!e2e::StartAtPrompt(run, options)) return Missing(name, "no prompt");
  std::string number = std::to_string(kind);
  e2e::SendKeys(run, number);
  e2e::WaitFor(run, [&] { return e2e::RowText(run, 6) == kPromptTrimmed + " " + number; });
  size_t before = run.output.size();
  e2e::SendKeys(run, "\r");
  const std::string question = "Would you like a printout (y/n)?";
  if (!e2e::WaitFor(run, [&] {
        CursorPlace at = e2e::Cursor(run);
        return e2e::RowText(run, at.row) == question && at.column == 34 && run.cursor_visible;
      }))
    return Missing(name, "no printout question\n" + e2e::ScreenDump(run));
  e2e::Pump(run, 50);
  double sent = double(run.output.size() - before);
  const int lines = (partners + 4) / 5;
  // Visible: the heading, 14 characters an entry, the question with "? ".
  double visible = 55 + 14.0 * partners + 33;
  double moves = double(lines) * CupLength(24, 1);
  Figure(name, sent, "B", "<=", 1.3 * visible + moves,
         "kind " + number + ", " + std::to_string(partners) + " partners on " + std::to_string(lines) + " lines");
  e2e::SendKeys(run, "n\r252\r");
  e2e::WaitForExit(run);
}

}  // namespace

// Measures every figure in turn, on a fixture in a temp directory.
int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  std::string dir = e2e::MakeTempDir();
  if (dir.empty()) return 0;
  e2e::WriteDataFixture(dir);
  std::printf("Terminal figures of %s on xterm-256color, 80x25\n", NESTMATE_BINARY);
  TypingFigure(dir);
  ScrollFigures(dir);
  TitleFigure(dir);
  PartnerListFigure("longest partner list on the screen");
  // The PC's black screen on a white terminal: erased with black, and (screen) without
  // erasing, every cell written.
  PartnerListFigure("  ... black screen, white xterm-256color", "xterm-256color", "rgb:ffff/ffff/ffff");
  PartnerListFigure("  ... black screen, white screen (no bce)", "screen", "rgb:ffff/ffff/ffff");
  StartFigure(dir);
  IdleFigures(dir);
  e2e::RemoveTree(dir);
  return 0;
}
