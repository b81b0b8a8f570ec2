// printer_port_test.cpp: the pure pieces of the printer port: the printer timeout read from
// the value of NESTMATE_PRINTER_TIMEOUT.
#include <gtest/gtest.h>

#include <string>

#include "platform/printer_port.h"

namespace {

// Checks how the printer timeout's text becomes milliseconds, with one run of a single test body
// for each row of a table. Whole seconds are multiplied by 1000, so "90" gives 90000, and a number
// too long for an integer is held at 1000000000. A null or empty text, or one with a sign, blank,
// unit or fraction, gives 30000.
struct TimeoutCase {
  const char* name;
  const char* value;  // NESTMATE_PRINTER_TIMEOUT; nullptr: unset
  int64_t ms;
};
// gtest finds this through the argument's namespace and prints the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class PrinterTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(PrinterTimeout, WholeSecondsElseThirty) {
  EXPECT_EQ(platform::PrinterTimeoutMs(GetParam().value), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PrinterTimeout,
    ::testing::Values(TimeoutCase{"Unset", nullptr, 30000}, TimeoutCase{"Empty", "", 30000},
                      TimeoutCase{"One", "1", 1000}, TimeoutCase{"Ninety", "90", 90000},
                      TimeoutCase{"ZeroGivesUpAtOnce", "0", 0}, TimeoutCase{"LeadingZeros", "007", 7000},
                      TimeoutCase{"Word", "abc", 30000}, TimeoutCase{"Negative", "-1", 30000},
                      TimeoutCase{"WithAUnit", "5s", 30000}, TimeoutCase{"Fraction", "1.5", 30000},
                      TimeoutCase{"BlankBefore", " 5", 30000}, TimeoutCase{"BlankAfter", "5 ", 30000},
                      TimeoutCase{"Plus", "+5", 30000},
                      TimeoutCase{"HugeIsAMillionSeconds", "99999999999999999999999", 1000000000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
