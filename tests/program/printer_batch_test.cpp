// printer_batch_test.cpp: the real tool in batch mode (answers from a file, output to a file,
// no terminal) on real printers that fail or hang: spoolers that fail, die or never end, a
// FIFO nobody reads, a file locked by another, runs that share one file, and paths that would
// make a file in /dev; and runs ended by a signal or by their output's reader going while a
// spooler runs. Every case is a row of data; the timeout is 1 s.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "spooler_group.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kTool = NESTMATE_BINARY_DIR "/nestmate";
constexpr int kHangMs = 25000;                 // a run still going then has hung: killed
constexpr milliseconds kLongestRun{10000};     // far below the 30 s default: the 1 s given counts
const std::string kTimeout = "NESTMATE_PRINTER_TIMEOUT=1";

// The answers: a printout of kind 25, then the quit, a break, or the end of the input.
const std::string kPrintThenQuit = "25\r\ny\r\n252\r\n";
const std::string kPrintThenBreak = "25\r\ny\r\n\x03";
const std::string kPrintThenRunOut = "25\r\ny\r\n";
// Enough printouts to fill a pipe that nobody reads (64 KiB; one printout is some 330 bytes).
std::string ManyPrintouts(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) input += "25\r\ny\r\n";
  return input + "252\r\n";
}
const std::string kQuitEnding = "252\r\n\r\n";

// The fatal report with its place masked.
std::string Report(const std::string& text) {
  return "\r\n" + text + " in module NESTMATE at address XXXX:XXXX\r\n";
}
std::string MaskPlaces(const std::string& out) {
  return std::regex_replace(out, std::regex(" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"),
                            " at address XXXX:XXXX\r\n");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// `text` with every `name` replaced by `value`.
std::string Replace(std::string text, const std::string& name, const std::string& value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A folder for one test, with a data file of the right shape (8955 pairs, then the names
// Kind1..Kind251, CR LF lines).
struct RunDir {
  std::string path;
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "nestmate-printer-batch-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    std::ofstream out(path + "/nestmate.dat", std::ios::binary);
    for (int k = 0; k < 8955; ++k) out << k % 251 + 1 << ',' << (k * 7 + k / 251) % 251 + 1 << "\r\n";
    for (int n = 1; n <= 251; ++n) out << "Kind" << n << "\r\n";
  }
  ~RunDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
};

// Starts the tool in `dir` with `dir/<tag>.in` as standard input and `dir/<tag>.out` as
// standard output (or the descriptors `input_fd` and `output_fd` where given), in a session
// of its own (no terminal at all), with the environment without any NESTMATE_PRINTER* and
// with `extra_env`. Returns its process, or -1.
pid_t StartTool(const RunDir& dir, const std::string& tag, const std::string& input,
                const std::vector<std::string>& extra_env, int input_fd = -1, int output_fd = -1) {
  const std::string in_path = dir.path + "/" + tag + ".in", out_path = dir.path + "/" + tag + ".out";
  std::ofstream(in_path, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  if (input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  }
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("NESTMATE_PRINTER", 0) != 0) env.push_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string tool = kTool;
  char* argv[] = {tool.data(), nullptr};
  pid_t pid = -1;
  int failed = posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) {
    ADD_FAILURE() << "posix_spawn: " << std::strerror(failed);
    return -1;
  }
  return pid;
}

// Whether process `pid` ends within `timeout_ms` (a zombie has ended); one that is already
// gone has. Waits on the process itself, never by sleeping.
bool EndsWithin(pid_t pid, int timeout_ms) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ended{fd, POLLIN, 0};
  bool done = poll(&ended, 1, timeout_ms) > 0;
  close(fd);
  return done;
}

struct ToolRun {
  std::string out;  // standard output, places masked
  int status = -1;  // exit code; -1 when it ended by a signal or hung
  int wait_status = 0;
  milliseconds took{};
};

// Waits for a tool started by StartTool; kills it when it hangs.
ToolRun AwaitTool(const RunDir& dir, const std::string& tag, pid_t pid,
                  std::chrono::steady_clock::time_point start) {
  ToolRun run;
  if (pid < 0) return run;
  if (!EndsWithin(pid, kHangMs)) {
    ADD_FAILURE() << "the tool hung; killed";
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  run.wait_status = status;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = MaskPlaces(ReadFile(dir.path + "/" + tag + ".out"));
  return run;
}

ToolRun RunTool(const RunDir& dir, const std::string& input, const std::vector<std::string>& extra_env) {
  auto start = std::chrono::steady_clock::now();
  return AwaitTool(dir, "run", StartTool(dir, "run", input, extra_env), start);
}

// What one printout of kind `kind` puts on paper: a run of its own to a file of its own.
std::string PrintoutOf(int kind) {
  static std::map<int, std::string> known;
  if (known.count(kind)) return known[kind];
  RunDir dir;
  ToolRun run = RunTool(dir, std::to_string(kind) + "\r\ny\r\n252\r\n", {"NESTMATE_PRINTER=" + dir.path + "/ref.prn"});
  std::string printed = ReadFile(dir.path + "/ref.prn");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(EndsWith(printed, "\f\r\n"));
  return known[kind] = printed.substr(0, printed.size() >= 3 ? printed.size() - 3 : 0);
}

// ---- Printers that fail or hang --------------------------------------------------------

// What the test puts in place of the printer before the run, and holds during it.
enum class Setup {
  None,
  UnreadFifo,  // $DIR/fifo, held open for reading, never read, its pipe already full
  LockedFile,  // $DIR/locked.prn, exclusively locked by the test
};

struct EndCase {
  const char* name;
  std::string printer;  // NESTMATE_PRINTER; $DIR is the run's folder
  std::string input;
  int status;
  std::string ending;   // how standard output ends
  const char* spooled = nullptr;  // what $DIR/spooled holds afterwards ($PRINTOUT: kind 25's)
  Setup setup = Setup::None;
  std::vector<std::string> env = {};  // more environment ($DIR replaced)
  bool stray_check = false;  // the command wrote its child's pid to $DIR/pid: it must be gone
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PrinterEnd : public ::testing::TestWithParam<EndCase> {};

// A FIFO with a reader that holds it open and never reads, its pipe filled to the brim, so
// that the very first byte would block. Returns the reader, held until the test ends.
int MakeUnreadFifo(const std::string& path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(reader, 0);
  EXPECT_GE(writer, 0);
  char block[4096] = {};
  while (write(writer, block, sizeof block) > 0) {
  }
  char byte = 0;
  while (write(writer, &byte, 1) > 0) {
  }
  EXPECT_EQ(errno, EAGAIN);
  close(writer);
  return reader;
}

int MakeLockedFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST_P(PrinterEnd, ReportStatusAndNoHang) {
  const EndCase& c = GetParam();
  RunDir dir;
  int held = -1;
  if (c.setup == Setup::UnreadFifo) held = MakeUnreadFifo(dir.path + "/fifo");
  if (c.setup == Setup::LockedFile) held = MakeLockedFile(dir.path + "/locked.prn");
  std::vector<std::string> env = {"NESTMATE_PRINTER=" + Replace(c.printer, "$DIR", dir.path), kTimeout};
  for (const std::string& e : c.env) env.push_back(Replace(e, "$DIR", dir.path));
  ToolRun run = RunTool(dir, c.input, env);
  if (held >= 0) close(held);
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(EndsWith(run.out, c.ending)) << "ends: ..." << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 200));
  EXPECT_LT(run.took, kLongestRun);
  if (c.spooled) {
    EXPECT_EQ(ReadFile(dir.path + "/spooled"), Replace(c.spooled, "$PRINTOUT", PrintoutOf(25)));
  }
  if (c.stray_check) {
    std::string pid_text = ReadFile(dir.path + "/pid");
    ASSERT_FALSE(pid_text.empty()) << "the spooler wrote no pid";
    pid_t pid = std::stoi(pid_text);
    // The tool has ended: what its spooler started must have been ended with it.
    bool gone = EndsWithin(pid, 2000);
    if (!gone) kill(pid, SIGKILL);
    EXPECT_TRUE(gone) << "the spooler's child " << pid << " was left running";
  }
}

const std::string kNeverEnds = "|sleep 300";
const std::string kNeverEndsWithPid = "|sleep 300 & echo $! > $DIR/pid; wait";
const std::string kGood = "|cat > $DIR/spooled";
const std::string kFailsAfterReading = "|cat > /dev/null; exit 3";

INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterEnd,
    ::testing::Values(
        // A spooler is a printer that worked only when it ends with status 0.
        EndCase{"GoodSpoolerGetsEverything", kGood, kPrintThenQuit, 0, kQuitEnding, "$PRINTOUT\f\r\n"},
        EndCase{"SpoolerExitStatusThree", "|exit 3", kPrintThenQuit, 255, Report("Device fault")},
        EndCase{"SpoolerFalse", "|false", kPrintThenQuit, 255, Report("Device fault")},
        EndCase{"SpoolerCommandMissing", "|/no/such/command", kPrintThenQuit, 255, Report("Device fault")},
        EndCase{"SpoolerLpMissing", "|lp -o raw", kPrintThenQuit, 255, Report("Device fault"), nullptr,
                Setup::None, {"PATH=$DIR"}},
        EndCase{"SpoolerKilledBySignal", "|kill -KILL $$", kPrintThenQuit, 255, Report("Device fault")},
        EndCase{"SpoolerFailsAfterReadingAll", kFailsAfterReading, kPrintThenQuit, 255, Report("Device fault")},
        // No wait is longer than the timeout; a spooler that outlives it is ended, children too.
        EndCase{"SpoolerNeverEnds", kNeverEnds, kPrintThenQuit, 255, Report("Device timeout")},
        EndCase{"SpoolerNeverEndsNorItsChild", kNeverEndsWithPid, kPrintThenQuit, 255, Report("Device timeout"),
                nullptr, Setup::None, {}, true},
        EndCase{"SpoolerNeverReadsAndItsPipeFills", kNeverEndsWithPid, ManyPrintouts(400), 255,
                Report("Device timeout"), nullptr, Setup::None, {}, true},
        EndCase{"FifoNobodyReads", "$DIR/fifo", kPrintThenQuit, 255, Report("Device timeout"), nullptr,
                Setup::UnreadFifo},
        EndCase{"FileLockedByAnother", "$DIR/locked.prn", kPrintThenQuit, 255, Report("Device timeout"), nullptr,
                Setup::LockedFile},
        // A break still waits for the spooler, and reports it below "*Break*" when it failed.
        EndCase{"BreakWithAGoodSpooler", kGood, kPrintThenBreak, 0, "*Break*", "$PRINTOUT"},
        EndCase{"BreakWithAFailedSpooler", kFailsAfterReading, kPrintThenBreak, 255,
                "*Break*" + Report("Device fault")},
        EndCase{"BreakWithASpoolerThatNeverEnds", kNeverEndsWithPid, kPrintThenBreak, 255,
                "*Break*" + Report("Device timeout"), nullptr, Setup::None, {}, true},
        // Another fatal error stands as the one report; the spooler still gets its time.
        EndCase{"InputRunsOutWithAGoodSpooler", kGood, kPrintThenRunOut, 255, Report("Input past end of file"),
                "$PRINTOUT"},
        EndCase{"InputRunsOutWithAFailedSpooler", kFailsAfterReading, kPrintThenRunOut, 255,
                Report("Input past end of file")},
        EndCase{"InputRunsOutWithASpoolerThatNeverEnds", kNeverEndsWithPid, kPrintThenRunOut, 255,
                Report("Input past end of file"), nullptr, Setup::None, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Runs that end without the port's close -----------------------------------------------

// Reads what `fd` gives into `out` until `out` holds `text` after `after`, or `timeout_ms`
// has passed without it; whether it came.
bool ReadUntil(int fd, std::string& out, const std::string& after, const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + milliseconds(timeout_ms);
  for (;;) {
    const size_t at = out.find(after);
    if (at != std::string::npos && out.find(text, at + after.size()) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd readable{fd, POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) return false;
    char block[4096];
    const ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) return false;
    out.append(block, static_cast<size_t>(n));
  }
}

enum class Ending {
  Signal,        // the signal `sig` sent to the tool
  OutputLeaves,  // standard output's reader goes, and the tool writes again
};

struct LastDitchCase {
  const char* name;
  Ending ending;
  int sig;              // sent, or (OutputLeaves) the one the run ends by
  std::string printer;  // NESTMATE_PRINTER; the spooler writes its group's number to $DIR/group
  const char* spooled;  // what $DIR/spooled holds afterwards ($PRINTOUT: kind 25's), or nullptr
};
void PrintTo(const LastDitchCase& c, std::ostream* os) { *os << c.name; }

class PrinterLastDitch : public ::testing::TestWithParam<LastDitchCase> {};

// The run prints to a spooler and waits for the next answer; then it is ended without the
// port's close. It still ends by its signal, within the few seconds the spooler is given, and
// then no process of the spooler's group runs: one that finishes its input in that time has
// the whole printout.
TEST_P(PrinterLastDitch, EndsTheSpoolerAndAllItStarted) {
  const LastDitchCase& c = GetParam();
  RunDir dir;
  int input[2], output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default dumps core
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = StartTool(dir, "run", "", {"NESTMATE_PRINTER=" + Replace(c.printer, "$DIR", dir.path)}, input[0],
                        output[1]);
  close(input[0]);
  close(output[1]);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(write(input[1], "25\r\ny\r\n", 7), 7);
  std::string out;
  const bool waiting = ReadUntil(output[0], out, "eject a blank page.", "252 to quit. ", 10000);
  EXPECT_TRUE(waiting) << "the run is not at the next question: " << out;
  const pid_t group = spooler_group::NotedGroup(dir.path + "/group", 10000);
  EXPECT_GT(group, 0) << "the spooler never started";
  if (c.ending == Ending::Signal) {
    kill(pid, c.sig);
  } else {
    close(output[0]);
    output[0] = -1;
    ASSERT_EQ(write(input[1], "1\r\n", 3), 3);  // an answer whose output has no reader
  }
  ToolRun run = AwaitTool(dir, "run", pid, start);
  EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == c.sig)
      << "wait status " << std::hex << run.wait_status;
  if (group > 0) {
    EXPECT_TRUE(spooler_group::EndsWithin(group, 5000)) << "the spooler's group " << group << " was left running";
  }
  if (c.spooled) {
    EXPECT_EQ(ReadFile(dir.path + "/spooled"), Replace(c.spooled, "$PRINTOUT", PrintoutOf(25)));
  }
  close(input[1]);
  if (output[0] >= 0) close(output[0]);
}

// A spooler that never ends, with a child of its own; one that ignores SIGTERM (its child
// too); one that takes its time but ends well within the time it is given.
const std::string kGroupNote = spooler_group::NoteGroupIn("$DIR/group");
const std::string kNeverEndingSpooler = "|" + kGroupNote + "sleep 300 & wait";
const std::string kDeafSpooler = "|trap '' TERM; " + kGroupNote + "sleep 300 & wait";
const std::string kSlowSpooler = "|" + kGroupNote + "sleep 1; cat > $DIR/spooled";

INSTANTIATE_TEST_SUITE_P(
    Ends, PrinterLastDitch,
    ::testing::Values(LastDitchCase{"Sigterm", Ending::Signal, SIGTERM, kNeverEndingSpooler, nullptr},
                      LastDitchCase{"Sighup", Ending::Signal, SIGHUP, kNeverEndingSpooler, nullptr},
                      LastDitchCase{"Sigquit", Ending::Signal, SIGQUIT, kNeverEndingSpooler, nullptr},
                      LastDitchCase{"SigtermWithASpoolerDeafToIt", Ending::Signal, SIGTERM, kDeafSpooler, nullptr},
                      LastDitchCase{"SigtermWithASlowSpooler", Ending::Signal, SIGTERM, kSlowSpooler,
                                    "$PRINTOUT"},
                      LastDitchCase{"OutputsReaderGoes", Ending::OutputLeaves, SIGPIPE, kNeverEndingSpooler,
                                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Runs that print to one file at the same time --------------------------------------

struct SharedCase {
  const char* name;
  int runs;       // started together, run r printing kind r + 1
  int printouts;  // by each run, then the quit's form feed line
};
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class SharedFile : public ::testing::TestWithParam<SharedCase> {};

// The file is nothing but whole printouts and form feed lines, each run's all there.
TEST_P(SharedFile, EveryPrintoutArrivesWhole) {
  const SharedCase& c = GetParam();
  std::vector<std::string> printouts;
  for (int r = 0; r < c.runs; ++r) printouts.push_back(PrintoutOf(r + 1));
  RunDir dir;
  const std::string shared = dir.path + "/shared.prn";
  std::vector<pid_t> pids;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < c.runs; ++r) {
    std::string input;
    for (int i = 0; i < c.printouts; ++i) input += std::to_string(r + 1) + "\r\ny\r\n";
    input += "252\r\n";
    // A long timeout: a busy machine may keep a run waiting for the lock for a while.
    pids.push_back(StartTool(dir, "run" + std::to_string(r), input,
                             {"NESTMATE_PRINTER=" + shared, "NESTMATE_PRINTER_TIMEOUT=10"}));
  }
  for (int r = 0; r < c.runs; ++r) {
    EXPECT_EQ(AwaitTool(dir, "run" + std::to_string(r), pids[static_cast<size_t>(r)], start).status, 0);
  }
  const std::string all = ReadFile(shared);
  const std::string form_feed = "\f\r\n";
  std::vector<int> seen(static_cast<size_t>(c.runs), 0);
  int form_feeds = 0;
  for (size_t at = 0; at < all.size();) {
    if (all.compare(at, form_feed.size(), form_feed) == 0) {
      ++form_feeds;
      at += form_feed.size();
      continue;
    }
    size_t r = 0;
    while (r < printouts.size() && all.compare(at, printouts[r].size(), printouts[r]) != 0) ++r;
    ASSERT_LT(r, printouts.size()) << "no whole printout at byte " << at << ": "
                                   << all.substr(at, std::min<size_t>(80, all.size() - at));
    ++seen[r];
    at += printouts[r].size();
  }
  for (int r = 0; r < c.runs; ++r) EXPECT_EQ(seen[static_cast<size_t>(r)], c.printouts) << "run " << r;
  EXPECT_EQ(form_feeds, c.runs);
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedFile,
                         ::testing::Values(SharedCase{"TwoRuns", 2, 80}, SharedCase{"FourRuns", 4, 40},
                                           SharedCase{"EightRuns", 8, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Paths that would make a file in /dev ------------------------------------------------

// A name in /dev that no device has; $DEV in the cases.
const std::string kDevName = "/dev/nestmate-no-such-printer-" + std::to_string(getpid());

// Removes what a failing run may have made at $DEV, but never anything but a regular file.
struct DevGuard {
  DevGuard() { Clean(); }
  ~DevGuard() { Clean(); }
  static void Clean() {
    struct stat info {};
    if (lstat(kDevName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(kDevName.c_str());
  }
};

struct PathCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // symbolic link -> its target
  std::string printer;
  std::string made;  // the file that gets the printout; empty: none, "Device unavailable"
  // In the texts: $DIR the run's folder, $DEV the missing node in /dev, $NODE its name
  // without the folder, $UP "../" up to the root from $DIR.
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PrinterPath : public ::testing::TestWithParam<PathCase> {};

// `dir` as a path up to the root: "../" once for each of its folders.
std::string UpToRoot(const std::string& dir) {
  std::string up;
  for (const auto& part : fs::path(dir).relative_path()) {
    if (!part.empty()) up += "../";
  }
  return up;
}

TEST_P(PrinterPath, MadeOnlyOutsideDev) {
  const PathCase& c = GetParam();
  struct stat info {};
  if (lstat(kDevName.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) GTEST_SKIP() << kDevName << " exists";
  DevGuard guard;
  RunDir dir;
  auto place = [&](const std::string& text) {
    std::string with_dir = Replace(Replace(text, "$DIR", dir.path), "$UP", UpToRoot(dir.path));
    return Replace(Replace(with_dir, "$DEV", kDevName), "$NODE", kDevName.substr(5));
  };
  for (const auto& [link, target] : c.links) ASSERT_EQ(symlink(place(target).c_str(), place(link).c_str()), 0);
  ToolRun run = RunTool(dir, kPrintThenQuit, {"NESTMATE_PRINTER=" + place(c.printer), kTimeout});
  EXPECT_FALSE(lstat(kDevName.c_str(), &info) == 0) << "a file was made in /dev";
  if (c.made.empty()) {
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(EndsWith(run.out, Report("Device unavailable"))) << run.out.substr(run.out.size() - 100);
  } else {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(place(c.made)), PrintoutOf(25) + "\f\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PrinterPath,
    ::testing::Values(
        PathCase{"DevItself", {}, "$DEV", ""},
        PathCase{"DoubleSlash", {}, "/$DEV", ""},
        PathCase{"DotFolder", {}, "/.$DEV", ""},
        PathCase{"UpAndBackIntoDev", {}, "/dev/..$DEV", ""},
        PathCase{"DotInsideDev", {}, "/dev/./$NODE", ""},
        PathCase{"LinkToAMissingNode", {{"$DIR/lp", "$DEV"}}, "$DIR/lp", ""},
        PathCase{"RelativeLinkToAMissingNode", {{"$DIR/lp", "$UP$DEV"}}, "$DIR/lp", ""},
        PathCase{"ChainOfLinks", {{"$DIR/a", "$DIR/b"}, {"$DIR/b", "/$DEV"}}, "$DIR/a", ""},
        PathCase{"LinkedFolder", {{"$DIR/devices", "/dev"}}, "$DIR/devices/$NODE", ""},
        PathCase{"LinksGoingRound", {{"$DIR/a", "$DIR/b"}, {"$DIR/b", "$DIR/a"}}, "$DIR/a", ""},
        // Outside /dev a missing file is made, where a dangling link's final target points.
        PathCase{"PlainFile", {}, "$DIR/out.prn", "$DIR/out.prn"},
        PathCase{"DoubleSlashOutsideDev", {}, "/$DIR//out.prn", "$DIR/out.prn"},
        PathCase{"LinkToAMissingFile", {{"$DIR/lp", "$DIR/target.prn"}}, "$DIR/lp", "$DIR/target.prn"},
        PathCase{"RelativeLinksToAMissingFile", {{"$DIR/a", "b"}, {"$DIR/b", "./target.prn"}}, "$DIR/a",
                 "$DIR/target.prn"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
