// batch_runs.h: the redirected runs that compare another build of the tool with the Unix
// build byte for byte: the inputs (the batch cases' answers, editing bytes, breaks and ends
// of input), data files, printers and refusing outputs, each run in a directory of its own,
// and the bytes that come out (the report on standard error included, and the printout) with
// the exit status. Only the Unix build's own tests hold expectations: whatever it does is
// what the other builds must do.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_command.h"

namespace batch_runs {

namespace fs = std::filesystem;

// Which data file a run finds in its directory: the shipped one, none, one short of a name,
// one whose first pair is too large, one cut short inside the pairs, one whose first field
// is no number, a folder of that name.
enum class Data { Shipped, Missing, Names250, PairTooLarge, CutShort, NotANumber, Folder };

// A run: the bytes on standard input, the data, and what follows the command in the shell
// (a redirection of standard output; the rest goes to the file that is compared).
struct BatchRun {
  const char* name;
  std::string input;
  Data data = Data::Shipped;
  const char* redirection = "";
  const char* printer = "";  // NESTMATE_PRINTER, a file in the run's directory; none when empty
};

// Every byte from 1 to 255 typed at the prompt, each alone in an entry.
inline std::string EveryByte() {
  std::string input;
  for (int b = 1; b < 256; ++b)
    if (b != '\r') input += std::string(1, static_cast<char>(b)) + "\r\n";
  return input + "252\r\n";
}

// Every kind asked for in turn, no printout.
inline std::string EveryKind() {
  std::string input;
  for (int k = 1; k <= 251; ++k) input += std::to_string(k) + "\r\nn\r\n";
  return input + "252\r\n";
}

// name                          input                                        data              output  printer
inline const BatchRun kRuns[] = {
    {"QuitAtOnce", "252\r\n"},
    {"AnAnswerWithItsList", "25\r\nn\r\n252\r\n"},
    {"AnswersInARow", "1\r\nn\r\n100\r\n\r\n251\r\n252\r\n"},
    {"CannotBeBred", "30\r\n252\r\n"},
    {"InvalidNumbers", "0\r\n-1\r\n253\r\n2147483647\r\n252.6\r\n252\r\n"},
    {"CarriageReturnsAlone", "0\r252\r"},
    {"HexQuit", "&HFC\r\n"},
    {"RedoFromStart", "x\r\n25x\r\n1,\r\n252\r\n"},
    {"OverflowAndTypeMismatch", "2147483648\r\n40000%\r\n252\r\n"},
    {"PrintoutQuestionRefused", "25\r\ny,n\r\nn\r\n252\r\n"},
    {"PrintoutWithoutAPrinter", "25\r\ny\r\n"},
    {"Break", "12\x03" "252\r\n"},
    {"BreakFirst", "\x03"},
    {"EditingBytes", "2\b0\r\n99\x1b" "0\r\n0\t\r\n0\x1c\r\n50\x0b" "0\x0e\r\n0123\x0b\x1c\x05\r\n252\r\n"},
    {"LineFeedsAndUselessKeys", "\n0\n\r\n0\x07\x0c\r\n252\r\n"},
    {"HighBytesAreCharacters", "0\x7f\r\n0\xe9\r\n252\r\n"},
    {"EmptyInput", ""},
    {"InputEndsInsideAnEntry", "25"},
    {"LineFeedsOnly", "0\n252\n"},
    {"MissingDataFile", "252\r\n", Data::Missing},
    {"DataFileWith250Names", "252\r\n", Data::Names250},
    {"PairTooLargeForATable", "252\r\n", Data::PairTooLarge},
    {"StandardOutputFull", "25\r\nn\r\n252\r\n", Data::Shipped, "> /dev/full"},
    {"StandardOutputClosed", "252\r\n", Data::Shipped, ">&-"},
    {"EveryKind", EveryKind()},
    {"EveryByteValue", EveryByte()},
    {"LongEntry", std::string(300, '7') + "\r\n252\r\n"},
    {"DataFileCutShort", "252\r\n", Data::CutShort},
    {"DataFieldNotANumber", "252\r\n", Data::NotANumber},
    {"DataFileIsAFolder", "252\r\n", Data::Folder},
    {"PrintedToAFile", "25\r\ny\r\n7\r\ny\r\n252\r\n", Data::Shipped, "", "out.prn"},
    {"PrintedThenRefused", "25\r\nY\r\n30\r\nq\r\n252\r\n", Data::Shipped, "", "out.prn"},
    {"PrinterFolderMissing", "25\r\ny\r\n252\r\n", Data::Shipped, "", "no-such-folder/out.prn"},
};

// Writes the data file `data` asks for into `dir`.
inline void PlaceData(Data data, const fs::path& dir) {
  const fs::path shipped = NESTMATE_SOURCE_DIR "/data/nestmate.dat";
  if (data == Data::Missing) return;
  if (data == Data::Folder) {
    fs::create_directory(dir / "nestmate.dat");
    return;
  }
  std::string bytes = run_command::ReadFile(shipped);
  if (data == Data::Names250) bytes = bytes.substr(0, bytes.rfind("\r\n", bytes.size() - 3) + 2);
  if (data == Data::PairTooLarge) bytes = "40000,1\r\n" + bytes.substr(bytes.find("\r\n") + 2);
  if (data == Data::CutShort) bytes = bytes.substr(0, bytes.size() / 3);
  if (data == Data::NotANumber) bytes = "1,2\r\nthree,4\r\n" + bytes;
  run_command::WriteFile(dir / "nestmate.dat", bytes);
}

// What one build left: its output and status, and the printout file's bytes.
struct Outcome {
  run_command::Result result;
  std::string printout;
};

// Runs `command` on the run's input in a directory of its own.
inline Outcome RunIn(const BatchRun& run, const std::string& command) {
  run_command::TempTree dir;
  PlaceData(run.data, dir.path);
  const char* path = std::getenv("PATH");
  std::vector<std::string> printer;
  if (run.printer[0] != '\0') printer.push_back(std::string("NESTMATE_PRINTER=") + run.printer);
  Outcome outcome;
  outcome.result = run_command::Shell(
      command + " " + run.redirection, dir.path,
      run_command::CleanEnvironment(dir.path.string(), path ? path : "/usr/bin:/bin", printer), run.input, 60000);
  if (run.printer[0] != '\0') outcome.printout = run_command::ReadFile(dir.path / run.printer);
  return outcome;
}

// Control bytes shown, so that a difference reads.
inline std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') out += "\\n\n";
    else if (c < 32 || c >= 127) out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

// Expects `other` (another build's run of `run`) to match `unix_run` byte for byte.
inline void ExpectTheSame(const BatchRun& run, const Outcome& other, const Outcome& unix_run) {
  ASSERT_FALSE(unix_run.result.out.empty() && run.redirection[0] == '\0') << "the Unix build wrote nothing";
  EXPECT_EQ(Shown(other.result.out), Shown(unix_run.result.out));
  EXPECT_EQ(other.result.status, unix_run.result.status);
  EXPECT_EQ(Shown(other.printout), Shown(unix_run.printout));
}

}  // namespace batch_runs
