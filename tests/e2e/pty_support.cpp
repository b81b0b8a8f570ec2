// pty_support.cpp: the end-to-end harness: the tool in a pseudo-terminal, its output fed to
// libvterm and scanned for control sequences, keys in as raw bytes, every wait bounded.
#include "pty_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace e2e {
namespace {

// Milliseconds of the monotonic clock.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// --- the stream scanner: splits the output into text and control sequences -------------

// Records the sequence collected so far and goes back to text.
void FinishSequence(StreamScan& s) {
  s.sequences.push_back({s.pending_offset, s.pending});
  s.pending.clear();
  s.state = StreamScan::State::Ground;
}

// Checks one text byte: UTF-8 well formed, no C1 code point.
void ScanText(StreamScan& s, uint8_t b) {
  if (s.utf8_left > 0) {
    if ((b & 0xC0) == 0x80) {
      s.utf8_code = (s.utf8_code << 6) | (b & 0x3F);
      if (--s.utf8_left == 0 && s.utf8_code >= 0x80 && s.utf8_code <= 0x9F) ++s.c1_codes;
      return;
    }
    ++s.utf8_errors;  // a sequence cut short; look at this byte afresh
    s.utf8_left = 0;
  }
  if (b < 0x80) return;
  if (b >= 0xC2 && b <= 0xDF) {
    s.utf8_left = 1;
    s.utf8_code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    s.utf8_left = 2;
    s.utf8_code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    s.utf8_left = 3;
    s.utf8_code = b & 0x07;
  } else {
    ++s.utf8_errors;
    if (b >= 0x80 && b <= 0x9F) ++s.c1_codes;
  }
}

// Takes one byte of the stream at `offset`: text, a lone control, or part of a sequence.
void ScanByte(StreamScan& s, uint8_t b, size_t offset) {
  using State = StreamScan::State;
  switch (s.state) {
    case State::Ground:
      if (b == 0x1B) {
        s.state = State::Escape;
        s.pending.assign(1, static_cast<char>(b));
        s.pending_offset = offset;
      } else if (b < 0x20 || b == 0x7F) {
        s.sequences.push_back({offset, std::string(1, static_cast<char>(b))});
      } else {
        ScanText(s, b);
      }
      return;
    case State::Escape:
      s.pending += static_cast<char>(b);
      if (b == '[') {
        s.state = State::Csi;
      } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
        s.state = State::String;
      } else if (b >= 0x20 && b <= 0x2F) {
        s.state = State::EscapeIntermediate;
      } else {
        FinishSequence(s);
      }
      return;
    case State::EscapeIntermediate:
      s.pending += static_cast<char>(b);
      if (b < 0x20 || b > 0x2F) FinishSequence(s);
      return;
    case State::Csi:
      s.pending += static_cast<char>(b);
      if (b >= 0x40 && b <= 0x7E) FinishSequence(s);
      return;
    case State::String:
      s.pending += static_cast<char>(b);
      if (b == 0x07) FinishSequence(s);
      if (b == 0x1B) s.state = State::StringEscape;
      return;
    case State::StringEscape:
      s.pending += static_cast<char>(b);
      if (b == '\\') FinishSequence(s);
      else s.state = State::String;
      return;
  }
}

// --- libvterm callbacks ----------------------------------------------------------------

// Notes the terminal properties the tool set: cursor, alternate screen, reverse, mouse.
int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto& run = *static_cast<PtyRun*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: run.cursor_visible = val->boolean; break;
    case VTERM_PROP_CURSORSHAPE: run.cursor_shape = val->number; break;
    case VTERM_PROP_CURSORBLINK: run.cursor_blink = val->boolean; break;
    case VTERM_PROP_ALTSCREEN:
      if (val->boolean) run.altscreen_seen = true;
      break;
    case VTERM_PROP_REVERSE:
      if (val->boolean) run.reverse_seen = true;
      break;
    case VTERM_PROP_MOUSE: run.mouse_mode = val->number; break;
    default: break;
  }
  return 1;
}

// Counts the bells.
int OnBell(void* user) {
  ++static_cast<PtyRun*>(user)->bells;
  return 1;
}

// Notes a CSI sequence libvterm does not know.
int OnUnknownCsi(const char* leader, const long args[], int argcount, const char* intermed,
                 char command, void* user) {
  // The Linux console's cursor shapes, which libvterm does not know.
  if (leader && std::string_view(leader) == "?" && command == 'c' && !intermed) return 1;
  // The keyboard protocol's query, push and pop, which libvterm does not know either.
  if (leader && std::string_view("?<>").find(leader[0]) != std::string_view::npos && command == 'u' &&
      !intermed)
    return 1;
  std::string seq = "CSI ";
  if (leader) seq += leader;
  for (int i = 0; i < argcount; ++i) {
    if (i) seq += ';';
    if (!CSI_ARG_IS_MISSING(args[i])) seq += std::to_string(CSI_ARG(args[i]));
  }
  if (intermed) seq += intermed;
  seq += command;
  static_cast<PtyRun*>(user)->unrecognised.push_back(seq);
  return 1;
}

// Notes an escape sequence libvterm does not know.
int OnUnknownEscape(const char* bytes, size_t len, void* user) {
  static_cast<PtyRun*>(user)->unrecognised.push_back("ESC " + std::string(bytes, len));
  return 1;
}

// Notes an OSC or DCS string libvterm does not know; answers the question for the
// background colour as the run's terminal would (before libvterm answers the device
// attributes that follow it), or not at all.
int OnUnknownString(const char* command, size_t len, void* user) {
  auto& run = *static_cast<PtyRun*>(user);
  if (std::string_view(command, len) == "11;?") {
    ++run.background_asked;
    std::string answer = "\x1b]11;" + run.background + "\x1b\\";
    if (!run.background.empty() && run.master >= 0) {
      if (write(run.master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
        ADD_FAILURE() << "the background answer did not go out whole";
    }
    return 1;
  }
  run.unrecognised.push_back("STRING " + std::string(command, len));
  return 1;
}

// What the terminal answers (to a query of the tool) goes back as typed bytes, as a real
// terminal's answers do.
void OnTerminalOutput(const char* s, size_t len, void* user) {
  auto& run = *static_cast<PtyRun*>(user);
  if (run.master < 0) return;
  while (len > 0) {
    ssize_t n = write(run.master, s, len);
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,     // damage
    nullptr,     // moverect
    nullptr,     // movecursor
    OnTermProp,  // settermprop
    OnBell,      // bell
    nullptr,     // resize
    nullptr,     // sb_pushline
    nullptr,     // sb_popline
};

const VTermParserCallbacks kUnknownCallbacks = {
    nullptr,          // text
    nullptr,          // control
    OnUnknownEscape,  // escape
    OnUnknownCsi,     // csi
    OnUnknownString,  // osc
    OnUnknownString,  // dcs
    nullptr,          // resize
};

// Makes the libvterm terminal of the run's size, UTF-8, alternate screen allowed, reset.
void SetUpTerminal(PtyRun& run) {
  run.vt = vterm_new(run.rows, run.columns);
  vterm_set_utf8(run.vt, 1);
  vterm_output_set_callback(run.vt, OnTerminalOutput, &run);
  run.screen = vterm_obtain_screen(run.vt);
  vterm_screen_set_callbacks(run.screen, &kScreenCallbacks, &run);
  vterm_screen_set_unrecognised_fallbacks(run.screen, &kUnknownCallbacks, &run);
  vterm_screen_enable_altscreen(run.screen, 1);
  vterm_screen_reset(run.screen, 1);
}

// Hands bytes from the tool to the scanner, the record and the terminal.
void Feed(PtyRun& run, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) ScanByte(run.scan, static_cast<uint8_t>(bytes[i]), run.output.size() + i);
  run.output.append(bytes, count);
  vterm_input_write(run.vt, bytes, count);
}

// Notices the end of the process once; takes the settings it left right then.
void Reap(PtyRun& run) {
  if (run.reaped || run.pid <= 0 || run.traced) return;
  int status = 0;
  rusage usage{};
  if (wait4(run.pid, &status, WNOHANG, &usage) == run.pid) TakeEnd(run, status, usage);
}

// Appends code point `c` in UTF-8.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A cell colour as the tests see it: -1 default, -2 direct colour, else the index.
int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

// A CSI sequence split into its leader, parameters, intermediates and final byte.
struct CsiParts {
  std::string leader, params, intermediates;
  char final = 0;
};

// Splits a CSI sequence; false when `seq` is not one.
bool SplitCsi(const std::string& seq, CsiParts& parts) {
  if (seq.size() < 3 || seq[0] != '\x1b' || seq[1] != '[') return false;
  size_t i = 2;
  while (i < seq.size() && seq[i] >= 0x3C && seq[i] <= 0x3F) parts.leader += seq[i++];
  while (i < seq.size() && seq[i] >= 0x30 && seq[i] <= 0x3B) parts.params += seq[i++];
  while (i < seq.size() && seq[i] >= 0x20 && seq[i] <= 0x2F) parts.intermediates += seq[i++];
  if (i + 1 != seq.size()) return false;
  parts.final = seq[i];
  return true;
}

// The parameters of a CSI sequence, split at semicolons.
std::vector<std::string> SplitParams(const std::string& params) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : params) {
    if (c == ';') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Modes a drawing terminal program may touch: cursor visibility and blink, the screen
// program's "very visible" cursor, and auto margins (to write the last cell).
bool IsDrawingMode(const std::string& leader, const std::string& mode) {
  if (leader == "?") return mode == "25" || mode == "12" || mode == "7";
  return leader.empty() && mode == "34";
}

// Whether a sequence only draws (text placing, colours, erasing, scrolling, bell, cursor looks)
// or asks the terminal what it is (device attributes, the keyboard protocol and its flags,
// the background colour).
bool IsDrawingSequence(const std::string& seq) {
  if (seq.size() == 1) {
    switch (seq[0]) {
      case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0D:
      case 0x0F:  // shift in: the default character set, part of some sgr0 strings
        return true;
      default:
        return false;
    }
  }
  if (seq == "\x1b]11;?\x1b\\") return true;  // the background colour asked
  if (seq == "\x1b(B" || seq == "\x1b" "7" || seq == "\x1b" "8" || seq == "\x1bM" ||
      seq == "\x1b" "D" || seq == "\x1b" "E")
    return true;
  CsiParts p;
  if (!SplitCsi(seq, p)) return false;
  if (p.leader.empty() && p.intermediates.empty() && p.final == 'c' && p.params.empty()) return true;
  if (p.final == 'u' && p.intermediates.empty() && (p.leader == "?" || p.leader == ">" || p.leader == "<"))
    return true;
  if (p.leader.empty() && p.intermediates.empty())
    return std::string_view("ABCDEFGHJKLMPSTXZ@`abdefmr").find(p.final) != std::string_view::npos ||
           ((p.final == 'h' || p.final == 'l') && IsDrawingMode("", p.params));
  if (p.leader.empty() && p.intermediates == " " && p.final == 'q') return true;  // cursor shape
  if (p.leader == "?" && p.intermediates.empty()) {
    if (p.final == 'c') return true;  // the Linux console's cursor shape
    if (p.final == 'h' || p.final == 'l') {
      for (const std::string& m : SplitParams(p.params))
        if (!IsDrawingMode("?", m)) return false;
      return true;
    }
  }
  return false;
}

}  // namespace

// --- running the tool --------------------------------------------------------------------

PtyRun::~PtyRun() {
  if (pid > 0 && !reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, &wait_status, 0);
    reaped = true;
  }
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
  if (vt) vterm_free(vt);
}

bool StartTool(PtyRun& run, const StartOptions& options) {
  run.rows = options.rows;
  run.columns = options.columns;
  run.background = options.background;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (options.zero_size) size = winsize{};
  if (openpty(&run.master, &run.slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return false;
  }
  fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK);
  fcntl(run.master, F_SETFD, FD_CLOEXEC);
  tcgetattr(run.slave, &run.settings_before);
  SetUpTerminal(run);

  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp"};
  if (!options.term.empty()) env.push_back("TERM=" + options.term);
  // Never the machine's own printer: a file in the run's directory unless a test names one.
  bool printer_named = false;
  for (const std::string& e : options.environment) {
    env.push_back(e);
    printer_named |= e.rfind("NESTMATE_PRINTER=", 0) == 0;
  }
  if (!printer_named && !options.working_dir.empty())
    env.push_back("NESTMATE_PRINTER=" + options.working_dir + "/printer.out");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {options.binary};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    close(run.master);
    int slave = dup(run.slave);
    if (login_tty(slave) != 0) _exit(120);
    close(run.slave);
    if (!options.stdin_path.empty()) {
      int fd = open(options.stdin_path.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(121);
      close(fd);
    }
    if (!options.stdout_path.empty()) {
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(122);
      close(fd);
    }
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(123);
    signal(SIGPIPE, SIG_DFL);
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    rlimit size{options.file_size_limit, options.file_size_limit};
    if (options.file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(124);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  run.pid = pid;
  return true;
}

void TakeEnd(PtyRun& run, int wait_status, const rusage& usage) {
  run.reaped = true;
  run.wait_status = wait_status;
  run.usage = usage;
  if (run.slave >= 0) tcgetattr(run.slave, &run.settings_after);
}

bool Pump(PtyRun& run, int timeout_ms) {
  bool got = false;
  if (run.master < 0) {
    poll(nullptr, 0, timeout_ms < 0 ? 0 : timeout_ms);  // nothing to read: just let time pass
  } else {
    pollfd p{run.master, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (ready > 0 && (p.revents & POLLIN)) {
      char buffer[8192];
      for (;;) {
        ssize_t n = read(run.master, buffer, sizeof buffer);
        if (n > 0) {
          Feed(run, buffer, static_cast<size_t>(n));
          got = true;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
      }
    }
  }
  Reap(run);
  return got;
}

bool WaitFor(PtyRun& run, const std::function<bool()>& done, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    if (done()) return true;
    int64_t left = deadline - NowMs();
    if (left <= 0) return done();
    // Short slices: some states (terminal settings, the end of the process) come without
    // a byte of output.
    Pump(run, static_cast<int>(left < 5 ? left : 5));
  }
}

bool WaitForRawMode(PtyRun& run, int timeout_ms) {
  return WaitFor(run, [&] { return InRawMode(CurrentSettings(run)); }, timeout_ms);
}

bool WaitForRow(PtyRun& run, int row, std::string_view text, int timeout_ms) {
  return WaitFor(run, [&] { return RowText(run, row) == text; }, timeout_ms);
}

int WaitForAnyRow(PtyRun& run, std::string_view text, int timeout_ms) {
  int found = 0;
  WaitFor(
      run,
      [&] {
        for (int r = 1; r <= run.rows; ++r) {
          if (RowText(run, r) == text) {
            found = r;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
  return found;
}

bool WaitForExit(PtyRun& run, int timeout_ms) {
  bool ended = WaitFor(run, [&] { return run.reaped; }, timeout_ms);
  while (Pump(run, 0)) {
  }
  return ended;
}

bool StartAtPrompt(PtyRun& run, StartOptions options) {
  if (!StartTool(run, options)) return false;
  if (!WaitForRawMode(run)) {
    ADD_FAILURE() << "the tool never put the terminal in raw mode\n" << ScreenDump(run);
    return false;
  }
  if (!WaitForRow(run, 1, "Loading program, please wait...")) {
    ADD_FAILURE() << "no loading message\n" << ScreenDump(run);
    return false;
  }
  // A key sent while the file still loads does not end the pause, so send again until the
  // title shows; Ctrl+K on an empty entry does nothing.
  const std::string prompt = "to breed, and press Enter. 252 to quit.";
  for (int tries = 0; tries < 20; ++tries) {
    SendKeys(run, "\x0b");
    if (WaitForRow(run, 6, prompt, 150)) return true;
    if (run.reaped) break;
  }
  ADD_FAILURE() << "the first question never showed\n" << ScreenDump(run);
  return false;
}

// The emulator answers the device attributes request on its own; the test gives the answers
// instead, so they are kept from the tool.
static void HoldAnswers(const char*, size_t, void*) {}

bool StartAndAnswer(PtyRun& run, const StartOptions& options, std::string_view answers) {
  const std::string query = "\x1b[?u\x1b[c";
  if (!StartTool(run, options)) return false;
  vterm_output_set_callback(run.vt, HoldAnswers, nullptr);
  if (!WaitForRawMode(run)) return false;
  if (!WaitFor(run, [&] { return run.output.find(query) != std::string::npos; })) {
    ADD_FAILURE() << "the tool never asked: " << Printable(run.output.substr(0, 80));
    return false;
  }
  SendKeys(run, answers);
  return true;
}

bool HitKeyUntilExit(PtyRun& run, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  while (NowMs() < deadline) {
    SendKeys(run, "x");
    if (WaitForExit(run, 100)) return true;
  }
  return false;
}

void SendKeys(PtyRun& run, std::string_view bytes) {
  const int64_t deadline = NowMs() + 10000;
  while (!bytes.empty() && run.master >= 0) {
    ssize_t n = write(run.master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    if (NowMs() > deadline || run.reaped) {
      ADD_FAILURE() << "the tool stopped taking keys";
      return;
    }
    Pump(run, 5);  // the tool may be blocked writing to us
  }
}

void SendSignal(PtyRun& run, int signal) {
  if (run.pid > 0 && !run.reaped) kill(run.pid, signal);
}

void ClosePty(PtyRun& run) {
  if (run.master >= 0) close(run.master);
  if (run.slave >= 0) close(run.slave);
  run.master = run.slave = -1;
}

// --- looking at the terminal ---------------------------------------------------------------

ScreenCell CellAt(const PtyRun& run, int row, int column) { return CellOf(run.screen, row - 1, column - 1); }

ScreenCell CellOf(VTermScreen* screen, int row, int column) {
  ScreenCell out;
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen, VTermPos{row, column}, &cell)) return out;
  out.ch = cell.chars[0];
  out.fg = ColourIndex(cell.fg, true);
  out.bg = ColourIndex(cell.bg, false);
  out.bold = cell.attrs.bold;
  out.blink = cell.attrs.blink;
  out.reverse = cell.attrs.reverse;
  out.underline = cell.attrs.underline != 0;
  return out;
}

std::string RowText(const PtyRun& run, int row) {
  std::string text;
  for (int c = 1; c <= run.columns; ++c) {
    uint32_t ch = CellAt(run, row, c).ch;
    AppendUtf8(text, ch == 0 ? ' ' : ch);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScreenDump(const PtyRun& run) {
  std::string out;
  char label[16];
  for (int r = 1; r <= run.rows; ++r) {
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    out += RowText(run, r);
    out += '\n';
  }
  CursorPlace at = Cursor(run);
  out += "cursor " + std::to_string(at.row) + "," + std::to_string(at.column) +
         (run.cursor_visible ? " visible" : " hidden") + ", " + std::to_string(run.output.size()) +
         " bytes received\n";
  return out;
}

CursorPlace Cursor(const PtyRun& run) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(run.vt), &pos);
  return {pos.row + 1, pos.col + 1};
}

termios CurrentSettings(const PtyRun& run) {
  termios t{};
  if (run.slave >= 0) tcgetattr(run.slave, &t);
  return t;
}

bool InRawMode(const termios& t) { return (t.c_lflag & (ECHO | ICANON)) == 0; }

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeSettings(const termios& t) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag %#o oflag %#o cflag %#o lflag %#o VMIN %d VTIME %d VINTR %d",
                t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME], t.c_cc[VINTR]);
  return text;
}

int ExitCode(const PtyRun& run) {
  return run.reaped && WIFEXITED(run.wait_status) ? WEXITSTATUS(run.wait_status) : -1;
}

int EndSignal(const PtyRun& run) {
  return run.reaped && WIFSIGNALED(run.wait_status) ? WTERMSIG(run.wait_status) : 0;
}

std::vector<std::string> ForeignSequences(const PtyRun& run, size_t offset) {
  std::vector<std::string> out;
  for (const SentSequence& s : run.scan.sequences) {
    if (s.offset >= offset && !IsDrawingSequence(s.bytes)) out.push_back(Printable(s.bytes));
  }
  return out;
}

std::vector<std::string> ModesLeftChanged(const PtyRun& run) {
  // Mode name -> whether it is set; only modes the tool touched are in the map.
  std::map<std::string, bool> modes;
  int keyboard_pushes = 0;
  for (const SentSequence& s : run.scan.sequences) {
    if (s.bytes == "\x1b=") modes["keypad application"] = true;
    if (s.bytes == "\x1b>") modes["keypad application"] = false;
    CsiParts p;
    if (!SplitCsi(s.bytes, p)) continue;
    if ((p.final == 'h' || p.final == 'l') && p.intermediates.empty() &&
        (p.leader.empty() || p.leader == "?")) {
      for (const std::string& m : SplitParams(p.params)) modes[p.leader + m] = p.final == 'h';
    }
    if (p.final == 'u' && p.leader == ">") ++keyboard_pushes;
    if (p.final == 'u' && p.leader == "<") keyboard_pushes = 0;
  }
  std::vector<std::string> out;
  for (const auto& [mode, set] : modes) {
    bool by_default = mode == "?25" || mode == "?7" || mode == "34";
    if (set != by_default) out.push_back(mode + (set ? " set" : " reset"));
  }
  if (keyboard_pushes > 0) out.push_back("keyboard protocol pushed");
  return out;
}

int LinuxCursorCode(const PtyRun& run) {
  int code = -1;
  for (const SentSequence& s : run.scan.sequences) {
    CsiParts p;
    if (SplitCsi(s.bytes, p) && p.leader == "?" && p.final == 'c' && p.intermediates.empty())
      code = p.params.empty() ? 0 : std::atoi(p.params.c_str());
  }
  return code;
}

bool PenIsDefault(const PtyRun& run) {
  VTermState* state = vterm_obtain_state(run.vt);
  VTermValue v{};
  for (VTermAttr a : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE, VTERM_ATTR_ITALIC}) {
    vterm_state_get_penattr(state, a, &v);
    if (v.boolean) return false;
  }
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  if (v.number) return false;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

::testing::AssertionResult TerminalGivenBack(const PtyRun& run) {
  std::string faults;
  if (!run.reaped) faults += "the tool has not ended; ";
  if (!SameSettings(run.settings_before, run.settings_after))
    faults += "settings before {" + DescribeSettings(run.settings_before) + "} after {" +
              DescribeSettings(run.settings_after) + "}; ";
  if (!run.cursor_visible) faults += "cursor hidden; ";
  if (run.cursor_shape != VTERM_PROP_CURSORSHAPE_BLOCK)
    faults += "cursor shape " + std::to_string(run.cursor_shape) + "; ";
  int linux_code = LinuxCursorCode(run);
  if (linux_code > 0) faults += "console cursor code " + std::to_string(linux_code) + "; ";
  for (const std::string& m : ModesLeftChanged(run)) faults += "mode " + m + "; ";
  if (!PenIsDefault(run)) faults += "colours or attributes not reset; ";
  if (run.altscreen_seen) faults += "switched to the alternate screen; ";
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << "\n" << ScreenDump(run);
}

std::string Printable(std::string_view bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\E";
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// --- files ---------------------------------------------------------------------------------

TempDir::TempDir(bool with_data) : path(MakeTempDir()) {
  if (with_data && !path.empty()) WriteDataFixture(path);
}

TempDir::~TempDir() { RemoveTree(path); }

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nestmate-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return {};
  }
  return pattern;
}

void RemoveTree(const std::string& dir) {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

std::string DataFixtureText() {
  std::string text;
  for (int k = 0; k < 8955; ++k) {
    int first = k % 251 + 1;
    int second = (k * 7 + k / 251) % 251 + 1;  // about 35 different partners a kind
    text += std::to_string(first) + ',' + std::to_string(second) + "\r\n";
  }
  for (int n = 1; n <= 251; ++n) text += "Kind" + std::to_string(n) + "\r\n";
  return text;
}

void WriteDataFixture(const std::string& dir) {
  std::ofstream(dir + "/nestmate.dat", std::ios::binary) << DataFixtureText();
}

bool FeedFifo(PtyRun& run, const std::string& path, std::string_view text, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  int fd = -1;
  // Without a reader a non-blocking open fails (ENXIO): the tool has not come to it yet.
  while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (errno != ENXIO || NowMs() > deadline) return false;
    Pump(run, 5);
  }
  while (!text.empty() && NowMs() <= deadline) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
  close(fd);
  return text.empty();
}

}  // namespace e2e
