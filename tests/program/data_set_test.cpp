// data_set_test.cpp: the shipped nestmate.dat: it is what make_data makes from data/kinds.txt,
// its layout and names are sound, it loads, and its pairs run both ways.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tables.h"
#include "console/field_reader.h"
#include "screen_fixture.h"

namespace {

namespace fs = std::filesystem;

// These paths must be absolute, because NamesLoadPadded opens the data file again after SetUp has
// changed the current directory.
const fs::path kDataDir = fs::path(NESTMATE_SOURCE_DIR) / "data";
const fs::path kGenerator = fs::path(NESTMATE_BINARY_DIR) / "make_data";

// Reads in binary mode so that CR LF stays two bytes. A file that can't be opened gives an empty
// string, which CrLfLines turns into no lines, and the line counts asserted by the callers then
// fail.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a file with CR LF ends; fails the test on any other line end.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // What follows the last CR LF is dropped, not returned: "1,2\r\n3" gives the one line "1,2"
    // and a failure.
    if (end == std::string::npos) {
      ADD_FAILURE() << "the file does not end with CR LF";
      break;
    }
    std::string line = bytes.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone line end in line " << lines.size() + 1;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

TEST(DataSetTest, IsWhatTheGeneratorMakes) {
  ASSERT_TRUE(fs::exists(kGenerator)) << "build make_data first";
  // The process id keeps test processes that run at the same time from writing to one file.
  fs::path made = fs::temp_directory_path() / ("data_set_test." + std::to_string(getpid()) + ".dat");
  std::string command = kGenerator.string() + " " + (kDataDir / "kinds.txt").string() + " " + made.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string generated = Contents(made);
  fs::remove(made);
  EXPECT_TRUE(generated == Contents(kDataDir / "nestmate.dat")) << "run `make data` and commit the result";
}

TEST(DataSetTest, LayoutAndNames) {
  std::vector<std::string> lines = CrLfLines(Contents(kDataDir / "nestmate.dat"));
  // Pairs come first, then one name per kind. This has to stop the test on a wrong count, since
  // the loops below index by it.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPairCount + kKindCount));
  std::set<std::string> pairs;
  for (int i = 0; i < kPairCount; ++i) {
    const std::string& line = lines[static_cast<size_t>(i)];
    int first = 0, second = 0;
    char comma = 0;
    std::istringstream in(line);
    // The peek rejects anything after the second number, so "12,34x" fails.
    ASSERT_TRUE(in >> first >> comma >> second && comma == ',' && in.peek() == EOF) << line;
    EXPECT_TRUE(first >= 1 && first <= kKindCount && second >= 1 && second <= kKindCount) << line;
    EXPECT_FALSE(InNoBreedList(first) || InNoBreedList(second)) << line;
    // Compares the text, so "1,2" and "2,1" are two different pairs here.
    EXPECT_TRUE(pairs.insert(line).second) << "pair given twice: " << line;
  }
  std::set<std::string> names;
  bool exactly_ten = false, short_one = false, inner_blank = false;
  for (int n = 1; n <= kKindCount; ++n) {
    // Kinds count from 1, so the name of kind 1 is the line right after the last pair.
    const std::string& name = lines[static_cast<size_t>(kPairCount + n - 1)];
    EXPECT_TRUE(name.size() >= 1 && name.size() <= 10) << name;
    // Nothing that the reader would cut, trim or take as a quote.
    EXPECT_EQ(name.find_first_of(",\t\n\r\x1a"), std::string::npos) << name;
    // The check for an empty name comes first because the size check above doesn't stop the test,
    // and front() on an empty string is undefined.
    EXPECT_TRUE(!name.empty() && name.front() != '"' && name.front() != ' ' && name.back() != ' ') << name;
    EXPECT_TRUE(names.insert(name).second) << "name used twice: " << name;
    exactly_ten |= name.size() == 10;
    short_one |= name.size() <= 3;
    inner_blank |= name.find(' ') != std::string::npos;
  }
  // The data has to include the edge cases of padding: a name that fills all ten places, one of
  // three characters or fewer, and one with a blank inside.
  EXPECT_TRUE(exactly_ten && short_one && inner_blank);
}

class ShippedLoadTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved_ = fs::current_path();
    fs::current_path(kDataDir);
    SetUpTables();
    // A failure here skips the test body, but TearDown still runs and restores the directory.
    ASSERT_EQ(EndCodeOf([] { LoadBreedingData(); }), 0);
  }
  void TearDown() override {
    fs::current_path(saved_);
    ScreenTest::TearDown();
  }
  fs::path saved_;
};

TEST_F(ShippedLoadTest, PairsRunBothWaysAndCountRight) {
  int marked = 0;
  for (int a = 1; a <= kKindCount; ++a) {
    int partners = 0;
    for (int b = 1; b <= kKindCount; ++b) {
      EXPECT_EQ(PairMarked(a, b), PairMarked(b, a)) << a << "," << b;
      // Counts ordered pairs: two different kinds that go together add 2, a kind paired with
      // itself adds 1.
      marked += PairMarked(a, b);
      // Partners numbered above 248 don't count here, though they do in marked.
      partners += b <= 248 && PairMarked(a, b);
    }
    // Every kind that can be bred has partners to list; the others have none at all.
    if (InNoBreedList(a)) {
      EXPECT_EQ(partners, 0) << a;
    } else {
      EXPECT_GT(partners, 0) << a;
    }
  }
  EXPECT_EQ(marked, kPairCount);  // no pair repeats another
}

TEST_F(ShippedLoadTest, NamesLoadPadded) {
  std::vector<std::string> lines = CrLfLines(Contents(kDataDir / "nestmate.dat"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPairCount + kKindCount));
  for (int n = 1; n <= kKindCount; ++n) {
    std::string name = lines[static_cast<size_t>(kPairCount + n - 1)];
    // Pads with blanks to ten: "Nevernest", nine letters, gets one. LayoutAndNames rules out
    // longer names, which resize would cut.
    name.resize(10, ' ');
    EXPECT_EQ(SpeciesName(n), name) << n;
  }
}

}  // namespace
