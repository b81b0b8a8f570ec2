// console_test.cpp: the console taken over and given back in a real pseudo-terminal:
// raw mode and its exact restoration on every kind of end, console detection, keys read
// through the event loop, Ctrl+Break by SIGINT, size changes, the keyboard protocol switched
// on only at the terminal's answer and off at the ends, and the Linux console's shift state.
#include "platform/posix/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

#include "platform/terminal/background_colour.h"
#include "platform/terminal/keyboard_protocol.h"
#include "platform/posix/shift_state.h"

namespace {

using platform::Key;

// What the tool asks a terminal with colours at the take-over: its background colour, then
// the keyboard protocol and the device attributes.
const std::string kQuestions = std::string(platform::kBackgroundQuery) + std::string(platform::kKeyboardQuery);

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Draws a frame with `text` in row 1, so that the parent can see the child is running.
void ShowText(const char* text, bool cursor = true) {
  const platform::ConsoleFacts& f = platform::Console();
  platform::ScreenImage image;
  image.width = f.width;
  image.height = f.height;
  image.cells.assign(static_cast<size_t>(f.width * f.height), platform::Cell{});
  for (int i = 0; text[i]; ++i) image.cells[static_cast<size_t>(i)].ch = static_cast<uint8_t>(text[i]);
  image.cursor_visible = cursor;
  platform::Present(image);
}

// A child process on a new pseudo-terminal, and what it wrote there.
struct PtyChild {
  int master = -1;
  pid_t pid = -1;
  termios before{};  // the terminal's settings before the child touched them
  std::string output;

  // Starts `body` (its return value is the exit status) on a 80x25 terminal. `stdio`
  // picks what standard input and output are: "tty", or "null" for /dev/null.
  void Start(std::function<int()> body, const char* in = "tty", const char* out = "tty",
             winsize size = {25, 80, 0, 0}) {
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(master);
      login_tty(slave);  // new session, the pty as controlling terminal and stdio
      int null = open("/dev/null", O_RDWR);
      if (std::strcmp(in, "null") == 0) dup2(null, 0);
      if (std::strcmp(out, "null") == 0) dup2(null, 1);
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setenv("TERM", "xterm-256color", 1);
      _exit(body());
    }
    close(slave);
  }
  // Reads what the child writes until `marker` shows up (true) or `ms` pass.
  bool ReadUntil(const std::string& marker, int ms = 5000) {
    for (int waited = 0; output.find(marker) == std::string::npos; waited += 10) {
      if (waited >= ms) return false;
      pollfd p{master, POLLIN, 0};
      ssize_t n = 0;
      char buffer[4096];
      if (poll(&p, 1, 10) > 0) n = read(master, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<size_t>(n));
      else usleep(10 * 1000);  // hung up or nothing yet: do not spin
    }
    return true;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Waits for the end while draining the terminal; the wait status.
  int Wait() {
    int status = 0;
    for (int waited = 0; waited < 10000; waited += 10) {
      ReadUntil("\x01never", 10);
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ReadUntil("\x01never", 20);  // what it wrote just before the end
        return status;
      }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "child did not end";
    return status;
  }
  termios Now() const {
    termios t{};
    tcgetattr(master, &t);
    return t;
  }
  ~PtyChild() {
    if (master >= 0) close(master);
  }
};

TEST(ConsoleDevice, TakeOverSetsRawModeAndGiveBackRestoresItExactly) {
  PtyChild child;
  child.Start([] {
    termios before{}, during{}, after{};
    tcgetattr(0, &before);
    platform::TakeOverConsole();
    tcgetattr(0, &during);
    const platform::ConsoleFacts& f = platform::Console();
    if (!f.input_is_console || !f.output_is_console || !f.has_display) return 10;
    if (f.width != 80 || f.height != 25) return 11;
    if (during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) return 12;
    if (during.c_iflag & (IXON | ICRNL | INLCR | ISTRIP)) return 13;
    if (during.c_oflag & OPOST) return 14;
    ShowText("drawn");
    platform::GiveBackConsole();
    platform::GiveBackConsole();  // a second give-back changes nothing
    tcgetattr(0, &after);
    return SameSettings(before, after) ? 0 : 15;
  });
  int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Drawn, then given back: attributes reset, full-screen region, cursor visible.
  EXPECT_NE(child.output.find("drawn"), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[1;25r"), std::string::npos);
  EXPECT_NE(child.output.rfind("\x1b[?25h"), std::string::npos);
}

TEST(ConsoleDevice, NothingIsDrawnBeforeTheFirstFrame) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    platform::GiveBackConsole();
    return 0;
  });
  EXPECT_EQ(WEXITSTATUS(child.Wait()), 0);
  EXPECT_EQ(child.output, kQuestions) << "only the questions, no drawing";
}

// Ends that come from outside: the terminal must be given back before the process ends.
struct EndingCase {
  const char* what;
  int signal;      // sent by the parent; 0: the child ends by itself
  int exit_code;   // expected when signal is 0
};
const EndingCase kEndings[] = {
    {"SIGTERM", SIGTERM, 0}, {"SIGHUP", SIGHUP, 0},   {"SIGQUIT", SIGQUIT, 0},
    {"SIGSEGV", SIGSEGV, 0}, {"SIGABRT", SIGABRT, 0}, {"SIGFPE", SIGFPE, 0},
    {"exit() without a give-back", 0, 3},
};

TEST(ConsoleDevice, EveryEndGivesTheTerminalBack) {
  for (const EndingCase& c : kEndings) {
    PtyChild child;
    child.Start([&c]() -> int {
      platform::TakeOverConsole();
      ShowText("ready");
      if (c.signal == 0) exit(c.exit_code);
      std::vector<Key> keys;
      for (;;) platform::WaitForInput(-1, keys);
    });
    ASSERT_TRUE(child.ReadUntil("ready")) << c.what;
    if (c.signal) {
      EXPECT_FALSE(child.Now().c_lflag & ECHO) << c.what << ": raw while running";
      kill(child.pid, c.signal);
    }
    int status = child.Wait();
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << " " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << c.what;
    }
    EXPECT_TRUE(SameSettings(child.Now(), child.before)) << c.what;
    EXPECT_NE(child.output.rfind("\x1b[?25h"), std::string::npos) << c.what << ": cursor shown";
  }
}

TEST(ConsoleDevice, ClosedTerminalEndsTheRun) {
  PtyChild child;
  child.Start([]() -> int {
    platform::TakeOverConsole();
    ShowText("ready");
    std::vector<Key> keys;
    for (;;) platform::WaitForInput(-1, keys);
  });
  ASSERT_TRUE(child.ReadUntil("ready"));
  close(child.master);
  child.master = -1;
  int status = 0;
  waitpid(child.pid, &status, 0);
  // The kernel's hangup signal, or the read error seen first: either way the run ends.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 255))
      << status;
}

// Keys typed into the terminal arrive decoded, all of them, in order.
TEST(ConsoleDevice, KeysArriveDecodedInOrderEscAloneAfterTheWait) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    ShowText("ready");
    std::vector<Key> keys;
    while (keys.empty() || keys.back().code != 'q') {
      platform::InputEvents e = platform::WaitForInput(-1, keys);
      if (!e.key_down) return 20;
    }
    std::vector<Key> want = {{'a', 0}, {'b', 0}, {0, 72}, {0, 45}};
    want.insert(want.end(), 20000, Key{'x', 0});
    want.push_back({27, 0});
    want.push_back({'q', 0});
    platform::GiveBackConsole();
    return keys == want ? 0 : 21;
  });
  ASSERT_TRUE(child.ReadUntil("ready"));
  child.Send("ab\x1b[A\x1bx");
  for (int i = 0; i < 20; ++i) child.Send(std::string(1000, 'x'));
  child.Send("\x1b");
  usleep(150 * 1000);  // longer than the Esc wait: a lone Esc
  child.Send("q");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Esc then x 100 ms apart: two keys after the usual short wait, Alt+X when ESCDELAY
// asks for a longer one.
struct EscDelayCase {
  const char* escdelay;
  std::vector<Key> keys;
};
const EscDelayCase kEscDelays[] = {
    {nullptr, {{27, 0}, {'x', 0}}},
    {"400", {{0, 45}}},
};

TEST(ConsoleDevice, EscDelayTellsEscFromAlt) {
  for (const EscDelayCase& c : kEscDelays) {
    PtyChild child;
    child.Start([&c] {
      if (c.escdelay) setenv("ESCDELAY", c.escdelay, 1);
      platform::TakeOverConsole();
      ShowText("ready");
      std::vector<Key> keys;
      int64_t end = platform::MonotonicMs() + 1000;
      while (platform::MonotonicMs() < end && keys.size() < c.keys.size()) {
        platform::WaitForInput(static_cast<int>(end - platform::MonotonicMs()), keys);
      }
      platform::WaitForInput(50, keys);  // nothing more may come
      platform::GiveBackConsole();
      return keys == c.keys ? 0 : 60;
    });
    ASSERT_TRUE(child.ReadUntil("ready"));
    child.Send("\x1b");
    usleep(100 * 1000);
    child.Send("x");
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (c.escdelay ? c.escdelay : "default");
  }
}

TEST(ConsoleDevice, TimeoutWithoutKeysReportsNothing) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    std::vector<Key> keys;
    int64_t start = platform::MonotonicMs();
    platform::InputEvents e = platform::WaitForInput(60, keys);
    int64_t took = platform::MonotonicMs() - start;
    platform::InputEvents none = platform::WaitForInput(0, keys);
    platform::GiveBackConsole();
    if (e.key_down || e.break_pressed || none.key_down || !keys.empty()) return 30;
    return took >= 55 ? 0 : 31;
  });
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ConsoleDevice, SigintIsCtrlBreakAlsoWhenItCameWhileNobodyWaited) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    std::vector<Key> keys;
    raise(SIGINT);  // nobody waits now: remembered for the next wait
    if (!platform::WaitForInput(-1, keys).break_pressed) return 40;
    if (platform::WaitForInput(0, keys).break_pressed) return 41;  // reported once
    ShowText("ready");
    if (!platform::WaitForInput(-1, keys).break_pressed) return 42;
    platform::GiveBackConsole();
    return 0;
  });
  ASSERT_TRUE(child.ReadUntil("ready"));
  usleep(20 * 1000);
  kill(child.pid, SIGINT);
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ConsoleDevice, SizeChangeRepaintsAndNeverEndsTheWait) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    ShowText("ready");
    std::vector<Key> keys;
    platform::InputEvents e = platform::WaitForInput(400, keys);
    platform::GiveBackConsole();
    if (e.key_down || e.break_pressed || !keys.empty()) return 50;
    return platform::Console().width == 80 ? 0 : 51;  // the screen keeps its size from start
  });
  ASSERT_TRUE(child.ReadUntil("ready"));
  child.output.clear();
  winsize smaller{20, 60, 0, 0};
  ioctl(child.master, TIOCSWINSZ, &smaller);
  ASSERT_TRUE(child.ReadUntil("ready"));  // drawn again
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Which terminal is the console.
struct DetectionCase {
  const char* what;
  const char* in;
  const char* out;
  bool input_is_console, output_is_console, has_display;
  const char* console_variable = nullptr;  // NESTMATE_CONSOLE, when set
};
const DetectionCase kDetections[] = {
    {"both terminals", "tty", "tty", true, true, true},
    {"input redirected: keys from /dev/tty", "null", "tty", false, true, true},
    {"output redirected: drawn on /dev/tty", "tty", "null", true, false, true},
    {"both redirected: a filter, no console though /dev/tty is there", "null", "null", false, false, false},
    {"both redirected, the terminal asked for", "null", "null", false, false, true, "tty"},
    {"both redirected, another console asked for", "null", "null", false, false, false, "cells"},
};

TEST(ConsoleDevice, ConsoleIsStdioOrDevTty) {
  for (const DetectionCase& c : kDetections) {
    PtyChild child;
    child.Start([&c] {
      if (c.console_variable != nullptr) setenv("NESTMATE_CONSOLE", c.console_variable, 1);
      termios before{}, after{};
      int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
      tcgetattr(tty, &before);
      platform::TakeOverConsole();
      const platform::ConsoleFacts& f = platform::Console();
      int result = (f.input_is_console == c.input_is_console ? 0 : 1) |
                   (f.output_is_console == c.output_is_console ? 0 : 2) |
                   (f.has_display == c.has_display ? 0 : 4);
      termios during{};
      tcgetattr(tty, &during);
      if (((during.c_lflag & ECHO) != 0) == c.has_display) result |= 8;  // raw only on a console
      platform::GiveBackConsole();
      tcgetattr(tty, &after);
      if (!SameSettings(before, after)) result |= 16;
      return result;
    }, c.in, c.out);
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << " " << WEXITSTATUS(status);
  }
}

TEST(ConsoleDevice, NoTerminalAtAllMeansNoDisplay) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    platform::TakeOverConsole();
    const platform::ConsoleFacts& f = platform::Console();
    std::vector<Key> keys;
    platform::InputEvents e = platform::WaitForInput(10, keys);
    platform::ScreenImage image;
    image.scrolled = 3;
    platform::Present(image);  // draws nothing, and may be called all the same
    platform::GiveBackConsole();
    bool ok = !f.has_display && !f.input_is_console && !f.output_is_console && f.width == 80 &&
              f.height == 25 && !e.key_down;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Without a terminal a signal's wake-up is still taken by a look at the keyboard: left in the
// pipe, it would end every wait on redirected standard input at once, for ever.
TEST(ConsoleDevice, WithoutATerminalALookTakesTheSignalsWakeUp) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    platform::TakeOverConsole();
    raise(SIGWINCH);
    raise(SIGINT);
    std::vector<Key> keys;
    platform::InputEvents e = platform::WaitForInput(0, keys);
    pollfd woken{platform::SignalPipeFd(), POLLIN, 0};
    bool still_woken = poll(&woken, 1, 0) > 0;
    platform::GiveBackConsole();
    _exit(e.no_keyboard && e.break_pressed && !still_woken ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ConsoleDevice, SizeZeroCountsAs80By25) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    const platform::ConsoleFacts& f = platform::Console();
    bool ok = f.width == 80 && f.height == 25;
    platform::GiveBackConsole();
    return ok ? 0 : 1;
  }, "tty", "tty", winsize{0, 0, 0, 0});
  EXPECT_EQ(WEXITSTATUS(child.Wait()), 0);
}

// --- the keyboard protocol ---------------------------------------------------------------

size_t Count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The terminal's answers, and whether the flags are pushed after them. Whatever the
// answers, they never count as keys: the only key is the q that ends the run.
struct AnswerCase {
  const char* what;
  std::string answers;
  bool pushed;
};
const AnswerCase kAnswers[] = {
    {"the protocol's answer, then the attributes", "\x1b[?0u\x1b[?62;22c", true},
    {"the attributes alone", "\x1b[?62;22c", false},
    {"the protocol's answer after the attributes", "\x1b[?62;22c\x1b[?0u", false},
    {"no answer at all", "", false},
};

TEST(KeyboardProtocol, OnOnlyAtItsAnswerAndOffAtTheEnd) {
  for (const AnswerCase& c : kAnswers) {
    PtyChild child;
    child.Start([] {
      platform::TakeOverConsole();
      ShowText("ready");
      std::vector<Key> keys;
      while (keys.empty()) {
        platform::InputEvents e = platform::WaitForInput(-1, keys);
        if (e.key_down != !keys.empty() || e.break_pressed || e.pause_pressed) return 80;
      }
      platform::GiveBackConsole();
      return keys == std::vector<Key>{{'q', 0}} ? 0 : 81;
    });
    ASSERT_TRUE(child.ReadUntil("ready")) << c.what;
    EXPECT_EQ(child.output.find(kQuestions), 0u) << c.what << ": asked first";
    child.Send(c.answers);
    if (c.pushed) {
      EXPECT_TRUE(child.ReadUntil(std::string(platform::kKeyboardPush))) << c.what;
    } else {
      child.ReadUntil("\x01never", 100);
    }
    child.Send(c.pushed ? "\x1b[113u" : "q");
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << " " << WEXITSTATUS(status);
    EXPECT_EQ(Count(child.output, platform::kKeyboardPush), c.pushed ? 1u : 0u) << c.what;
    EXPECT_EQ(Count(child.output, platform::kKeyboardPop), c.pushed ? 1u : 0u) << c.what;
    if (c.pushed) {
      EXPECT_GT(child.output.rfind(platform::kKeyboardPop), child.output.rfind(platform::kKeyboardPush))
          << c.what << ": popped after the push";
    }
  }
}

// The background's answers: a white one before the device attributes paints the black
// screen at once (black sent as a colour), any other keeps the terminal's own colours; none
// of them is a key.
struct BackgroundCase {
  const char* what;
  std::string answers;
  bool black_screen;
};
const BackgroundCase kBackgrounds[] = {
    // what                                  answers                                          black
    {"white, then the attributes", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?62;22c", true},
    {"white by BEL, short channels", "\x1b]11;rgb:ff/ff/ff\a\x1b[?62;22c", true},
    {"black, then the attributes", "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?62;22c", false},
    {"white after the attributes", "\x1b[?62;22c\x1b]11;rgb:ffff/ffff/ffff\x1b\\", false},
    {"the attributes alone", "\x1b[?62;22c", false},
};

TEST(BackgroundQuestion, BlackScreenOnlyForALightAnswerInTime) {
  for (const BackgroundCase& c : kBackgrounds) {
    PtyChild child;
    child.Start([] {
      platform::TakeOverConsole();
      ShowText("ready");
      std::vector<Key> keys;
      while (keys.empty()) platform::WaitForInput(-1, keys);
      platform::GiveBackConsole();
      return keys == std::vector<Key>{{'q', 0}} ? 0 : 81;
    });
    ASSERT_TRUE(child.ReadUntil("ready")) << c.what;
    const size_t drawn = child.output.size();
    child.Send(c.answers);
    // Black as a background colour: the repaint on the black screen.
    const std::string black = "\x1b[40m";
    bool painted = child.ReadUntil(black, c.black_screen ? 5000 : 200);
    EXPECT_EQ(painted, c.black_screen) << c.what;
    if (painted) {
      EXPECT_GT(child.output.find(black), drawn) << c.what << ": only after the answer";
      // The frame is drawn again on it without waiting for the next.
      auto repainted = [&] { return child.output.find("ready", child.output.find(black)) != std::string::npos; };
      for (int tries = 0; tries < 100 && !repainted(); ++tries) child.ReadUntil("\x01never", 50);
      EXPECT_TRUE(repainted()) << c.what;
    }
    child.Send("q");
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << " " << WEXITSTATUS(status);
  }
}

// Key events that are no keys: a modifier alone ends a wait with nothing typed, Ctrl+Pause
// is the break (what follows it waits for the next call), Ctrl+NumLock is the pause key.
TEST(KeyboardProtocol, EventsEndTheWaitInTheirOrder) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    ShowText("ready");
    std::vector<Key> keys;
    platform::InputEvents e;
    do {
      e = platform::WaitForInput(-1, keys);
    } while (!e.key_down);
    if (!keys.empty() || e.break_pressed || e.pause_pressed) return 70;
    (void)!write(1, "<1>", 3);
    e = platform::WaitForInput(-1, keys);
    if (!e.break_pressed || keys != std::vector<Key>{{'a', 0}}) return 71;
    e = platform::WaitForInput(0, keys);
    if (e.break_pressed || keys != std::vector<Key>{{'a', 0}, {'b', 0}}) return 72;
    (void)!write(1, "<2>", 3);
    bool paused = false;
    while (keys.size() < 3) paused |= platform::WaitForInput(-1, keys).pause_pressed;
    if (!paused || keys.back() != platform::kCtrlEnter) return 73;
    platform::GiveBackConsole();
    return 0;
  });
  ASSERT_TRUE(child.ReadUntil("ready"));
  child.Send("\x1b[?1u\x1b[?62c");
  ASSERT_TRUE(child.ReadUntil(std::string(platform::kKeyboardPush)));
  child.Send("\x1b[57441;2u");  // Shift alone
  ASSERT_TRUE(child.ReadUntil("<1>"));
  child.Send("a\x1b[57362;5ub");  // a, Ctrl+Pause, b
  ASSERT_TRUE(child.ReadUntil("<2>"));
  child.Send("\x1b[57360;5u\x1b[13;5u");  // Ctrl+NumLock, Ctrl+Enter
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  EXPECT_NE(child.output.rfind(platform::kKeyboardPop), std::string::npos);
}

// How deep the terminal's stack of keyboard flags stands after `output`: the deepest it got
// and where it ended (a pop on an empty stack does nothing).
struct StackDepth {
  int deepest = 0;
  int last = 0;
};
StackDepth KeyboardStack(const std::string& output) {
  StackDepth depth;
  for (size_t at = 0; at < output.size(); ++at) {
    if (output.compare(at, platform::kKeyboardPush.size(), platform::kKeyboardPush) == 0) {
      depth.deepest = std::max(depth.deepest, ++depth.last);
    } else if (output.compare(at, platform::kKeyboardPop.size(), platform::kKeyboardPop) == 0) {
      depth.last = std::max(depth.last - 1, 0);
    }
  }
  return depth;
}

// A stop pops the flags (the shell gets its keys back as they were) and the continued run
// pushes them again.
TEST(KeyboardProtocol, StopPopsAndContinuingPushesAgain) {
  PtyChild child;
  child.Start([] {
    platform::TakeOverConsole();
    ShowText("ready");
    std::vector<Key> keys;
    while (keys.empty()) platform::WaitForInput(-1, keys);
    platform::GiveBackConsole();
    return 0;
  });
  ASSERT_TRUE(child.ReadUntil("ready"));
  child.Send("\x1b[?0u\x1b[?62c");
  ASSERT_TRUE(child.ReadUntil(std::string(platform::kKeyboardPush)));
  child.output.clear();
  kill(child.pid, SIGTSTP);
  ASSERT_TRUE(child.ReadUntil(std::string(platform::kKeyboardPop)));
  kill(child.pid, SIGCONT);
  ASSERT_TRUE(child.ReadUntil(std::string(platform::kKeyboardPush)));
  EXPECT_LT(child.output.find(platform::kKeyboardPop), child.output.find(platform::kKeyboardPush));
  EXPECT_NE(child.output.find("ready"), std::string::npos) << "drawn again";
  const size_t continued = child.output.find(platform::kKeyboardPush);
  child.Send("\x1b[113u");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The stack from the continue on (the SIGCONT itself takes the terminal again): one entry
  // of ours, none at the end.
  StackDepth depth = KeyboardStack(child.output.substr(continued));
  EXPECT_EQ(depth.deepest, 1);
  EXPECT_EQ(depth.last, 0);
}

// Every SIGCONT takes the terminal again, whatever stopped the run: a SIGSTOP it cannot see,
// or nothing. Meanwhile the shell put its own settings back (done here by the test, from the
// other side of the pty); after the continue the terminal is in raw mode again, the screen is
// drawn anew, and exactly one entry of our keyboard flags stands. A SIGTSTP here cannot stop
// the run (its process group has no shell to continue it, so the kernel drops the stop): the
// terminal is given back and taken again at once.
struct ContinueCase {
  const char* what;
  int stop;        // the signal sent first; 0: none
  bool stops;      // the run stops (and the shell's settings go on the terminal meanwhile)
  bool continued;  // a SIGCONT follows
};
const ContinueCase kContinues[] = {
    {"SIGSTOP", SIGSTOP, true, true},
    {"SIGCONT without a stop", 0, false, true},
    {"SIGTSTP that cannot stop", SIGTSTP, false, false},
};

// Waits until the child stops; false after 5 seconds.
bool AwaitStop(pid_t pid) {
  for (int waited = 0; waited < 5000; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED | WNOHANG) == pid && WIFSTOPPED(status)) return true;
    usleep(5 * 1000);
  }
  return false;
}

TEST(KeyboardProtocol, EveryContinueTakesTheTerminalAgain) {
  for (const ContinueCase& c : kContinues) {
    PtyChild child;
    child.Start([] {
      platform::TakeOverConsole();
      ShowText("ready");
      std::vector<Key> keys;
      while (keys.empty()) platform::WaitForInput(-1, keys);
      platform::GiveBackConsole();
      return keys == std::vector<Key>{{'q', 0}} ? 0 : 1;
    });
    ASSERT_TRUE(child.ReadUntil("ready")) << c.what;
    child.Send("\x1b[?0u\x1b[?62c");
    ASSERT_TRUE(child.ReadUntil(std::string(platform::kKeyboardPush))) << c.what;
    child.output.clear();
    if (c.stop) kill(child.pid, c.stop);
    if (c.stops) {
      ASSERT_TRUE(AwaitStop(child.pid)) << c.what;
    }
    if (c.continued) {
      ASSERT_EQ(tcsetattr(child.master, TCSANOW, &child.before), 0);  // the shell's own settings
      kill(child.pid, SIGCONT);
    }
    ASSERT_TRUE(child.ReadUntil("ready")) << c.what << ": drawn again";
    termios now = child.Now();
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u) << c.what << ": raw mode again";
    EXPECT_EQ(now.c_iflag & ICRNL, 0u) << c.what << ": Enter arrives as CR";
    child.Send("\x1b[113u");
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << " " << status;
    EXPECT_TRUE(SameSettings(child.Now(), child.before)) << c.what << ": given back at the end";
    // From the one entry of ours that stood before: never two, none at the end.
    StackDepth depth = KeyboardStack(std::string(platform::kKeyboardPush) + child.output);
    EXPECT_EQ(depth.deepest, 1) << c.what << ": pushed twice";
    EXPECT_EQ(depth.last, 0) << c.what << ": not popped at the end";
  }
}

// Where the question is not asked: the Linux console, which never speaks the protocol, and a
// display that is another terminal than the keyboard (the answer would go to someone else).
TEST(KeyboardProtocol, NotAskedOnTheLinuxConsoleNorAcrossTwoTerminals) {
  PtyChild linux_console;
  linux_console.Start([] {
    setenv("TERM", "linux", 1);
    platform::TakeOverConsole();
    platform::GiveBackConsole();
    return 0;
  });
  EXPECT_EQ(WEXITSTATUS(linux_console.Wait()), 0);
  EXPECT_EQ(linux_console.output, "");
  PtyChild two_terminals;
  two_terminals.Start([] {
    int display_master = -1, display = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&display_master, &display, nullptr, nullptr, &size) != 0) return 90;
    dup2(display, 1);
    platform::TakeOverConsole();
    platform::GiveBackConsole();
    fcntl(display_master, F_SETFL, O_NONBLOCK);
    char buffer[64];
    return read(display_master, buffer, sizeof buffer) > 0 ? 91 : 0;
  });
  EXPECT_EQ(WEXITSTATUS(two_terminals.Wait()), 0) << "nothing asked on the display";
  EXPECT_EQ(two_terminals.output, "") << "nor on the keyboard's terminal";
}

// --- the Linux console's shift state ---------------------------------------------------------

TEST(ConsoleShiftState, NoneWhereTheTerminalIsNoLinuxConsole) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(platform::ConsoleShiftState(slave), -1);
  EXPECT_EQ(platform::ConsoleShiftState(-1), -1);
  close(master);
  close(slave);
}

TEST(ConsoleShiftState, AKeyWentDown) {
  struct Reading {
    int before, after;
    bool down;
  };
  const Reading kReadings[] = {
      {0, 0, false},          {0, 0x01, true},      // Shift pressed
      {0x01, 0, false},       {0x01, 0x05, true},   // released; Ctrl added to Shift
      {0x11, 0x11, false},    {0, 0x400, true},     // held; Caps Lock switched on
      {0x400, 0, true},       {-1, 0x01, false},    // ... and off; no reading before
  };
  for (const Reading& r : kReadings) {
    EXPECT_EQ(platform::ModifierWentDown(r.before, r.after), r.down) << r.before << " -> " << r.after;
  }
}

}  // namespace
