// command_line_test.cpp: the tool's command line on a real terminal: --help and --version (-h
// and -V) answer and end, anything else is refused with status 2, and in every such case the
// terminal gets the text alone: no control sequence, whatever the arguments and the paths
// shown hold, and its settings as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace e2e {
namespace {

const std::string kUsage = "Usage: nestmate [--help | --version]";

// Where standard output goes; standard error is always the terminal.
enum class Out { Terminal, File, FullDevice };

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  Out out;
  int status;
  std::string on_terminal;  // exactly what the terminal shows (the pty turns \n into \r\n)
  std::string file_start;   // what standard output's file begins with, when it is a file
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// The whole content of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Every control the terminal got apart from the line ends of plain text.
std::vector<std::string> Controls(const PtyRun& run) {
  std::vector<std::string> controls;
  for (const SentSequence& sent : run.scan.sequences) {
    if (sent.bytes != "\r" && sent.bytes != "\n") controls.push_back(Printable(sent.bytes));
  }
  return controls;
}

// The refusal of one argument, as the terminal shows it.
std::string Refusal(const std::string& what) {
  return "nestmate: " + what + "\r\n" + kUsage + "\r\nTry 'nestmate --help' for more information.\r\n";
}

// The version's text, with the line ends `end`.
std::string VersionText(const std::string& end) {
  return "nestmate " NESTMATE_VERSION + end + "Copyright (c) 2027 the nestmate developers" + end +
         "License MIT: <https://opensource.org/licenses/MIT>." + end +
         "This is free software: you are free to change and redistribute it." + end +
         "There is NO WARRANTY, to the extent permitted by law." + end;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, LeavesTheTerminalAlone) {
  const CommandLineCase& c = GetParam();
  TempDir dir;
  StartOptions options;
  options.working_dir = dir.path;
  options.arguments = c.arguments;
  if (c.out == Out::File) options.stdout_path = dir.path + "/out";
  if (c.out == Out::FullDevice) options.stdout_path = "/dev/full";
  PtyRun run;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), c.status);
  EXPECT_EQ(Printable(run.output), Printable(c.on_terminal));
  EXPECT_EQ(Controls(run), std::vector<std::string>{});
  EXPECT_TRUE(SameSettings(run.settings_before, run.settings_after)) << DescribeSettings(run.settings_after);
  if (c.out == Out::File) {
    std::string file = ReadTextFile(dir.path + "/out");
    EXPECT_EQ(file.substr(0, c.file_start.size()), c.file_start) << file;
    if (c.file_start.empty()) {
      EXPECT_EQ(file, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"Version", {"--version"}, Out::Terminal, 0, VersionText("\r\n"), ""},
        CommandLineCase{"VersionToAFile", {"--version"}, Out::File, 0, "", VersionText("\n")},
        CommandLineCase{"ShortVersion", {"-V"}, Out::File, 0, "", VersionText("\n")},
        CommandLineCase{"HelpToAFile", {"--help"}, Out::File, 0, "", kUsage + "\n"},
        CommandLineCase{"ShortHelp", {"-h"}, Out::File, 0, "", kUsage + "\n"},
        // Both asked for: the first answers.
        CommandLineCase{"HelpAndVersion", {"--help", "--version"}, Out::File, 0, "", kUsage + "\n"},
        CommandLineCase{"UnknownOption", {"--colour"}, Out::File, 2, Refusal("unknown option '--colour'"), ""},
        CommandLineCase{"UnknownShortOption", {"-v"}, Out::File, 2, Refusal("unknown option '-v'"), ""},
        // The Windows way of asking for help is an argument like any other here.
        CommandLineCase{"WindowsHelp", {"/?"}, Out::File, 2, Refusal("unexpected argument '/?'"), ""},
        CommandLineCase{"Argument", {"nestmate.dat"}, Out::File, 2,
                        Refusal("unexpected argument 'nestmate.dat'"), ""},
        CommandLineCase{"LoneDash", {"-"}, Out::File, 2, Refusal("unexpected argument '-'"), ""},
        // An argument the tool does not take refuses the whole line, wherever it stands.
        CommandLineCase{"HelpThenUnknown", {"--help", "-x"}, Out::File, 2, Refusal("unknown option '-x'"), ""},
        CommandLineCase{"OptionAfterDoubleDash", {"--", "--help"}, Out::File, 2,
                        Refusal("unexpected argument '--help'"), ""},
        // An argument cannot send the terminal a control sequence or a second line: every C0
        // and C1 control (raw or in UTF-8), DEL and every byte that is no UTF-8 is shown as
        // \xHH; letters in UTF-8 and a backslash stay as they are.
        CommandLineCase{"ControlBytesShownEscaped", {"\x1b]0;title\x07\n\\"}, Out::File, 2,
                        Refusal("unexpected argument '\\x1B]0;title\\x07\\x0A\\'"), ""},
        CommandLineCase{"C1AndBrokenUtf8ShownEscaped", {"--\x9b" "31m\xc2\x9b\x7f\xff\xc3" "d\xc3\xa9"}, Out::File, 2,
                        Refusal("unknown option '--\\x9B31m\\xC2\\x9B\\x7F\\xFF\\xC3d\u00e9'"), ""},
        // Help that cannot be written is a failure, said on standard error.
        CommandLineCase{"HelpToAFullDevice", {"--help"}, Out::FullDevice, 1,
                        "nestmate: cannot write to standard output: No space left on device\r\n", ""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// The help names every environment variable the tool reads, one to a line.
TEST(Help, NamesTheEnvironment) {
  TempDir dir;
  StartOptions options;
  options.working_dir = dir.path;
  options.arguments = {"--help"};
  PtyRun run;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(run.output.rfind(kUsage + "\r\n", 0), 0u) << run.output;
  EXPECT_EQ(Controls(run), std::vector<std::string>{});
  for (const char* name : {"NESTMATE_PRINTER ", "NESTMATE_PRINTER_TIMEOUT ", "ESCDELAY ", "TERM ", "NO_COLOR "}) {
    EXPECT_NE(run.output.find(std::string("\r\n  ") + name), std::string::npos) << name << "\n" << run.output;
  }
}

// A folder name that would work the terminal if written raw: an OSC 52 clipboard write,
// BEL, an 8-bit CSI, DEL; and how the tool's texts show it.
const std::string kHostileFolder = "data\x1b]52;c;aGVsbG8=\x07-\x9b" "31m-\x7f-\u00e9";
const std::string kHostileShown = "data\\x1B]52;c;aGVsbG8=\\x07-\\x9B31m-\\x7F-\u00e9";

// Where the data file lies for a help run.
enum class DataAt { Here, Installed, Nowhere };
void PrintTo(DataAt at, std::ostream* os) { *os << static_cast<int>(at); }

class HelpDataFile : public ::testing::TestWithParam<DataAt> {};

// The help names the data file a run started there would read (the current directory's
// before the installed one), with every folder name of its path escaped: the terminal gets
// no control of them, only text.
TEST_P(HelpDataFile, NamesTheFileReallyReadWithItsPathEscaped) {
  const DataAt at = GetParam();
  TempDir top(false);
  const std::string prefix = top.path + "/" + kHostileFolder;  // the install's and the run's own
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directories(prefix + "/share/nestmate");
  std::filesystem::copy_file(NESTMATE_BINARY, prefix + "/bin/nestmate");
  if (at == DataAt::Installed) WriteDataFixture(prefix + "/share/nestmate");
  if (at == DataAt::Here) WriteDataFixture(prefix);
  StartOptions options;
  options.working_dir = prefix;
  options.binary = prefix + "/bin/nestmate";
  options.arguments = {"--help"};
  PtyRun run;
  ASSERT_TRUE(StartTool(run, options));
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_EQ(Controls(run), std::vector<std::string>{});
  EXPECT_EQ(run.scan.c1_codes, 0u);
  EXPECT_EQ(run.scan.utf8_errors, 0u);
  const std::string shown_prefix = top.path + "/" + kHostileShown;
  const std::string installed = shown_prefix + "/share/nestmate/nestmate.dat";
  const std::string read = at == DataAt::Installed ? installed
                           : at == DataAt::Here    ? shown_prefix + "/nestmate.dat"
                                                   : shown_prefix + "/nestmate.dat (missing)";
  EXPECT_NE(run.output.find("the installed data file:\r\n  " + installed + "\r\n"), std::string::npos)
      << Printable(run.output);
  EXPECT_NE(run.output.find("Started here, it reads:\r\n  " + read + "\r\n"), std::string::npos)
      << Printable(run.output);
}

INSTANTIATE_TEST_SUITE_P(Data, HelpDataFile, ::testing::Values(DataAt::Here, DataAt::Installed, DataAt::Nowhere),
                         [](const auto& info) {
                           return std::string(info.param == DataAt::Here        ? "Here"
                                              : info.param == DataAt::Installed ? "Installed"
                                                                                : "Nowhere");
                         });

// "--" alone ends the options and starts the tool as no arguments do.
TEST(DoubleDash, AloneStartsTheTool) {
  TempDir dir;
  StartOptions options;
  options.working_dir = dir.path;
  options.arguments = {"--"};
  PtyRun run;
  ASSERT_TRUE(StartAtPrompt(run, options));
  SendKeys(run, "252\r");
  ASSERT_TRUE(WaitForExit(run));
  EXPECT_EQ(ExitCode(run), 0);
  EXPECT_TRUE(TerminalGivenBack(run));
}

}  // namespace
}  // namespace e2e
