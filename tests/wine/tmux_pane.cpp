// tmux_pane.cpp: the pane's tmux commands, and the reading of captured rows into cells.
#include "tmux_pane.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "run_command.h"

namespace tmux {

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;

// How often a wait looks at the pane again: tmux tells nothing by itself.
constexpr int kPollMs = 20;
// The pane's title once the program has ended and all it wrote is on the pane.
constexpr const char* kEndedTitle = "nestmate-pane-ended";

// Milliseconds on a clock that only goes forward.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Every tmux command gets the same small environment, which the server, started by the
// first, hands on to the pane's program: a UTF-8 locale so that tmux keeps glyphs whole.
std::vector<std::string> TmuxEnvironment() {
  const char* home = std::getenv("HOME");
  const char* path = std::getenv("PATH");
  return run_command::CleanEnvironment(home ? home : "/tmp", path ? path : "/usr/bin:/bin");
}

// Reads one UTF-8 sequence from `text` at `at`, moving past it.
std::string NextGlyph(std::string_view text, size_t& at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  length = std::min(length, text.size() - at);
  std::string glyph(text.substr(at, length));
  at += length;
  return glyph;
}

// The colour an SGR 38 or 48 names from its parameters at `i` (5;n or 2;r;g;b), moving past them.
Colour ExtendedColour(const std::vector<int>& p, size_t& i) {
  if (i + 2 < p.size() && p[i + 1] == 5) {
    i += 2;
    return Indexed(p[i]);
  }
  if (i + 4 < p.size() && p[i + 1] == 2) {
    const int rgb = (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
    i += 4;
    return {Colour::Kind::Rgb, rgb};
  }
  return kDefault;
}

// Applies one SGR parameter list to the pen.
void ApplySgr(const std::vector<int>& p, Cell& pen) {
  if (p.empty()) pen = Cell{};
  for (size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) pen = Cell{};
    else if (n == 1) pen.bold = true;
    else if (n == 4) pen.underline = true;
    else if (n == 7) pen.reverse = true;
    else if (n == 22) pen.bold = false;
    else if (n == 24) pen.underline = false;
    else if (n == 27) pen.reverse = false;
    else if (n >= 30 && n <= 37) pen.fg = Indexed(n - 30);
    else if (n >= 90 && n <= 97) pen.fg = Indexed(n - 90 + 8);
    else if (n >= 40 && n <= 47) pen.bg = Indexed(n - 40);
    else if (n >= 100 && n <= 107) pen.bg = Indexed(n - 100 + 8);
    else if (n == 38) pen.fg = ExtendedColour(p, i);
    else if (n == 48) pen.bg = ExtendedColour(p, i);
    else if (n == 39) pen.fg = kDefault;
    else if (n == 49) pen.bg = kDefault;
  }
}

// Reads the control sequence that starts at `at` (just past its ESC); an SGR changes the pen.
void ReadSequence(std::string_view line, size_t& at, Cell& pen) {
  if (at >= line.size() || line[at] != '[') {
    ++at;  // not a CSI: capture-pane sends none, so skip its one byte
    return;
  }
  ++at;
  std::vector<int> params;
  int value = 0;
  bool any = false;
  while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == ';' ||
                              line[at] == ':')) {
    if (line[at] == ';' || line[at] == ':') {
      params.push_back(value);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (line[at] - '0');
      any = true;
    }
    ++at;
  }
  if (any || !params.empty()) params.push_back(value);
  if (at < line.size() && line[at++] == 'm') ApplySgr(params, pen);
}

}  // namespace

std::vector<Cell> ParseCapturedRow(std::string_view line, int width) {
  std::vector<Cell> cells;
  Cell pen;
  size_t at = 0;
  while (at < line.size() && static_cast<int>(cells.size()) < width) {
    if (line[at] == '\x1b') {
      ++at;
      ReadSequence(line, at, pen);
      continue;
    }
    Cell cell = pen;
    cell.glyph = NextGlyph(line, at);  // one cell a character: the programs here draw no wide ones
    cells.push_back(cell);
  }
  cells.resize(std::max<int>(width, 0));
  return cells;
}

std::string Screen::Row(int row) const {
  std::string text;
  for (const Cell& cell : cells.at(row - 1)) text += cell.glyph;
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

int Screen::FindRow(std::string_view text) const {
  for (int row = 1; row <= height; ++row)
    if (Row(row) == text) return row;
  return 0;
}

std::string Screen::Text() const {
  std::string text;
  for (int row = 1; row <= height; ++row) text += Row(row) + "\n";
  return text;
}

Pane::Pane(const std::string& command, int width, int height, const std::vector<std::string>& environment) {
  static std::atomic<int> count{0};
  server_ = "nestmate-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  std::string variables;
  for (const std::string& variable : environment) variables += " -e " + Quoted(variable);
  // The pane's shell keeps the program's status, then holds the pane as the program left it
  // until the server is killed (tmux's own note of a dead pane would scroll it; and tmux
  // may see the terminal close before it has the status). The sleep only bounds a server
  // whose test died. No status line: the pane is the whole window. A Ctrl+C typed reaches
  // the pane's shell too, as the terminal's SIGINT: the shell's trap keeps it there to note
  // the status (a trap with a command, unlike an ignored signal, is not handed on to the program).
  // Then the pane's title is set: tmux reads the pane's output in order, so once the title
  // shows, everything the program wrote before its end is on the pane too.
  const std::string status = (files_.path / "status").string();
  const std::string shell = "trap : INT; sh -c " + Quoted(command) + "; echo $? > " + Quoted(status + ".part") + " && mv " +
                            Quoted(status + ".part") + " " + Quoted(status) + "; printf " +
                            Quoted("\\033]2;" + std::string(kEndedTitle) + "\\033\\\\") + "; exec sleep 600";
  // The pane's command runs through the server's default shell, which tmux otherwise takes
  // from SHELL (not in our environment) or the user's login shell, which may be nologin: the
  // server gets /bin/sh before the session is made.
  const run_command::Result start = run_command::Shell(
      "tmux -L " + Quoted(server_) + " -f /dev/null start-server \\; set-option -g default-shell /bin/sh \\; " +
          "new-session -d -s pane -x " + std::to_string(width) + " -y " + std::to_string(height) + variables + " " +
          Quoted(shell) + " \\; set-option -g status off",
      "/", TmuxEnvironment(), "", 10000);
  started_ = start.status == 0;
  if (!started_) ADD_FAILURE() << "tmux did not start the pane: " << start.out;
}

Pane::~Pane() { Tmux("kill-server"); }

std::string Pane::Tmux(const std::string& arguments) const {
  const run_command::Result result = run_command::Shell(
      "tmux -L " + Quoted(server_) + " -f /dev/null " + arguments, "/", TmuxEnvironment(), "", 10000);
  return result.out;
}

void Pane::SendKeys(std::initializer_list<std::string_view> keys) {
  std::string names;
  for (std::string_view key : keys) names += " " + Quoted(std::string(key));
  Tmux("send-keys -t pane" + names);
}

void Pane::SendBytes(std::string_view bytes) {
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  for (unsigned char byte : bytes) hex += std::string(" ") + kDigits[byte >> 4] + kDigits[byte & 15];
  Tmux("send-keys -t pane -H" + hex);
}

void Pane::Resize(int width, int height) {
  Tmux("resize-window -t pane -x " + std::to_string(width) + " -y " + std::to_string(height));
}

Screen Pane::Capture() const {
  // The pane's facts first, then its rows, from one tmux command so that they agree.
  std::istringstream out(
      Tmux("display-message -p -t pane '#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag}' \\; "
           "capture-pane -p -e -N -t pane"));
  Screen screen;
  std::string facts, line;
  std::getline(out, facts);
  std::istringstream(facts) >> screen.width >> screen.height >> screen.cursor_column >> screen.cursor_row >>
      screen.cursor_visible;
  ++screen.cursor_column;
  ++screen.cursor_row;
  while (static_cast<int>(screen.cells.size()) < screen.height && std::getline(out, line))
    screen.cells.push_back(ParseCapturedRow(line, screen.width));
  screen.cells.resize(screen.height, std::vector<Cell>(screen.width));
  return screen;
}

bool Pane::WaitFor(const std::function<bool(const Screen&)>& holds, int timeout_ms, Screen* last) const {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    Screen screen = Capture();
    const bool held = holds(screen);
    if (last) *last = std::move(screen);
    if (held) return true;
    if (NowMs() >= deadline) return false;
    poll(nullptr, 0, kPollMs);
  }
}

int Pane::WaitForRow(std::string_view text, int timeout_ms, Screen* last) const {
  int row = 0;
  WaitFor([&](const Screen& screen) { return (row = screen.FindRow(text)) != 0; }, timeout_ms, last);
  return row;
}

std::optional<int> Pane::WaitForExit(int timeout_ms) const {
  const int64_t deadline = NowMs() + timeout_ms;
  const fs::path status = files_.path / "status";
  for (;;) {
    // The status alone may come before tmux has drawn the program's last bytes.
    if (fs::exists(status) && Tmux("display-message -p -t pane '#{pane_title}'") == std::string(kEndedTitle) + "\n")
      return std::atoi(run_command::ReadFile(status).c_str());
    if (NowMs() >= deadline) return std::nullopt;
    poll(nullptr, 0, kPollMs);
  }
}

}  // namespace tmux
