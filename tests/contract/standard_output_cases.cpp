// standard_output_cases.cpp: redirected standard output, the same cases on every machine, each
// in a run of its own whose end is looked at: a file takes every byte, those of the last
// flush at the end included; output that refuses them (closed from the start, its reader
// gone, a full device) ends the run as a failure, with one line on standard error that says
// why, or as the machine ends a filter whose reader has gone.
#include <string>

#include "helpers.h"

namespace contract {
namespace {

struct OutputCase {
  const char* name;
  Need need;
  harness::ChildOutput output;
  const char* device;  // ToFile: this device (nullptr: a file of the case's folder)
  size_t bytes;        // how many the run writes (4096 fill the buffer)
  End end;
  const char* why;     // the reason standard error gives; nullptr for none
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class StandardOutput : public ::testing::TestWithParam<OutputCase> {
 protected:
  harness::TempFolder folder_{"contract"};
};

TEST_P(StandardOutput, EndsTheRunAsItTakesOrRefusesTheBytes) {
  const OutputCase& c = GetParam();
  CONTRACT_NEEDS(Need::Processes);
  CONTRACT_NEEDS(c.need);
  harness::ChildSpec launch = HelperSpec("write-output", {std::to_string(c.bytes)});
  launch.output = c.output;
  launch.output_file = c.device != nullptr ? c.device : harness::Utf8Name(folder_ / "out");
  launch.error_file = harness::Utf8Name(folder_ / "err");
  harness::Child run(launch);
  ASSERT_TRUE(run.started());
  const harness::ChildEnd end = run.Wait(kProcessBoundMs);
  EXPECT_EQ(end.exited, c.end.signal == 0);
  EXPECT_EQ(end.code, c.end.code);
  EXPECT_EQ(end.signal, c.end.signal);
  const std::string said = c.why != nullptr ? std::string("nestmate: write error on standard output: ") + c.why + "\n" : "";
  EXPECT_EQ(harness::ReadFile(folder_ / "err"), said);
  if (c.output == harness::ChildOutput::ToFile && c.device == nullptr) {
    EXPECT_TRUE(harness::ReadFile(folder_ / "out") == OutputBytes(c.bytes)) << "not every byte arrived";
  }
}

constexpr End kWell{0, 0};
constexpr End kFailed{255, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutput,
    ::testing::Values(
        OutputCase{"AFileTakesTheLastFlushAtTheEnd", Need::Nothing, harness::ChildOutput::ToFile, nullptr, 10, kWell,
                   nullptr},
        OutputCase{"AFileTakesManyBuffers", Need::Nothing, harness::ChildOutput::ToFile, nullptr, 100000, kWell, nullptr},
        OutputCase{"ClosedFromTheStart", Need::Nothing, harness::ChildOutput::Closed, nullptr, 10, kFailed,
                   "Bad file descriptor"},
        OutputCase{"ItsReaderHasGone", Need::Nothing, harness::ChildOutput::ReaderGone, nullptr, 100000,
                   kThisMachine.reader_gone, nullptr},
        OutputCase{"AFullDevice", Need::FullDevice, harness::ChildOutput::ToFile, kThisMachine.full_device, 100000,
                   kFailed, "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace contract
