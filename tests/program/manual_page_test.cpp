// manual_page_test.cpp: the manual page as the build makes it for installing: mandoc's lint
// finds nothing in it, its footer carries this build's version and a date, nothing of the
// build's filling-in is left unfilled, and its source keeps within 80 columns.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "run_command.h"

namespace {

using run_command::Quoted;
using run_command::Shell;

const std::string kSource = NESTMATE_SOURCE_DIR "/docs/nestmate.1";
const std::string kBuilt = NESTMATE_BINARY_DIR "/nestmate.1";

std::vector<std::string> Environment() {
  return run_command::CleanEnvironment("/tmp", "/usr/local/bin:/usr/bin:/bin");
}

// Every message of every level, style included: the page is clean when mandoc says nothing.
TEST(ManualPage, MandocLintFindsNothing) {
  run_command::Result r = Shell("mandoc -Tlint -Wall " + Quoted(kBuilt), ".", Environment());
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0) << r.out;
}

// The footer as a reader sees it: the version on the left, the page's date in the middle.
TEST(ManualPage, FooterCarriesTheVersionAndADate) {
  run_command::Result r = Shell("mandoc -Tutf8 " + Quoted(kBuilt) + " | col -bx | tail -n 1", ".", Environment());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("nestmate " NESTMATE_VERSION " +[0-9]{4}-[0-9]{2}-[0-9]{2} +NESTMATE\\(1\\)\n")))
      << r.out;
  const std::string page = run_command::ReadFile(kBuilt);
  EXPECT_FALSE(std::regex_search(page, std::regex("@[A-Z_]+@"))) << "a placeholder left unfilled";
}

// The source reads in an 80-column editor, macro lines included.
TEST(ManualPage, SourceLinesWithin80Columns) {
  std::istringstream source(run_command::ReadFile(kSource));
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    EXPECT_LE(line.size(), 80u) << "docs/nestmate.1 line " << number << ": " << line;
  }
  EXPECT_GT(number, 0);
}

}  // namespace
