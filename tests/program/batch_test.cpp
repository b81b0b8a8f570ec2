// batch_test.cpp: the real tool with standard input and output redirected and no terminal at
// all: the exact bytes of standard output, the exit status, and the end of the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

const std::string kTool = NESTMATE_BINARY_DIR "/nestmate";
const std::string kLoadingLine = "Loading program, please wait...\r\n";
const std::string kBlank21(21, ' ');
const std::string kFrameLine = kBlank21 + std::string(36, '-') + "\r\n";
const std::string kTitleLine = kBlank21 + "CRITTER BREEDING COMPATABILITY INDEX\r\n";
const std::string kPrompt = "to breed, and press Enter. 252 to quit. ";
// The question as the loop writes it each time: an empty line, its first line, the prompt.
const std::string kQuestion = "\r\nPlease enter the number of the CRITTER that you would like\r\n" + kPrompt;
// Everything up to the first prompt.
const std::string kHead = kLoadingLine + kFrameLine + kTitleLine + kFrameLine + kQuestion;
const std::string kInvalid = "Invalid number. Please try again.\r\n";
const std::string kRedo = "\r\nRedo from start\r\n" + kPrompt;
const std::string kQuit = "252\r\n\r\n";
const std::string kLineEndsHint =
    "nestmate: the input has line feeds but no carriage return; each entry ends with a carriage return (\\r)\n";

// The fatal report with its place masked: "\r\n<text> in module NESTMATE at address XXXX:XXXX\r\n".
std::string Report(const std::string& text) {
  return "\r\n" + text + " in module NESTMATE at address XXXX:XXXX\r\n";
}
// Replaces the failure places of every report in `out` by XXXX:XXXX.
std::string MaskPlaces(const std::string& out) {
  return std::regex_replace(out, std::regex(" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"),
                            " at address XXXX:XXXX\r\n");
}

// A directory for one run, with a data file of the right shape (8955 pairs, then the names
// Kind1..Kind251, CR LF lines) unless asked otherwise.
struct RunDir {
  std::string path;
  explicit RunDir(bool with_data = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "nestmate-batch-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    if (!with_data || path.empty()) return;
    std::ofstream out(path + "/nestmate.dat", std::ios::binary);
    for (int k = 0; k < 8955; ++k) out << k % 251 + 1 << ',' << (k * 7 + k / 251) % 251 + 1 << "\r\n";
    for (int n = 1; n <= 251; ++n) out << "Kind" << n << "\r\n";
  }
  ~RunDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

enum class Input { File, Closed };
// Standard output: a file; /dev/full; none; a pipe nobody reads; a pipe of one page, left
// non-blocking, that the test reads slowly.
enum class Output { File, Full, Closed, ReaderGone, SlowPipe };

// How the standard streams of a run are set up.
struct Streams {
  Input in = Input::File;
  Output out = Output::File;
  bool errors_closed = false;    // standard error closed as well
  bool sigpipe_ignored = false;  // started with SIGPIPE ignored, as some parents leave it
};

struct BatchResult {
  std::string out;
  std::string errors;
  int status = -1;  // exit code; -1 when ended by a signal or killed
  int signal = 0;
  std::chrono::milliseconds took{};
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Waits for the child at most `timeout_ms`; kills it when it is stuck.
int WaitOrKill(pid_t pid, int timeout_ms) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) == 0) {
      ADD_FAILURE() << "the tool hung; killed";
      kill(pid, SIGKILL);
    }
    close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Sets up standard output as `out` asks; a pipe's write end goes in `pipe_end`, and the read
// end that the test reads in `read_end`.
void AddOutput(posix_spawn_file_actions_t& actions, Output out, const std::string& out_path, int& pipe_end,
               int& read_end) {
  switch (out) {
    case Output::File:
      posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case Output::Full:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Output::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case Output::ReaderGone: {
      int ends[2];
      if (pipe(ends) != 0) return;
      close(ends[0]);
      pipe_end = ends[1];
      posix_spawn_file_actions_adddup2(&actions, pipe_end, 1);
      break;
    }
    case Output::SlowPipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return;
      fcntl(ends[1], F_SETPIPE_SZ, 4096);
      fcntl(ends[1], F_SETFL, O_NONBLOCK);  // on the write end's description only, which the tool gets
      read_end = ends[0];
      pipe_end = ends[1];
      posix_spawn_file_actions_adddup2(&actions, pipe_end, 1);
      break;
    }
  }
}

// Reads the pipe `fd` to its end, a little at a time with a pause between: a reader slower
// than the writer. Gives up after `timeout_ms`.
std::string ReadSlowly(int fd, int timeout_ms) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[1024];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // the end: the tool has gone and every byte is read
    out.append(buffer, static_cast<size_t>(n));
    poll(nullptr, 0, 1);  // the slowness itself: the tool meets a full pipe again and again
  }
  return out;
}

// A run started by SpawnBatch: the process and the pipe end the test reads, if any.
struct Spawned {
  pid_t pid = -1;
  int read_end = -1;
  std::chrono::steady_clock::time_point start;
};

// Starts the tool in `dir` with the streams set up as asked, in a session of its own so that
// it has no terminal at all; `set_stdin` adds what gives it its standard input.
Spawned SpawnBatch(const RunDir& dir, const std::function<void(posix_spawn_file_actions_t*)>& set_stdin,
                   const Streams& streams = {}, const std::vector<std::string>& extra_env = {}) {
  Spawned spawned;
  spawned.start = std::chrono::steady_clock::now();
  const std::string out_path = dir.path + "/output", err_path = dir.path + "/errors";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  set_stdin(&actions);
  int pipe_end = -1;
  AddOutput(actions, streams.out, out_path, pipe_end, spawned.read_end);
  if (streams.errors_closed) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // SIGPIPE as the test asks: default, or ignored (an ignored disposition is inherited).
  sigset_t defaults;
  sigemptyset(&defaults);
  if (!streams.sigpipe_ignored) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  if (streams.sigpipe_ignored) sigaction(SIGPIPE, &ignore, &before);
  std::string tool = kTool;
  char* argv[] = {tool.data(), nullptr};
  pid_t pid = -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("NESTMATE_PRINTER=", 0) != 0) env.push_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int failed = posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv, envp.data());
  if (streams.sigpipe_ignored) sigaction(SIGPIPE, &before, nullptr);
  if (pipe_end >= 0) close(pipe_end);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) {
    ADD_FAILURE() << "posix_spawn: " << std::strerror(failed);
    if (spawned.read_end >= 0) close(spawned.read_end);
    spawned.read_end = -1;
    return spawned;
  }
  spawned.pid = pid;
  return spawned;
}

// Waits for the child started by SpawnBatch (at most `timeout_ms`) and collects what it left.
BatchResult FinishBatch(const RunDir& dir, const Spawned& spawned, int timeout_ms = 10000) {
  BatchResult result;
  if (spawned.pid < 0) return result;
  if (spawned.read_end >= 0) {
    result.out = ReadSlowly(spawned.read_end, timeout_ms);
    close(spawned.read_end);
  }
  int status = WaitOrKill(spawned.pid, timeout_ms);
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - spawned.start);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (spawned.read_end < 0) result.out = ReadFile(dir.path + "/output");
  result.errors = ReadFile(dir.path + "/errors");
  return result;
}

// Runs the tool in `dir` with `input` as standard input and the streams set up as asked.
BatchResult RunBatch(const RunDir& dir, const std::string& input, const Streams& streams,
                     const std::vector<std::string>& extra_env = {}) {
  const std::string in_path = dir.path + "/input";
  std::ofstream(in_path, std::ios::binary) << input;
  Spawned spawned = SpawnBatch(dir, [&](posix_spawn_file_actions_t* actions) {
    if (streams.in == Input::Closed) {
      posix_spawn_file_actions_addclose(actions, 0);
    } else {
      posix_spawn_file_actions_addopen(actions, 0, in_path.c_str(), O_RDONLY, 0);
    }
  }, streams, extra_env);
  return FinishBatch(dir, spawned);
}

// The usual run: standard output to a file, standard input from one unless closed.
BatchResult RunBatch(const RunDir& dir, const std::string& input, Input kind = Input::File,
                     const std::vector<std::string>& extra_env = {}) {
  return RunBatch(dir, input, Streams{kind}, extra_env);
}

// Escapes control bytes, one output line per line feed, for readable diffs.
std::string Printable(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One run: what goes in, all that must come out (places masked), the status, and standard
// error.
struct BatchCase {
  const char* name;
  std::string input;
  std::string out;
  int status;
  std::string errors = "";
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class Batch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(Batch, StandardOutputAndStatus) {
  const BatchCase& c = GetParam();
  RunDir dir;
  BatchResult r = RunBatch(dir, c.input);
  EXPECT_EQ(Printable(MaskPlaces(r.out)), Printable(c.out));
  EXPECT_EQ(r.status, c.status) << "signal " << r.signal;
  EXPECT_EQ(r.errors, c.errors);
}

std::string Invalid(const std::string& typed) { return typed + "\r\n\r\n" + kInvalid + kQuestion; }

INSTANTIATE_TEST_SUITE_P(
    Answers, Batch,
    ::testing::Values(
        BatchCase{"QuitAtOnce", "252\r\n", kHead + kQuit, 0},
        BatchCase{"InvalidThenQuit", "0\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"CarriageReturnsAlone", "0\r252\r", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"EnterAlone", "\r\n252\r\n", kHead + Invalid("") + kQuit, 0},
        BatchCase{"MinusOne", "-1\r\n252\r\n", kHead + Invalid("-1") + kQuit, 0},
        BatchCase{"OneAboveQuit", "253\r\n252\r\n", kHead + Invalid("253") + kQuit, 0},
        BatchCase{"RoundsUpAboveQuit", "252.6\r\n252\r\n", kHead + Invalid("252.6") + kQuit, 0},
        BatchCase{"LargestWhole", "2147483647\r\n252\r\n", kHead + Invalid("2147483647") + kQuit, 0},
        BatchCase{"HexQuit", "&HFC\r\n", kHead + "&HFC\r\n\r\n", 0},
        BatchCase{"RoundsDownToQuit", "252.4\r\n", kHead + "252.4\r\n\r\n", 0},
        BatchCase{"NoBreedKind", "30\r\n252\r\n",
                  kHead + "30\r\n\r\nYour Kind30     can't be bred.\r\n" + kQuestion + kQuit, 0},
        BatchCase{"NotANumber", "x\r\n252\r\n", kHead + "x\r\n" + kRedo + kQuit, 0},
        BatchCase{"TrailingLetter", "25x\r\n252\r\n", kHead + "25x\r\n" + kRedo + kQuit, 0},
        BatchCase{"CommaAfterTheField", "1,\r\n252\r\n", kHead + "1,\r\n" + kRedo + kQuit, 0},
        BatchCase{"Overflow", "2147483648\r\n252\r\n", kHead + "2147483648\r\n\r\nOverflow" + kRedo + kQuit, 0},
        BatchCase{"TypeMismatch", "40000%\r\n252\r\n", kHead + "40000%\r\n\r\nType mismatch" + kRedo + kQuit, 0},
        BatchCase{"Break", "12\x03" "252\r\n", kHead + "*Break*", 0},
        BatchCase{"BreakFirst", "\x03", kHead + "*Break*", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Editing bytes act as their keys; the entry text as edited goes out before the line end.
INSTANTIATE_TEST_SUITE_P(
    Editing, Batch,
    ::testing::Values(
        BatchCase{"BackspaceByte", "2\b0\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"EscClears", "99\x1b" "0\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"CtrlUClears", "7\x15" "0\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"TabTypesBlanks", "0\t\r\n252\r\n", kHead + Invalid("0       ") + kQuit, 0},
        BatchCase{"RightAtEndTypesBlank", "0\x1c\r\n252\r\n", kHead + Invalid("0 ") + kQuit, 0},
        BatchCase{"HomeOverwriteEnd", "50\x0b" "0\x0e\r\n252\r\n", kHead + Invalid("00") + kQuit, 0},
        BatchCase{"CtrlEDeletesToEnd", "0123\x0b\x1c\x05\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"LineFeedDoesNothing", "\n0\n\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"UselessKeysBeepOnly", "0\x07\x0c\r\n252\r\n", kHead + Invalid("0") + kQuit, 0},
        BatchCase{"Byte127IsACharacter", "0\x7f\r\n252\r\n", kHead + "0\x7f\r\n" + kRedo + kQuit, 0},
        BatchCase{"HighBytesAreCharacters", "0\xe9\r\n252\r\n", kHead + "0\xe9\r\n" + kRedo + kQuit, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The input ends before a byte 13.
INSTANTIATE_TEST_SUITE_P(
    EndOfInput, Batch,
    ::testing::Values(
        BatchCase{"Empty", "", kHead + Report("Input past end of file"), 255},
        BatchCase{"InsideAnEntry", "25", kHead + Report("Input past end of file"), 255},
        // Lines with Unix ends: the same bytes out, and one line of ours on standard error.
        BatchCase{"LineFeedsOnly", "0\n252\n", kHead + Report("Input past end of file"), 255, kLineEndsHint},
        BatchCase{"LineFeedsAndOneCarriageReturn", "0\n\r\n252\n", kHead + Invalid("0") + Report("Input past end of file"),
                  255},
        BatchCase{"AfterAnAnswer", "0\r\n", kHead + Invalid("0") + Report("Input past end of file"), 255},
        BatchCase{"AfterARefusal", "x\r\n", kHead + "x\r\n" + kRedo + Report("Input past end of file"), 255}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchReport, MissingDataFile) {
  RunDir dir(false);
  BatchResult r = RunBatch(dir, "252\r\n");
  EXPECT_EQ(Printable(MaskPlaces(r.out)), Printable(kLoadingLine + Report("File not found")));
  EXPECT_EQ(r.status, 255);
}

TEST(BatchReport, ShortDataFile) {
  RunDir dir;
  std::string data = ReadFile(dir.path + "/nestmate.dat");
  data.erase(data.rfind("Kind251\r\n"));
  std::ofstream(dir.path + "/nestmate.dat", std::ios::binary | std::ios::trunc) << data;
  BatchResult r = RunBatch(dir, "252\r\n");
  EXPECT_EQ(Printable(MaskPlaces(r.out)), Printable(kLoadingLine + Report("Input past end of file")));
  EXPECT_EQ(r.status, 255);
}

// The place names the failing step of the tool's logic: the same in every run, and
// different for different steps.
TEST(BatchReport, PlaceIsTheSameInEveryRunAndNamesTheStep) {
  auto place = [](const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n")) ? m[1].str()
                                                                                             : std::string();
  };
  RunDir with_data, without_data(false);
  std::string entry_end = place(RunBatch(with_data, "25").out);
  EXPECT_NE(entry_end, "");
  EXPECT_EQ(place(RunBatch(with_data, "x\r\n").out), entry_end);
  std::string open_failure = place(RunBatch(without_data, "").out);
  EXPECT_NE(open_failure, "");
  EXPECT_EQ(place(RunBatch(without_data, "").out), open_failure);
  EXPECT_NE(open_failure, entry_end);
}

TEST(BatchRun, NoPauseWithoutATerminal) {
  RunDir dir;
  BatchResult r = RunBatch(dir, "252\r\n");
  ASSERT_EQ(r.status, 0);
  // The pause lasts just under a second; a run without it takes a small part of that.
  EXPECT_LT(r.took, std::chrono::milliseconds(700));
}

TEST(BatchRun, EveryByteValueAtThePrompt) {
  RunDir dir;
  std::string input;
  for (int b = 0; b < 256; ++b)
    if (b != 3 && b != 13) input += static_cast<char>(b);
  input += "\x15" "252\r";
  BatchResult r = RunBatch(dir, input);
  EXPECT_EQ(r.status, 0) << Printable(r.out);
  ASSERT_GE(r.out.size(), kHead.size());
  EXPECT_EQ(r.out.substr(0, kHead.size()), kHead);
  EXPECT_EQ(r.out.substr(kHead.size()), kQuit) << "nothing shown while the bytes were taken";
}

// A pipe left non-blocking by whoever made it, with a reader slower than the tool: the tool
// waits for room instead of dropping what does not fit.
TEST(BatchRun, ASlowNonBlockingPipeGetsEveryByte) {
  RunDir dir;
  std::string input;
  for (int i = 0; i < 600; ++i) input += "0\r\n";
  input += "252\r\n";
  BatchResult to_file = RunBatch(dir, input);
  ASSERT_GT(to_file.out.size(), 64u * 1024);
  BatchResult to_pipe = RunBatch(dir, input, Streams{Input::File, Output::SlowPipe});
  EXPECT_EQ(to_pipe.status, 0);
  EXPECT_EQ(to_pipe.out.size(), to_file.out.size());
  EXPECT_TRUE(to_pipe.out == to_file.out) << "the bytes differ";
}

TEST(BatchRun, StandardInputClosed) {
  RunDir dir;
  BatchResult r = RunBatch(dir, "", Input::Closed);
  EXPECT_EQ(Printable(MaskPlaces(r.out)), Printable(kHead + Report("Input past end of file")));
  EXPECT_EQ(r.status, 255);
}

// Standard output that refuses the bytes: never a success, never a hang. A reader that has
// gone ends the run by SIGPIPE, as in any pipeline; every other refusal is told on standard
// error, where that still works, with status 255. A closed descriptor is held, so that nothing
// the tool opens takes its place (the signal pipe once did, and the run read its own output).
struct OutputFailureCase {
  const char* name;
  Streams streams;
  int status;          // -1: ended by the signal below
  int signal;
  std::string errors;  // all of standard error
};
void PrintTo(const OutputFailureCase& c, std::ostream* os) { *os << c.name; }

class OutputFailure : public ::testing::TestWithParam<OutputFailureCase> {};

TEST_P(OutputFailure, EndsTheRunAsAFailure) {
  const OutputFailureCase& c = GetParam();
  RunDir dir;
  BatchResult r = RunBatch(dir, "0\r\n252\r\n", c.streams);
  EXPECT_EQ(r.status, c.status) << "signal " << r.signal;
  EXPECT_EQ(r.signal, c.signal);
  EXPECT_EQ(r.errors, c.errors);
}

const std::string kWriteError = "nestmate: write error on standard output: ";

INSTANTIATE_TEST_SUITE_P(
    Refusals, OutputFailure,
    ::testing::Values(
        OutputFailureCase{"DiskFull", {Input::File, Output::Full}, 255, 0, kWriteError + "No space left on device\n"},
        OutputFailureCase{"OutputClosed", {Input::File, Output::Closed}, 255, 0, kWriteError + "Bad file descriptor\n"},
        OutputFailureCase{"InputAndOutputClosed", {Input::Closed, Output::Closed}, 255, 0,
                          kWriteError + "Bad file descriptor\n"},
        OutputFailureCase{"AllThreeClosed", {Input::Closed, Output::Closed, true}, 255, 0, ""},
        OutputFailureCase{"ReaderGone", {Input::File, Output::ReaderGone}, -1, SIGPIPE, ""},
        OutputFailureCase{"ReaderGoneWithSigpipeIgnored", {Input::File, Output::ReaderGone, false, true}, 255, 0,
                          kWriteError + "Broken pipe\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Quitting sends one form feed line to the printer after a printout, and nothing before one.
TEST(BatchPrinter, QuitAfterAPrintoutEjectsThePageOnce) {
  RunDir dir;
  const std::string printer = dir.path + "/printer.out";
  BatchResult r = RunBatch(dir, "1\r\ny\r\n1\r\ny\r\n252\r\n", Input::File, {"NESTMATE_PRINTER=" + printer});
  EXPECT_EQ(r.status, 0) << Printable(r.out);
  ASSERT_GE(r.out.size(), kQuestion.size() + kQuit.size());
  EXPECT_EQ(r.out.substr(r.out.size() - kQuestion.size() - kQuit.size()), kQuestion + kQuit);
  std::string printed = ReadFile(printer);
  ASSERT_GE(printed.size(), 3u);
  EXPECT_EQ(Printable(printed.substr(printed.size() - 3)), Printable("\f\r\n"));
  EXPECT_EQ(printed.find('\f'), printed.size() - 3) << "one form feed, at the end";
}

TEST(BatchPrinter, QuitWithoutAPrintoutSendsNothing) {
  RunDir dir;
  const std::string printer = dir.path + "/printer.out";
  BatchResult r = RunBatch(dir, "1\r\nn\r\n252\r\n", Input::File, {"NESTMATE_PRINTER=" + printer});
  EXPECT_EQ(r.status, 0) << Printable(r.out);
  EXPECT_FALSE(std::filesystem::exists(printer)) << "printer opened: " << Printable(ReadFile(printer));
}

// Polls `holds` until it is true or `timeout_ms` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& holds, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    poll(nullptr, 0, 5);
  }
  return true;
}

// Bytes still in a pipe, as either end sees them; -1 when it cannot be asked.
int BytesInPipe(int fd) {
  int count = -1;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Standard input from a writer that sent a digit and then keeps the pipe open without a
// word more: the entry waits for it, yet a SIGINT (Ctrl+Break) ends the run at once.
TEST(BatchBreak, SigintEndsAnEntryWaitingOnASilentWriter) {
  RunDir dir;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Above 0..2, so that the duplication onto 0 in the child is a real one.
  for (int& fd : fds) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = high;
  }
  ASSERT_EQ(write(fds[1], "2", 1), 1);
  Spawned spawned = SpawnBatch(dir, [&](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_adddup2(actions, fds[0], 0);
  });
  close(fds[0]);
  ASSERT_GT(spawned.pid, 0);
  // The digit taken and the prompt out: the entry now waits on the pipe.
  bool waiting = WaitUntil([&] {
    return BytesInPipe(fds[1]) == 0 && ReadFile(dir.path + "/output") == kHead;
  }, 5000);
  kill(spawned.pid, SIGINT);
  BatchResult r = FinishBatch(dir, spawned, 5000);
  close(fds[1]);
  EXPECT_TRUE(waiting) << Printable(r.out);
  EXPECT_EQ(Printable(r.out), Printable(kHead + "*Break*"));
  EXPECT_EQ(r.status, 0) << "signal " << r.signal;
  EXPECT_EQ(r.errors, "");
}

}  // namespace
