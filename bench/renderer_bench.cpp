// renderer_bench.cpp: time and bytes the renderer spends on the tool's typical frames
// (typing at the prompt, a line that scrolls, the title's first paint, an unchanged frame,
// a full repaint), and the CPU an idle wait at the prompt costs. The bytes of the measured
// steps beside ncurses and the cheapest found are the terminal figures (terminal_figures.sh).
#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/output_request.h"
#include "console/run_end.h"
#include "console/text_screen.h"
#include "platform/platform.h"
#include "platform/posix/terminfo.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_caps.h"

namespace {

platform::TerminalCaps Xterm() {
  platform::TerminalCaps caps;
  if (!platform::LoadTerminalCaps("xterm-256color", caps)) caps = platform::FallbackTerminalCaps();
  return caps;
}

// Renders the text screen as the console services hand it over; the bytes it took.
size_t Frame(platform::Renderer& r, bool cursor_visible) {
  TextScreen& s = Screen();
  s.image.cursor_row = s.row;
  s.image.cursor_column = std::min(s.column, s.width);
  s.image.cursor_visible = cursor_visible;
  platform::RenderFrame(r, s.image);
  size_t n = r.out.size();
  r.out.clear();
  return n;
}

void ShowLoading() {
  ClearScreen();
  PrintText("Loading program, please wait...", TextEnding::EndLine);
}

void ShowTitle() {
  ClearScreen();
  SetForeground(14);
  for (const char* line : {"------------------------------------", "CRITTER BREEDING COMPATABILITY INDEX",
                           "------------------------------------"}) {
    TabToColumn(22);
    PrintText("", TextEnding::Continue);
    PrintText(line, TextEnding::EndLine);
  }
  SetForeground(7);
}

void ShowPrompt() {
  PrintText("", TextEnding::EndLine);
  PrintText("Please enter the number of the CRITTER that you would like", TextEnding::EndLine);
  PrintText("to breed, and press Enter. 252 to quit. ", TextEnding::Continue);
  EndOutput();
}

// Typing one character at the end of the entry: the echo and the cursor after it.
void BM_TypeCharacterAtEndOfEntry(benchmark::State& state) {
  platform::Renderer r;
  StartConsole({false, true, true, 80, 25});
  platform::InitRenderer(r, Xterm(), 80, 25);
  ShowTitle();
  ShowPrompt();
  Frame(r, true);
  size_t bytes = 0, chars = 0;
  for (auto _ : state) {
    if (Screen().column > 75) {  // keep typing on one row
      PrintText("", TextEnding::EndLine);
      PrintText("to breed, and press Enter. 252 to quit. ", TextEnding::Continue);
      EndOutput();
      Frame(r, true);
    }
    WriteScreenChar(static_cast<uint8_t>('0' + chars % 10));
    bytes += Frame(r, true);
    ++chars;
  }
  state.counters["bytes_per_char"] = static_cast<double>(bytes) / static_cast<double>(chars);
}
BENCHMARK(BM_TypeCharacterAtEndOfEntry);

// A line of text and its line end on the last row of the scroll region, with the cursor
// shown at the prompt: every frame scrolls one row that really moves (the lines differ).
void BM_LineEndThatScrolls(benchmark::State& state) {
  platform::Renderer r;
  StartConsole({false, true, true, 80, 25});
  platform::InitRenderer(r, Xterm(), 80, 25);
  ShowTitle();
  auto line = [](int i) {
    return "  " + std::to_string(i % 1000) + " Mudgeon         2 Rumbleroot      3 Loamy     ";
  };
  for (int i = 0; i < 30; ++i) PrintText(line(i), TextEnding::EndLine);
  size_t first = Frame(r, true);  // sets the scroll region once
  size_t bytes = 0, ends = 0;
  for (auto _ : state) {
    PrintText(line(static_cast<int>(ends)), TextEnding::EndLine);
    bytes += Frame(r, true);
    ++ends;
  }
  state.counters["first_bytes"] = static_cast<double>(first);
  state.counters["bytes_per_line"] = static_cast<double>(bytes) / static_cast<double>(ends);
}
BENCHMARK(BM_LineEndThatScrolls);

// The title screen and the first question drawn over the loading message, as the tool
// draws them after the pause (the terminal figures set its bytes beside the cheapest found).
void BM_TitleFirstPaint(benchmark::State& state) {
  platform::TerminalCaps caps = Xterm();
  size_t bytes = 0, cold = 0;
  for (auto _ : state) {
    platform::Renderer r;
    StartConsole({false, true, true, 80, 25});
    platform::InitRenderer(r, caps, 80, 25);
    ShowLoading();
    cold = Frame(r, false);
    ShowTitle();
    ShowPrompt();
    bytes = Frame(r, true);
  }
  state.counters["loading_bytes"] = static_cast<double>(cold);
  state.counters["title_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TitleFirstPaint);

// A frame with nothing changed: no bytes, little time.
void BM_UnchangedFrame(benchmark::State& state) {
  platform::Renderer r;
  StartConsole({false, true, true, 80, 25});
  platform::InitRenderer(r, Xterm(), 80, 25);
  ShowTitle();
  ShowPrompt();
  Frame(r, true);
  size_t bytes = 0;
  for (auto _ : state) bytes += Frame(r, true);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UnchangedFrame);

// A full repaint of a screen full of coloured text.
void BM_FullRepaint(benchmark::State& state) {
  platform::Renderer r;
  StartConsole({false, true, true, 80, 25});
  platform::InitRenderer(r, Xterm(), 80, 25);
  for (int i = 0; i < 24; ++i) {
    SetForeground(static_cast<int16_t>(i % 16));
    PrintText("  1 Mudgeon         2 Rumbleroot      3 Loamy         4 Hushkin       5 Zib ",
              TextEnding::EndLine);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    r.repaint_all = true;
    bytes = Frame(r, true);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaint);

// Waiting at the prompt for two seconds on a real pseudo-terminal: the CPU time it used.
void BM_IdleWaitAtPrompt(benchmark::State& state) {
  double cpu_ms = 0;
  for (auto _ : state) {
    int master = -1;
    winsize size{25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      platform::TakeOverConsole();
      std::vector<platform::Key> keys;
      int64_t end = platform::MonotonicMs() + 2000;
      while (platform::MonotonicMs() < end) {
        platform::WaitForInput(static_cast<int>(end - platform::MonotonicMs()), keys);
      }
      platform::GiveBackConsole();
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(master);
    cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  }
  state.counters["cpu_ms_per_2s_idle"] = cpu_ms;
}
BENCHMARK(BM_IdleWaitAtPrompt)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
