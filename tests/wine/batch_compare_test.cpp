// batch_compare_test.cpp: the Windows build against the Unix one, for people who script the
// tool: the same data and the same redirected input through build/nestmate and, under wine,
// build-windows/nestmate.exe, and the bytes each leaves (standard output, the printout file)
// and its exit status must be the same. Only the Unix build's own tests hold expectations;
// here whatever it does is what the Windows build must do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;
using run_command::ReadFile;
using run_command::WriteFile;

const fs::path kUnixTool = NESTMATE_BINARY_DIR "/nestmate";
const fs::path kWindowsTool = NESTMATE_WINDOWS_BUILD "/nestmate.exe";

// What the run's folder holds as nestmate.dat.
enum class Data {
  Shipped,    // the shipped data set
  Synthetic,  // 8955 pairs and the names Kind1..Kind251, as the Unix batch tests use
  Missing,    // none at all
  Short,      // the pairs cut short in the middle of a line
  BadField,   // a pair whose first field is no number
  Folder,     // a folder of that name
};

void MakeData(const fs::path& dir, Data data) {
  const fs::path file = dir / "nestmate.dat";
  std::string synthetic;
  for (int k = 0; k < 8955; ++k)
    synthetic += std::to_string(k % 251 + 1) + "," + std::to_string((k * 7 + k / 251) % 251 + 1) + "\r\n";
  for (int n = 1; n <= 251; ++n) synthetic += "Kind" + std::to_string(n) + "\r\n";
  switch (data) {
    case Data::Shipped: fs::copy_file(NESTMATE_SOURCE_DIR "/data/nestmate.dat", file); break;
    case Data::Synthetic: WriteFile(file, synthetic); break;
    case Data::Missing: break;
    case Data::Short: WriteFile(file, synthetic.substr(0, 40000)); break;
    case Data::BadField: WriteFile(file, "1,2\r\nthree,4\r\n" + synthetic); break;
    case Data::Folder: fs::create_directory(file); break;
  }
}

// One run: the data, the bytes of standard input, and the printer setting (empty: none set).
struct CompareCase {
  const char* name;
  Data data;
  std::string input;
  std::string printer = "";
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

// What one build left after a run.
struct Outcome {
  int status = -1;
  std::string out;       // standard output, byte for byte
  std::string printout;  // the printer file, where the case prints to one
};

// Runs `tool` (a shell word list: the Unix binary, or wine with the .exe) on the case in a
// folder of its own, standard input and output redirected to files.
Outcome RunCase(const std::string& tool, const CompareCase& c) {
  run_command::TempTree dir;
  MakeData(dir.path, c.data);
  WriteFile(dir.path / "input", c.input);
  std::vector<std::string> extra;
  if (!c.printer.empty()) extra.push_back("NESTMATE_PRINTER=" + c.printer);
  const char* home = std::getenv("HOME");
  const char* path = std::getenv("PATH");
  const run_command::Result run =
      run_command::Shell(tool + " < input > output", dir.path,
                         run_command::CleanEnvironment(home ? home : "/tmp", path ? path : "/usr/bin:/bin", extra));
  Outcome outcome;
  outcome.status = run.status;
  outcome.out = ReadFile(dir.path / "output");
  if (!c.printer.empty() && fs::exists(dir.path / c.printer)) outcome.printout = ReadFile(dir.path / c.printer);
  return outcome;
}

// Control bytes shown, one line per line feed, so that a difference reads well.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c < 0x20 || c >= 0x7F) {
      static const char kDigits[] = "0123456789ABCDEF";
      out += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class BatchCompare : public ::testing::TestWithParam<CompareCase> {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/lib/wine/wine64") && std::system("command -v wine64 >/dev/null 2>&1 || command -v wine >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no wine: scripts/install-deps --windows installs it";
    if (!fs::exists(kWindowsTool)) GTEST_SKIP() << kWindowsTool << " is not built: make windows builds it";
  }
};

TEST_P(BatchCompare, TheWindowsBuildLeavesTheSameBytesAndStatus) {
  const CompareCase& c = GetParam();
  const Outcome unix_run = RunCase(Quoted(kUnixTool.string()), c);
  const Outcome windows_run = RunCase(Quoted(NESTMATE_SOURCE_DIR "/scripts/wine-run") + " " +
                                      Quoted(NESTMATE_WINDOWS_BUILD "/wineprefix") + " " +
                                      Quoted(kWindowsTool.string()),
                                      c);
  EXPECT_EQ(windows_run.status, unix_run.status);
  EXPECT_EQ(Printable(windows_run.out), Printable(unix_run.out));
  EXPECT_EQ(Printable(windows_run.printout), Printable(unix_run.printout));
}

// Every byte from 1 to 255 typed at the prompt, each alone in an entry.
std::string EveryByte() {
  std::string input;
  for (int b = 1; b < 256; ++b)
    if (b != '\r') input += std::string(1, static_cast<char>(b)) + "\r\n";
  return input + "252\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BatchCompare,
    ::testing::Values(
        CompareCase{"QuitAtOnce", Data::Shipped, "252\r\n"},
        CompareCase{"AnAnswerWithItsList", Data::Shipped, "25\r\nn\r\n252\r\n"},
        CompareCase{"EveryKind", Data::Shipped, [] {
                      std::string input;
                      for (int k = 1; k <= 251; ++k) input += std::to_string(k) + "\r\nn\r\n";
                      return input + "252\r\n";
                    }()},
        CompareCase{"NumbersOutOfRange", Data::Synthetic, "0\r\n-1\r\n253\r\n2147483647\r\n\r\n252\r\n"},
        CompareCase{"CarriageReturnsAlone", Data::Synthetic, "0\r252\r"},
        CompareCase{"Rounding", Data::Synthetic, "252.6\r\n252.4\r\n"},
        CompareCase{"HexQuit", Data::Synthetic, "&HFC\r\n"},
        CompareCase{"Refusals", Data::Synthetic, "x\r\n25x\r\n1,\r\n2147483648\r\n40000%\r\n252\r\n"},
        CompareCase{"Break", Data::Synthetic, "12\x03" "252\r\n"},
        CompareCase{"BreakFirst", Data::Synthetic, "\x03"},
        CompareCase{"EditingBytes", Data::Synthetic,
                    "2\b0\r\n99\x1b" "0\r\n7\x15" "0\r\n0\t\r\n0\x1c\r\n50\x0b" "0\x0e\r\n0123\x0b\x1c\x05\r\n"
                    "\n0\n\r\n0\x07\x0c\r\n252\r\n"},
        CompareCase{"EveryByteValue", Data::Synthetic, EveryByte()},
        CompareCase{"LongEntry", Data::Synthetic, std::string(300, '7') + "\r\n252\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Endings, BatchCompare,
    ::testing::Values(CompareCase{"EmptyInput", Data::Synthetic, ""},
                      CompareCase{"InputEndsInsideAnEntry", Data::Synthetic, "25"},
                      CompareCase{"LineFeedsOnly", Data::Synthetic, "0\n252\n"},
                      CompareCase{"InputEndsAfterAnAnswer", Data::Shipped, "25\r\nn\r\n"},
                      CompareCase{"MissingDataFile", Data::Missing, "252\r\n"},
                      CompareCase{"ShortDataFile", Data::Short, "252\r\n"},
                      CompareCase{"BadFieldInTheData", Data::BadField, "252\r\n"},
                      CompareCase{"DataFileIsAFolder", Data::Folder, "252\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Printouts, BatchCompare,
    ::testing::Values(CompareCase{"PrintedToAFile", Data::Shipped, "25\r\ny\r\n7\r\ny\r\n252\r\n", "out.prn"},
                      CompareCase{"PrintedAndRefused", Data::Shipped, "25\r\nY\r\n30\r\nq\r\n252\r\n", "out.prn"},
                      CompareCase{"PrinterFolderMissing", Data::Shipped, "25\r\ny\r\n252\r\n", "no-such-folder/out.prn"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
