// tables_test.cpp: SetUpTables and LoadBreedingData on small data files: orientation, rounding,
// names cut and padded, shifted names, the counts, and the numbers that name no kind.
#include "app/tables.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/field_reader.h"
#include "screen_fixture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The pair every data file here is filled up with: kind 248 with itself.
constexpr const char* kFillerPair = "248,248\r\n";

// A data file: the given pair lines first, filler pairs up to 8955, then the given names
// followed by "N<number>" up to 251 names, then `tail`.
struct DataFile {
  std::vector<std::string> pairs;  // one pair each, line end included
  std::vector<std::string> names;  // one field each, line end included
  std::string tail;
  // The counts, not the vectors, set how many lines are written. Entries beyond a count are left
  // out, so a test that adds an extra pair must raise pair_count too.
  int pair_count = kPairCount;
  int name_count = kKindCount;

  std::string Bytes() const {
    std::string bytes;
    for (int i = 0; i < pair_count; ++i) bytes += i < static_cast<int>(pairs.size()) ? pairs[i] : kFillerPair;
    for (int i = 0; i < name_count; ++i) {
      // Generated names carry their own position in the file. With one given name the next line is
      // therefore N2, which lets a test see how far names have shifted.
      bytes += i < static_cast<int>(names.size()) ? names[i] : "N" + std::to_string(i + 1) + "\r\n";
    }
    // Nothing separates the tail from the last name, so with 250 names the tail itself can serve
    // as name 251.
    return bytes + tail;
  }
};

DataFile Pairs(std::vector<std::string> pairs) {
  DataFile file;
  file.pairs = std::move(pairs);
  return file;
}
DataFile Names(std::vector<std::string> names) {
  DataFile file;
  file.names = std::move(names);
  return file;
}

// Also cuts text longer than ten characters; "Zib" gains seven blanks.
std::string Padded(std::string text) {
  text.resize(10, ' ');
  return text;
}

// Runs in a fresh directory that holds the data file under test.
class TablesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved_ = fs::current_path();
    // LoadBreedingData takes no path, so the test's own directory has to be the current one before
    // any load.
    fs::current_path(dir_);
    SetUpTables();
  }
  void TearDown() override {
    CloseAllFiles();
    // The members are destroyed after TearDown returns, so the process has left the folder by the
    // time folder_ goes.
    fs::current_path(saved_);
    ScreenTest::TearDown();
  }
  // Writes the file and loads it; the ErrorCode the load ended with, 0 when it loaded.
  int Load(const DataFile& file) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the load opens it. Binary mode keeps line ends and byte 26 exactly as given. Opening
    // truncates, so a test may call Load more than once.
    std::ofstream(dir_ / "nestmate.dat", std::ios::binary) << file.Bytes();
    return EndCodeOf([] { LoadBreedingData(); });
  }
  fs::path saved_;
  harness::TempFolder folder_{"tables"};
  // Must stay declared after folder_: members are initialised in declaration order, and this one
  // copies folder_.path.
  const fs::path dir_ = folder_.path;
};

TEST_F(TablesTest, SetUpLeavesEveryCellZero) {
  for (int first = 1; first <= kKindCount; ++first) {
    // An unloaded name is ten zero bytes, which differs from a loaded empty name, ten blanks.
    ASSERT_EQ(SpeciesName(first), std::string(10, '\0'));
    for (int second = 1; second <= kKindCount; ++second) ASSERT_FALSE(PairMarked(first, second));
  }
}

TEST_F(TablesTest, APairMarksOnlyItsOwnOrientation) {
  ASSERT_EQ(Load(Pairs({"5,9\r\n", "12,12\r\n", "5,9\r\n"})), 0);
  EXPECT_TRUE(PairMarked(5, 9));
  EXPECT_FALSE(PairMarked(9, 5));
  EXPECT_TRUE(PairMarked(12, 12));
  EXPECT_TRUE(PairMarked(248, 248));
  // Counting the whole table catches stray marks. The repeated 5,9 adds nothing, so the three
  // cells are (5, 9), (12, 12) and the filler's (248, 248).
  int marked = 0;
  for (int first = 1; first <= kKindCount; ++first) {
    for (int second = 1; second <= kKindCount; ++second) marked += PairMarked(first, second);
  }
  EXPECT_EQ(marked, 3);
}

struct RoundingCase {
  const char* pair;
  int first, second;
};

class RoundingTest : public TablesTest, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(RoundingTest, NearestWithHalvesToEven) {
  ASSERT_EQ(Load(Pairs({GetParam().pair})), 0);
  EXPECT_TRUE(PairMarked(GetParam().first, GetParam().second));
}

// 12.5 goes down to 12 and 13.5 up to 14, where rounding halves up would give 13 for the first.
// 0.5000001 and 251.49 lie outside 1 to 251 but are accepted, because the range applies to the
// rounded number. The other fields cover a blank as separator, hexadecimal (&HFB is 251) and an
// exponent.
INSTANTIATE_TEST_SUITE_P(Positions, RoundingTest,
                         ::testing::Values(RoundingCase{"12.5,13.5\r\n", 12, 14}, RoundingCase{"12.4 12.6\r\n", 12, 13},
                                           RoundingCase{"7.49,7.51\r\n", 7, 8}, RoundingCase{"0.5000001,250.5\r\n", 1, 250},
                                           RoundingCase{"251.49,1.5\r\n", 251, 2}, RoundingCase{"&HFB,1E2\r\n", 251, 100}));

TEST_F(TablesTest, NamesAreCutAndPadded) {
  // Blanks around an unquoted name are dropped before the cut to ten: otherwise the fifth name
  // would come out as "  Mud Muff". Quotes keep the comma inside one name.
  ASSERT_EQ(Load(Names({"Twelve chars\r\n", "Zib\r\n", "\r\n", "\"Bo, Bo\"\r\n", "  Mud Muffin  \r\n"})), 0);
  EXPECT_EQ(SpeciesName(1), "Twelve cha");
  EXPECT_EQ(SpeciesName(2), Padded("Zib"));
  EXPECT_EQ(SpeciesName(3), Padded(""));
  EXPECT_EQ(SpeciesName(4), "Bo, Bo    ");
  EXPECT_EQ(SpeciesName(5), "Mud Muffin");
  EXPECT_EQ(SpeciesName(251), Padded("N251"));
}

TEST_F(TablesTest, AnUnquotedCommaShiftsEveryLaterName) {
  // The comma ends a field, so this one line supplies names 1 and 2, and the file holds 252 fields
  // for 251 names.
  ASSERT_EQ(Load(Names({"Bo,Bo\r\n"})), 0);
  EXPECT_EQ(SpeciesName(1), Padded("Bo"));
  EXPECT_EQ(SpeciesName(2), Padded("Bo"));
  EXPECT_EQ(SpeciesName(3), Padded("N2"));
  EXPECT_EQ(SpeciesName(251), Padded("N250"));  // the last name of the file is never read
}

TEST_F(TablesTest, AnExtraPairIsReadAsTheFirstNames) {
  // The list is filled completely so that the pair pushed next lands just past the last pair the
  // loader reads.
  DataFile file = Pairs(std::vector<std::string>(kPairCount, kFillerPair));
  file.pairs.push_back("7,8\r\n");
  file.pair_count = kPairCount + 1;
  ASSERT_EQ(Load(file), 0);
  EXPECT_FALSE(PairMarked(7, 8));
  EXPECT_EQ(SpeciesName(1), Padded("7"));
  EXPECT_EQ(SpeciesName(2), Padded("8"));
  EXPECT_EQ(SpeciesName(3), Padded("N1"));
  // Two fields went to 7 and 8, so N250 and N251 stay unread, and the load still succeeds.
  EXPECT_EQ(SpeciesName(251), Padded("N249"));
}

struct EndingCase {
  const char* name;
  DataFile file;
  int code;  // 0: loads
};

class LoadEndingTest : public TablesTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(LoadEndingTest, EndsAsItShould) { EXPECT_EQ(Load(GetParam().file), GetParam().code); }

DataFile NamesShort(int count, std::string tail) {
  DataFile file;
  file.name_count = count;
  file.tail = std::move(tail);
  return file;
}

constexpr int kPastEnd = static_cast<int>(ErrorCode::InputPastEndOfFile);
constexpr int kOverflow = static_cast<int>(ErrorCode::Overflow);
constexpr int kDamaged = static_cast<int>(ErrorCode::DataFileDamaged);

// An empty line counts as a name, but byte 26 ends the input, so it cannot stand in for name 251.
// Overflow is judged after rounding: 32767.5 becomes 32768 and no longer fits 16 bits, while
// -32768.5 becomes -32768, which fits and then fails as a kind number.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadEndingTest,
    ::testing::Values(
        EndingCase{"Exact", DataFile{}, 0},
        EndingCase{"TextAfterTheLastName", NamesShort(251, "more, text\r\n1,2\r\n"), 0},
        EndingCase{"LastNameWithoutLineEnd", NamesShort(250, "Last"), 0},
        EndingCase{"Byte26AfterTheLastLine", NamesShort(251, "\x1a"), 0},
        EndingCase{"Names250", NamesShort(250, ""), kPastEnd},
        EndingCase{"Names250ThenEmptyLine", NamesShort(250, "\r\n"), 0},
        EndingCase{"Names250ThenByte26", NamesShort(250, "\x1a\r\n"), kPastEnd},
        EndingCase{"PairsShort", [] {
                     DataFile f;
                     f.pair_count = 100;
                     // With no names either, the input runs out while pairs are still being read.
                     f.name_count = 0;
                     return f;
                   }(), kPastEnd},
        EndingCase{"Overflow", Pairs({"40000,1\r\n"}), kOverflow},
        EndingCase{"RoundsBeyond16Bits", Pairs({"1,32767.5\r\n"}), kOverflow},
        EndingCase{"LowestThatFits", Pairs({"-32768.5,1\r\n"}), kDamaged},
        EndingCase{"FloatOverflow", Pairs({"1E99,1\r\n"}), kOverflow},
        EndingCase{"TypeMismatch", Pairs({"1,40000%\r\n"}), static_cast<int>(ErrorCode::TypeMismatch)},
        // Both numbers are read before either becomes a position.
        EndingCase{"ReadBeforeRounded", Pairs({"40000,40000%\r\n"}), static_cast<int>(ErrorCode::TypeMismatch)},
        EndingCase{"Zero", Pairs({"0,5\r\n"}), kDamaged},
        EndingCase{"Above251", Pairs({"5,252\r\n"}), kDamaged},
        EndingCase{"Negative", Pairs({"-3,5\r\n"}), kDamaged},
        EndingCase{"NotANumber", Pairs({"abc,5\r\n"}), kDamaged},
        EndingCase{"HalfRoundsToZero", Pairs({"0.5,5\r\n"}), kDamaged}),
    [](const auto& info) { return info.param.name; });

TEST_F(TablesTest, ANumberNamingNoKindMarksNothing) {
  // Row-major, (4, 252) would be the cell (5, 1) and (6, 0) the cell (5, 251).
  EXPECT_EQ(Load(Pairs({"3,3\r\n", "4,252\r\n"})), kDamaged);
  EXPECT_EQ(Load(Pairs({"6,0\r\n"})), kDamaged);
  // Still marked after both loads: a failed load does not undo the pairs before the bad one, and a
  // new load does not clear the table.
  EXPECT_TRUE(PairMarked(3, 3));
  EXPECT_FALSE(PairMarked(5, 1));
  EXPECT_FALSE(PairMarked(5, 251));
}

TEST_F(TablesTest, AMissingFileIsFileNotFound) {
  // Calls the loader directly, since Load would create the file first.
  EXPECT_EQ(EndCodeOf([] { LoadBreedingData(); }), static_cast<int>(ErrorCode::FileNotFound));
}

TEST(NoBreedListTest, HoldsTheTwentyThreeKinds) {
  const std::vector<int32_t> expected = {30,  31,  132, 144, 145, 146, 150, 151, 172, 173, 174, 175,
                                         201, 236, 238, 239, 240, 243, 244, 245, 249, 250, 251};
  std::vector<int32_t> found;
  // The range runs more than 256 past both ends of the list, so a lookup that kept only the low
  // byte would show up, for example 286 passing as 30.
  for (int32_t n = -300; n <= 600; ++n) {
    if (InNoBreedList(n)) found.push_back(n);
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
