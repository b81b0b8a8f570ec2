// data_file_batch_test.cpp: the real tool run in batch mode (answers from a file, output to a
// file, no terminal) on small data files: the names it answers with, how a bad file ends it,
// and data that comes through a FIFO, from a device, or in fields of hundreds of megabytes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPairCount = 8955;
constexpr int kKindCount = 251;
const std::string kLoading = "Loading program, please wait...\r\n";

// A data file: the given pair lines, filler pairs up to the count, the given names, "N<number>"
// up to the count, then `tail`.
struct DataFile {
  std::vector<std::string> pairs;
  std::vector<std::string> names;
  std::string tail;
  int pair_count = kPairCount;
  int name_count = kKindCount;

  std::string Bytes() const {
    std::string bytes;
    for (int i = 0; i < pair_count; ++i) bytes += i < static_cast<int>(pairs.size()) ? pairs[i] : "1,2\r\n";
    for (int i = 0; i < name_count; ++i) {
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
  int status = -1;         // the exit status; 128 + the signal for a run a signal ended
  bool timed_out = false;  // it had not ended by the deadline and was killed
  std::string out;
};

// Longer than any run here needs, even on a busy machine: a run still going then hangs.
constexpr int kRunDeadlineMs = 60000;

// The sanitizers reserve terabytes of address space: a limit on it cannot apply to their builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// Waits for the child to end, killing it at the deadline; fills in how it ended.
void AwaitEnd(pid_t child, ToolRun& run) {
  const int watch_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (watch_fd >= 0) {
    pollfd watch{watch_fd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&watch, 1, kRunDeadlineMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      run.timed_out = true;
      kill(child, SIGKILL);
    }
    close(watch_fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the tool in `dir` with `answers` as standard input, away from any terminal, with its
// address space limited to `address_space` bytes when that is not 0.
ToolRun RunTool(const fs::path& dir, const std::string& answers, rlim_t address_space = 0) {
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
    dup2(null, 2);
    const rlimit limit{address_space, address_space};
    if (address_space != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(96);
    execl(NESTMATE_BINARY_DIR "/nestmate", "nestmate", static_cast<char*>(nullptr));
    _exit(97);
  }
  ToolRun run;
  if (child < 0) return run;
  AwaitEnd(child, run);
  std::ifstream in(dir / "out.txt", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  run.out = bytes.str();
  return run;
}

// What a writer sends into a FIFO: `head`, then `piece` `count` times over, then `tail`.
struct Feed {
  std::string head;
  std::string piece;
  size_t count = 0;
  std::string tail;
};

// How the writer meets the tool at the FIFO.
enum class Writer {
  OpensFirst,        // waits in its open for the tool, as `producer > fifo` started first does
  OpensAfterTheTool, // opens once the tool has its end open
  SilentAWhile,      // opens first, then writes nothing for longer than the tool waits for a
                     //   writer to appear
};

// Writes everything, whatever the pipe takes at a time; false when the reader went away.
bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Opens the FIFO for writing once a reader has it open (a non-blocking open refuses until
// then), within the deadline; -1 past it.
int OpenOnceReaderIsThere(const fs::path& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunDeadlineMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    if (errno != ENXIO) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// A writer process feeding a FIFO, as the other end of a pipeline; ended with the test.
class FifoWriter {
 public:
  FifoWriter(const fs::path& fifo, Feed feed, Writer how) {
    pid_ = fork();
    if (pid_ != 0) return;
    signal(SIGPIPE, SIG_DFL);
    int fd = how == Writer::OpensAfterTheTool ? OpenOnceReaderIsThere(fifo) : open(fifo.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    // The tool waits 3 seconds for a writer to appear; this one has, but stays silent longer.
    if (how == Writer::SilentAWhile) std::this_thread::sleep_for(std::chrono::seconds(4));
    bool sent = WriteAll(fd, feed.head);
    for (size_t i = 0; sent && i < feed.count; ++i) sent = WriteAll(fd, feed.piece);
    _exit(sent && WriteAll(fd, feed.tail) ? 0 : 1);
  }
  ~FifoWriter() {
    if (pid_ <= 0) return;  // no writer was started: there is nobody to end
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  pid_t pid_ = -1;
};

class DataFileBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  return std::regex(kLoading + "\r\n" + text + " in module NESTMATE at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
}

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
  ToolRun run = RunTool(dir_, std::string(c.answer) + "\r\n252\r\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(run.out.starts_with(kLoading)) << run.out;
  EXPECT_NE(run.out.find(CantBeBred(c.shown)), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, NamesShownTest,
    ::testing::Values(
        AnswerCase{"LongNameCut", NamesFrom30({"Twelve chars\r\n"}), "30", "Twelve cha"},
        AnswerCase{"ShortNamePadded", NamesFrom30({"Zib\r\n"}), "30", "Zib       "},
        AnswerCase{"QuotedComma", NamesFrom30({"\"Bo, Bo\"\r\n"}), "30", "Bo, Bo    "},
        AnswerCase{"UnquotedCommaShifts", NamesFrom30({"Ab,Cd\r\n", "Om\r\n"}), "31", "Cd        "},
        AnswerCase{"Names250ThenEmptyLine", [] {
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
                     DataFile f;
                     f.pair_count = kPairCount + 1;
                     return f;
                   }(), "31", "N29       "}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFileBatchTest, TheShippedFileAnswersWithItsNames) {
  fs::copy_file(fs::path(NESTMATE_SOURCE_DIR) / "data" / "nestmate.dat", dir_ / "nestmate.dat");
  ToolRun run = RunTool(dir_, "30\r\n251\r\n252\r\n");
  const std::string frame = std::string(21, ' ') + std::string(36, '-') + "\r\n";
  const std::string question = "\r\nPlease enter the number of the CRITTER that you would like\r\n"
                               "to breed, and press Enter. 252 to quit. ";
  EXPECT_EQ(run.status, 0);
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
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading(GetParam().text))) << run.out;
}

DataFile WithPair(std::string pair) {
  DataFile file;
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
                      DataFile f;
                      f.name_count = 250;
                      f.tail = "\x1aLast\r\n";
                      return f;
                    }(), "Input past end of file"},
        FailureCase{"Empty", [] {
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
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading("File not found"))) << run.out;
}

TEST_F(DataFileBatchTest, ADirectoryIsPathFileAccessError) {
  fs::create_directory(dir_ / "nestmate.dat");
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading("Path/File access error"))) << run.out;
}

// The shipped data file, as a writer sends it.
std::string ShippedData() {
  std::ifstream in(fs::path(NESTMATE_SOURCE_DIR) / "data" / "nestmate.dat", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(DataFileBatchTest, AFifoThatNoWriterOpensIsDiskNotReady) {
  ASSERT_EQ(mkfifo((dir_ / "nestmate.dat").c_str(), 0600), 0);
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading("Disk not ready"))) << run.out;
}

class FifoWriterTest : public DataFileBatchTest, public ::testing::WithParamInterface<Writer> {};

TEST_P(FifoWriterTest, LoadsWhatTheWriterSends) {
  ASSERT_EQ(mkfifo((dir_ / "nestmate.dat").c_str(), 0600), 0);
  FifoWriter writer(dir_ / "nestmate.dat", Feed{ShippedData(), "", 0, ""}, GetParam());
  ToolRun run = RunTool(dir_, "251\r\n252\r\n");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(CantBeBred("Old Moss  ")), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Writers, FifoWriterTest,
                         ::testing::Values(Writer::OpensFirst, Writer::OpensAfterTheTool, Writer::SilentAWhile),
                         [](const auto& info) {
                           switch (info.param) {
                             case Writer::OpensFirst: return "OpensFirst";
                             case Writer::OpensAfterTheTool: return "OpensAfterTheTool";
                             case Writer::SilentAWhile: return "SilentAWhile";
                           }
                           return "";
                         });

// Bytes 0 are dropped wherever they stand, so an endless source of them never gives a field.
TEST_F(DataFileBatchTest, ALinkToAnEndlessDeviceOfZerosIsDiskMediaError) {
  fs::create_symlink("/dev/zero", dir_ / "nestmate.dat");
  ToolRun run = RunTool(dir_, "252\r\n");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(std::regex_match(run.out, ReportAfterLoading("Disk-media error"))) << run.out;
}

// A field of 256 MiB, its piece repeated where the data file holds an "@", read through a FIFO
// by a tool that may have 64 MiB of address space in all. Where no limit can apply, a smaller
// field shows the same values at far less cost.
constexpr size_t kHugeFieldBytes = kAddressSpaceCanBeLimited ? size_t{256} << 20 : size_t{16} << 20;
constexpr rlim_t kToolAddressSpace = rlim_t{64} << 20;

struct HugeFieldCase {
  const char* name;
  DataFile file;      // holds the "@"
  std::string piece;  // what the field is made of there
  const char* answers;
  const char* shown;  // in what the tool answers
};

void PrintTo(const HugeFieldCase& c, std::ostream* out) { *out << c.name; }

Feed HugeFeed(const HugeFieldCase& c) {
  const std::string bytes = c.file.Bytes();
  const size_t at = bytes.find('@');
  return Feed{bytes.substr(0, at), c.piece, kHugeFieldBytes / c.piece.size(), bytes.substr(at + 1)};
}

class HugeFieldTest : public DataFileBatchTest, public ::testing::WithParamInterface<HugeFieldCase> {};

TEST_P(HugeFieldTest, LoadsInLittleMemory) {
  ASSERT_EQ(mkfifo((dir_ / "nestmate.dat").c_str(), 0600), 0);
  FifoWriter writer(dir_ / "nestmate.dat", HugeFeed(GetParam()), Writer::OpensFirst);
  ToolRun run = RunTool(dir_, GetParam().answers, kAddressSpaceCanBeLimited ? kToolAddressSpace : 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(GetParam().shown), std::string::npos) << run.out;
}

DataFile WithPairAt5(std::string pair) {
  DataFile file;
  file.pairs = {std::move(pair)};
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HugeFieldTest,
    ::testing::Values(
        HugeFieldCase{"NameOfLetters", NamesFrom30({"Huge@\r\n"}), std::string(1 << 20, 'x'), "30\r\n252\r\n",
                      "Your Hugexxxxxx can't be bred."},
        HugeFieldCase{"NameAfterBlanksAndTabs", NamesFrom30({"@Tabbed\r\n"}), std::string(1 << 20, '\t'),
                      "30\r\n252\r\n", "Your Tabbed     can't be bred."},
        HugeFieldCase{"NumberOfLetters", WithPairAt5("5,9@\r\n"), std::string(1 << 20, 'x'), "5\r\nn\r\n252\r\n",
                      "  9 N9"},
        HugeFieldCase{"NumberAfterLineFeeds", WithPairAt5("5,@9\r\n"), std::string(1 << 20, '\n'),
                      "5\r\nn\r\n252\r\n", "  9 N9"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
