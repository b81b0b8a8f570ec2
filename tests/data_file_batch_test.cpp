// data_file_batch_test.cpp: the real tool run in batch mode (answers from a file, output to a
// file, no terminal) on small data files: the names it answers with, and how a bad file ends it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds small data files in memory, places each as nestmate.dat in a scratch folder, runs the
// built tool there and judges it by its exit status and everything it wrote to standard output.
// DataFile::Bytes turns a case's few odd lines into a file of full length, the fixture's Place
// writes it, and RunTool starts the tool in that folder. Place must therefore come before RunTool,
// except where the case is about the file itself being missing or a folder.
constexpr int kPairCount = 8955;
// Also the highest kind number a pair may hold; the answer one above it, 252, quits the tool.
constexpr int kKindCount = 251;
// ReportAfterLoading puts this text into a pattern as well, where each of its dots matches any one
// character.
const std::string kLoading = "Loading program, please wait...\r\n";

// A data file: the given pair lines, filler pairs up to the count, the given names, "N<number>"
// up to the count, then `tail`.
struct DataFile {
  // These take the place of the first filler pairs and do not add to pair_count; entries past the
  // count are dropped.
  std::vector<std::string> pairs;
  std::vector<std::string> names;
  // Written as it is, with no line end added, so a case can end the file on a bare byte.
  std::string tail;
  int pair_count = kPairCount;
  int name_count = kKindCount;

  std::string Bytes() const {
    std::string bytes;
    for (int i = 0; i < pair_count; ++i) bytes += i < static_cast<int>(pairs.size()) ? pairs[i] : "1,2\r\n";
    for (int i = 0; i < name_count; ++i) {
      // Filler is numbered by position, not by how many fillers came before: after 30 given names
      // the next line is N31.
      bytes += i < static_cast<int>(names.size()) ? names[i] : "N" + std::to_string(i + 1) + "\r\n";
    }
    return bytes + tail;
  }
};

// Names 1 to 29 as N<number>, then the given ones from 30 on.
DataFile NamesFrom30(std::vector<std::string> from_30, std::string tail = "") {
  DataFile file;
  for (int n = 1; n < 30; ++n) file.names.push_back("N" + std::to_string(n) + "\r\n");
  file.names.insert(file.names.end(), from_30.begin(), from_30.end());
  file.tail = std::move(tail);
  return file;
}

struct ToolRun {
  // Stays -1 for a run ended by a signal, which matches neither status the cases expect, 0 or 255.
  int status = -1;
  std::string out;
};

// Runs the tool in `dir` with `answers` as standard input, away from any terminal.
ToolRun RunTool(const fs::path& dir, const std::string& answers) {
  // The unnamed stream is closed at the end of this statement, so the answers are on disk before
  // the child opens them.
  std::ofstream(dir / "answers.txt", std::ios::binary) << answers;
  pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: no display, no pause, no key wait
    if (chdir(dir.c_str()) != 0) _exit(98);
    int in = open("answers.txt", O_RDONLY);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    // Standard error is dropped, so `out` holds only what the tool wrote to standard output.
    dup2(null, 2);
    execl(NESTMATE_BINARY_DIR "/nestmate", "nestmate", static_cast<char*>(nullptr));
    // Reached only when execl fails. 97 here and 98 above differ from the tool's expected
    // statuses, so a run that never started fails its case; _exit keeps the child from running the
    // test program's own exit handlers.
    _exit(97);
  }
  ToolRun run;
  int status = 0;
  // The output is read only after the child has ended, so it is complete.
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir / "out.txt", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  run.out = bytes.str();
  return run;
}

class DataFileBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; cases within one process
    // share the path, so the folder is emptied before each.
    dir_ = fs::temp_directory_path() / ("data_file_batch_test." + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Place(const std::string& bytes) { std::ofstream(dir_ / "nestmate.dat", std::ios::binary) << bytes; }
  fs::path dir_;
};

// The whole output of a run that ends with a fatal report right after the loading message.
std::regex ReportAfterLoading(const std::string& text) {
  // `text` is used as a pattern too, so a message with special characters would need escaping. The
  // address may be any two groups of four upper-case hex digits.
  return std::regex(kLoading + "\r\n" + text + " in module NESTMATE at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
}

// `name` must already be cut or padded to its 10 characters, since the padding shows before
// "can't".
std::string CantBeBred(const std::string& name) { return "\r\nYour " + name + " can't be bred.\r\n"; }

struct AnswerCase {
  const char* name;
  DataFile file;
  const char* answer;  // a kind that cannot be bred
  const char* shown;   // its 10-character name as the answer shows it
};

class NamesShownTest : public DataFileBatchTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(NamesShownTest, TheAnswerUsesTheLoadedName) {
  const AnswerCase& c = GetParam();
  Place(c.file.Bytes());
  // The closing 252 makes the tool quit after the one answer under test.
  ToolRun run = RunTool(dir_, std::string(c.answer) + "\r\n252\r\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(run.out.starts_with(kLoading)) << run.out;
  EXPECT_NE(run.out.find(CantBeBred(c.shown)), std::string::npos) << run.out;
}

// An unquoted comma splits a line into two names: "Ab,Cd" gives 30 and 31, so answer 31 shows
// "Cd". In quotes the comma stays part of one name.
INSTANTIATE_TEST_SUITE_P(
    Files, NamesShownTest,
    ::testing::Values(
        AnswerCase{"LongNameCut", NamesFrom30({"Twelve chars\r\n"}), "30", "Twelve cha"},
        AnswerCase{"ShortNamePadded", NamesFrom30({"Zib\r\n"}), "30", "Zib       "},
        AnswerCase{"QuotedComma", NamesFrom30({"\"Bo, Bo\"\r\n"}), "30", "Bo, Bo    "},
        AnswerCase{"UnquotedCommaShifts", NamesFrom30({"Ab,Cd\r\n", "Om\r\n"}), "31", "Cd        "},
        AnswerCase{"Names250ThenEmptyLine", [] {
                     // The empty line counts as name 251 and shows as ten spaces; without it the
                     // same file is the failure case Names250.
                     DataFile f;
                     f.name_count = 250;
                     f.tail = "\r\n";
                     return f;
                   }(), "251", "          "},
        AnswerCase{"Byte26AfterTheLastLine", [] {
                     DataFile f;
                     f.tail = "\x1a";
                     return f;
                   }(), "251", "N251      "},
        AnswerCase{"ExtraPairShiftsNames", [] {
                     // The pair left over is read as names: "1,2" becomes names 1 and 2, N1
                     // becomes name 3, and so N29 answers to 31.
                     DataFile f;
                     f.pair_count = kPairCount + 1;
                     return f;
                   }(), "31", "N29       "}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFileBatchTest, TheShippedFileAnswersWithItsNames) {
  // The only case on the real data: 30 checks a name inside the list and 251 the last one.
  fs::copy_file(fs::path(NESTMATE_SOURCE_DIR) / "data" / "nestmate.dat", dir_ / "nestmate.dat");
  ToolRun run = RunTool(dir_, "30\r\n251\r\n252\r\n");
  const std::string frame = std::string(21, ' ') + std::string(36, '-') + "\r\n";
  const std::string question = "\r\nPlease enter the number of the CRITTER that you would like\r\n"
                               "to breed, and press Enter. 252 to quit. ";
  EXPECT_EQ(run.status, 0);
  // Compared byte for byte, with each answer repeated in the output after its question.
  EXPECT_EQ(run.out, kLoading + frame + std::string(21, ' ') + "CRITTER BREEDING COMPATABILITY INDEX\r\n" + frame +
                         question + "30\r\n" + CantBeBred("Nevernest ") + question + "251\r\n" +
                         CantBeBred("Old Moss  ") + question + "252\r\n\r\n");
}

struct FailureCase {
  const char* name;
  DataFile file;
  const char* text;
};

class LoadFailureTest : public DataFileBatchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailureTest, EndsRightAfterTheLoadingMessage) {
  Place(GetParam().file.Bytes());
  // Should a bad file load after all, 252 lets the tool quit normally, and the case fails on its
  // status.
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading(GetParam().text))) << run.out;
}

DataFile WithPair(std::string pair) {
  DataFile file;
  // The bad pair comes second, after a good one, and filler follows it, so the failure arises
  // partway through the pairs and not from a short file.
  file.pairs = {"3,4\r\n", std::move(pair)};
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFailureTest,
    ::testing::Values(
        FailureCase{"Names250", [] {
                      DataFile f;
                      f.name_count = 250;
                      return f;
                    }(), "Input past end of file"},
        FailureCase{"TextAfterByte26NeverRead", [] {
                      // Byte 26 ends the reading, so "Last" does not serve as name 251. The escape
                      // stops at "L" only because that is no hex digit; a tail text starting with
                      // A to F would be taken into it.
                      DataFile f;
                      f.name_count = 250;
                      f.tail = "\x1aLast\r\n";
                      return f;
                    }(), "Input past end of file"},
        FailureCase{"Empty", [] {
                      // With both counts 0 the file exists but holds no bytes, which is reported
                      // differently from a missing file.
                      DataFile f;
                      f.pair_count = 0;
                      f.name_count = 0;
                      return f;
                    }(), "Input past end of file"},
        FailureCase{"Overflow", WithPair("40000,1\r\n"), "Overflow"},
        FailureCase{"FloatOverflow", WithPair("1,1E99\r\n"), "Overflow"},
        FailureCase{"TypeMismatch", WithPair("40000%,1\r\n"), "Type mismatch"},
        FailureCase{"Zero", WithPair("0,1\r\n"), "Data file damaged"},
        FailureCase{"Above251", WithPair("1,252\r\n"), "Data file damaged"},
        FailureCase{"NotANumber", WithPair("x,1\r\n"), "Data file damaged"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFileBatchTest, AMissingFileIsFileNotFound) {
  // SetUp leaves the folder empty and nothing is placed, so the tool finds no nestmate.dat.
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading("File not found"))) << run.out;
}

TEST_F(DataFileBatchTest, ADirectoryIsPathFileAccessError) {
  // A folder takes the data file's name, so the name is found but cannot be read as a file.
  fs::create_directory(dir_ / "nestmate.dat");
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading("Path/File access error"))) << run.out;
}

}  // namespace
