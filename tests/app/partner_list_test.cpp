// partner_list_test.cpp: the partner list on the screen cells for sets of partners, the
// printout question's answers, the printout's exact printer bytes, and a whole run's quit.
#include "app/partner_list.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_flow.h"
#include "app/session.h"
#include "app/tables.h"
#include "console/field_reader.h"
#include "console/keyboard.h"
#include "console/printer_channel.h"
#include "environment.h"
#include "screen_fixture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The kinds asked for and their partners in the data file below.
struct Kind {
  int number;
  std::vector<int> partners;
};
constexpr int kNone = 1, kOne = 3, kFive = 4, kSix = 5, kSeven = 6, kLow = 7, kMiddle = 8, kHigh = 9,
              kBeyond = 10, kLongName = 11;
const std::vector<Kind> kKinds = {
    {kNone, {}},
    {kOne, {7}},
    {kFive, {1, 2, 3, 4, 5}},
    {kSix, {1, 2, 3, 4, 5, 6}},
    {kSeven, {7, 6, 5, 4, 3, 2, 1}},  // in the file out of order: listed rising
    {kLow, {1, 9}},
    {kMiddle, {10, 99}},
    {kHigh, {100, 248}},
    {kBeyond, {249, 5, 250, 251}},  // 249 to 251 never show
    {kLongName, {12, 100}},         // kind 12's name has exactly 10 characters
};
constexpr const char* kTenCharacterName = "Tenletters";

std::string NameOf(int n) { return n == 12 ? kTenCharacterName : "K" + std::to_string(n); }

// The data file: the pairs of kKinds, pairs of kind 2 with itself up to 8955, then the names.
std::string DataFileBytes() {
  std::string bytes;
  int pairs = 0;
  for (const Kind& kind : kKinds) {
    for (int partner : kind.partners) {
      bytes += std::to_string(kind.number) + "," + std::to_string(partner) + "\r\n";
      ++pairs;
    }
  }
  for (; pairs < kPairCount; ++pairs) bytes += "2,2\r\n";
  for (int n = 1; n <= kKindCount; ++n) bytes += NameOf(n) + "\r\n";
  return bytes;
}

// One entry as the list writes it: the number in three places, a blank, the 10-character name.
std::string Entry(int n) {
  std::string number = std::to_string(n);
  std::string name = NameOf(n);
  return std::string(3 - number.size(), ' ') + number + " " + name + std::string(10 - name.size(), ' ');
}

// A screen line of entries on the 16-column pitch, trailing blanks trimmed.
std::string ScreenLine(std::initializer_list<int> partners) {
  std::string line;
  for (int n : partners) line += (line.empty() ? "" : "  ") + Entry(n);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// A printed line: the entries side by side.
std::string PaperLine(std::initializer_list<int> partners) {
  std::string line;
  for (int n : partners) line += Entry(n);
  return line;
}

std::string Heading(int n) {
  std::string name = NameOf(n);
  return "Your " + name + std::string(10 - name.size(), ' ') + " can be bred with the following CRITTER:";
}

std::string TrimmedHeading(int n) {
  std::string heading = Heading(n);
  heading.erase(heading.find_last_not_of(' ') + 1);
  return heading;
}

constexpr const char* kQuestion = "Would you like a printout (y/n)? ";
constexpr const char* kFirstNotice = "I'll have your printer eject the paper when you quit.";
constexpr const char* kSecondNotice = "This may make it eject a blank page.";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test runs in a folder of its own holding the data file, with the tables loaded from
// it, keys typed from the type-ahead, and the printer a file in the same folder.
class PartnerListTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    StartConsole(kWholeConsole);  // the type-ahead and the printer as at a start
    PrintoutMade = false;
    saved_ = fs::current_path();
    printer_ = dir_ / "printer.out";
    std::ofstream(dir_ / "nestmate.dat", std::ios::binary) << DataFileBytes();
    fs::current_path(dir_);
    harness::SetVariable("NESTMATE_PRINTER", harness::Utf8Name(printer_));
    SetUpTables();
    ASSERT_EQ(EndCodeOf([] { LoadBreedingData(); }), 0);
    ASSERT_EQ(SpeciesName(12), kTenCharacterName);
  }
  void TearDown() override {
    ClosePrinterChannel();
    CloseAllFiles();
    DiscardTypeAhead();
    harness::UnsetVariable("NESTMATE_PRINTER");
    fs::current_path(saved_);
    ScreenTest::TearDown();
  }
  static void Type(std::string_view keys) {
    for (char ch : keys) QueueKey(platform::Key{static_cast<uint8_t>(ch), 0});
  }
  // Shows the list of `kind` from row `row`, answering the question with `answer`.
  static void Show(int kind, std::string_view answer = "n", int row = 3) {
    At(row, 1);
    Type(answer);
    Type("\r");
    SpeciesNumber = kind;
    ShowPartnerList();
  }
  std::string Printed() const { return ReadFile(printer_); }
  // A whole run from start-up with `keys` typed; its exit status and what was printed.
  std::string PrinterAfterRun(std::string_view keys, int* status) {
    Type(keys);
    const RunEnded ended = RunUntilEnd(RunBreedingIndex);
    if (ended.ended) *status = ended.exit_status;
    // Without a keyboard the type-ahead running dry reads as the break key: 252 must end it.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row).find("*Break*"), std::string::npos);
    return fs::exists(printer_) ? Printed() : "(no printer output)";
  }

  fs::path saved_;
  harness::TempFolder folder_{"partners"};
  const fs::path dir_ = folder_.path;
  fs::path printer_;
};

struct LayoutCase {
  const char* name;
  int kind;
  int start_row;                  // where the list starts
  int first_row;                  // where `rows` begin once it is done (scrolling moves it)
  std::vector<std::string> rows;  // trimmed, the heading first and the question last
};

class ListLayoutTest : public PartnerListTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ListLayoutTest, RowsOnTheScreen) {
  const LayoutCase& c = GetParam();
  Show(c.kind, "n", c.start_row);
  for (size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(RowTrimmed(c.first_row + static_cast<int>(i)), c.rows[i]) << "row " << c.first_row + i;
  }
  int next = c.first_row + static_cast<int>(c.rows.size());
  EXPECT_EQ(Screen().row, std::min(next, 24));
  EXPECT_EQ(Screen().column, 1);
  EXPECT_EQ(RowTrimmed(next), "");
  EXPECT_FALSE(fs::exists(printer_));
}

const std::string kAnswered = std::string(kQuestion) + "n";
const std::string kFiveLine = ScreenLine({1, 2, 3, 4, 5});

INSTANTIATE_TEST_SUITE_P(
    PartnerSets, ListLayoutTest,
    ::testing::Values(
        LayoutCase{"None", kNone, 3, 3, {TrimmedHeading(kNone), "", kAnswered}},
        LayoutCase{"One", kOne, 3, 3, {TrimmedHeading(kOne), ScreenLine({7}), kAnswered}},
        LayoutCase{"FiveFillOneLine", kFive, 3, 3, {TrimmedHeading(kFive), kFiveLine, kAnswered}},
        LayoutCase{"SixthStartsASecondLine", kSix, 3, 3,
                   {TrimmedHeading(kSix), kFiveLine, ScreenLine({6}), kAnswered}},
        LayoutCase{"SevenInRisingOrder", kSeven, 3, 3,
                   {TrimmedHeading(kSeven), kFiveLine, ScreenLine({6, 7}), kAnswered}},
        LayoutCase{"OneToNine", kLow, 3, 3, {TrimmedHeading(kLow), "  1 K1            9 K9", kAnswered}},
        LayoutCase{"TenToNinetyNine", kMiddle, 3, 3,
                   {TrimmedHeading(kMiddle), " 10 K10          99 K99", kAnswered}},
        LayoutCase{"HundredTo248", kHigh, 3, 3,
                   {TrimmedHeading(kHigh), "100 K100        248 K248", kAnswered}},
        LayoutCase{"MarksOn249To251NeverShow", kBeyond, 3, 3, {TrimmedHeading(kBeyond), ScreenLine({5}), kAnswered}},
        LayoutCase{"TenCharacterNameBeforeThreeDigits", kLongName, 3, 3,
                   {TrimmedHeading(kLongName), " 12 Tenletters  100 K100", kAnswered}},
        // From row 22 the list scrolls twice: the rows end up two higher.
        LayoutCase{"AtTheBottomTheRowsScroll", kSeven, 22, 20,
                   {TrimmedHeading(kSeven), kFiveLine, ScreenLine({6, 7}), kAnswered}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(PartnerListTest, HeadingIsFiftyFiveCharactersAndEntriesStartOnThePitch) {
  // Cells that the list does not write keep what was there before.
  for (auto& cell : Screen().image.cells) cell = {'.', 7};
  Show(kSeven);
  EXPECT_EQ(RowText(3).substr(0, 56), Heading(kSeven) + ".");
  std::string line = RowText(4);
  for (int column : {1, 17, 33, 49, 65}) {
    int n = (column - 1) / 16 + 1;
    EXPECT_EQ(line.substr(static_cast<size_t>(column - 1), 16), Entry(n) + "..") << "column " << column;
  }
  EXPECT_EQ(RowText(5).substr(0, 30), Entry(6) + ".." + Entry(7).substr(0, 14));
  EXPECT_EQ(RowText(5).substr(30), std::string(50, '.'));
  EXPECT_EQ(RowText(6).substr(0, 34), kAnswered);
}

struct AnswerCase {
  const char* name;
  const char* typed;
  bool prints;
};

class AnswerTest : public PartnerListTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, OnlyYLowerCasedIsYes) {
  Show(kOne, GetParam().typed);
  EXPECT_EQ(fs::exists(printer_), GetParam().prints);
  EXPECT_EQ(PrintoutMade, GetParam().prints);
  EXPECT_EQ(RowTrimmed(6) == kFirstNotice, GetParam().prints);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         ::testing::Values(AnswerCase{"LowerY", "y", true}, AnswerCase{"UpperY", "Y", true},
                                           AnswerCase{"BlanksAroundY", " y ", true},
                                           AnswerCase{"Yes", "yes", false}, AnswerCase{"N", "n", false},
                                           AnswerCase{"Empty", "", false}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct PaperCase {
  const char* name;
  int kind;
  std::string bytes;
};

class PrintoutBytesTest : public PartnerListTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(PrintoutBytesTest, ExactPrinterBytes) {
  SpeciesNumber = GetParam().kind;
  PrintPartnerList();
  EXPECT_EQ(Printed(), GetParam().bytes);
  EXPECT_EQ(PrinterColumn(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PrintoutBytesTest,
    ::testing::Values(
        PaperCase{"NoneGivesOneEmptyLine", kNone, Heading(kNone) + "\r\n\r\n"},
        PaperCase{"One", kOne, Heading(kOne) + "\r\n" + PaperLine({7}) + "\r\n"},
        PaperCase{"FiveMakeOneLineOfSeventy", kFive, Heading(kFive) + "\r\n" + PaperLine({1, 2, 3, 4, 5}) + "\r\n"},
        PaperCase{"SevenMakeTwoLines", kSeven,
                  Heading(kSeven) + "\r\n" + PaperLine({1, 2, 3, 4, 5}) + "\r\n" + PaperLine({6, 7}) + "\r\n"},
        PaperCase{"MarksOn249To251NeverPrint", kBeyond, Heading(kBeyond) + "\r\n" + PaperLine({5}) + "\r\n"},
        PaperCase{"TenCharacterNameRunsIntoThreeDigits", kLongName,
                  "Your K11        can be bred with the following CRITTER:\r\n"
                  " 12 Tenletters100 K100      \r\n"}),
    [](const ::testing::TestParamInfo<PaperCase>& info) { return std::string(info.param.name); });

TEST_F(PartnerListTest, FirstPrintoutShowsTheNoticeAndASecondOneDoesNot) {
  Show(kOne, "y");
  EXPECT_EQ(RowTrimmed(5), std::string(kQuestion) + "y");
  EXPECT_EQ(RowTrimmed(6), kFirstNotice);
  EXPECT_EQ(RowTrimmed(7), kSecondNotice);
  EXPECT_EQ(Screen().row, 8);
  Show(kSeven, "Y", 10);
  EXPECT_EQ(RowTrimmed(13), std::string(kQuestion) + "Y");
  EXPECT_EQ(RowTrimmed(14), "");
  EXPECT_EQ(Screen().row, 14);
  // The second printout's heading starts a new printed line.
  EXPECT_EQ(Printed(), Heading(kOne) + "\r\n" + PaperLine({7}) + "\r\n" + Heading(kSeven) + "\r\n" +
                           PaperLine({1, 2, 3, 4, 5}) + "\r\n" + PaperLine({6, 7}) + "\r\n");
}

TEST_F(PartnerListTest, WithoutAPrinterTheNoticeShowsThenDeviceUnavailable) {
  harness::SetVariable("NESTMATE_PRINTER", harness::Utf8Name(dir_ / "missing" / "printer.out"));
  int code = EndCodeOf([] { Show(kOne, "y"); });
  EXPECT_EQ(code, static_cast<int>(ErrorCode::DeviceUnavailable));
  EXPECT_TRUE(PrintoutMade);
  EXPECT_EQ(RowTrimmed(6), kFirstNotice);
  EXPECT_EQ(RowTrimmed(7), kSecondNotice);
  EXPECT_EQ(RowTrimmed(8), "");
  EXPECT_EQ(RowTrimmed(9).rfind("Device unavailable in module NESTMATE at address ", 0), 0u) << RowTrimmed(9);
}

TEST_F(PartnerListTest, QuitAfterAPrintoutEjectsThePage) {
  int status = -1;
  std::string printed = PrinterAfterRun("3\ry\r252\r", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, Heading(kOne) + "\r\n" + PaperLine({7}) + "\r\n\f\r\n");
}

TEST_F(PartnerListTest, QuitWithoutAPrintoutSendsNothing) {
  int status = -1;
  std::string printed = PrinterAfterRun("3\rn\r252\r", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "(no printer output)");
}

}  // namespace
