// batch_comparison_test.cpp: the web build under node against the Unix build, with standard
// input and output redirected: the runs of batch_runs.h through both, their bytes and exit
// status compared; and the printers node cannot have (a device, a spooler), which end its
// run as the Unix build's ends with a printer that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batch_runs.h"

namespace {

namespace fs = std::filesystem;
using batch_runs::BatchRun;
using batch_runs::Outcome;
using run_command::Quoted;

class NodeBatchComparison : public ::testing::TestWithParam<BatchRun> {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    const bool node = run_command::Shell("command -v node", "/",
                                         run_command::CleanEnvironment("/tmp", path ? path : "/usr/bin:/bin"))
                          .status == 0;
    if (!node) GTEST_SKIP() << "no node: scripts/install-deps --web installs it";
    if (!fs::exists(kNodeTool)) GTEST_SKIP() << kNodeTool << " is not built: make web builds it";
    if (!fs::exists(kUnixTool)) GTEST_SKIP() << kUnixTool << " is not built";
  }
  const std::string kNodeTool = NESTMATE_WEB_BUILD "/nestmate.js";
  const std::string kUnixTool = NESTMATE_BINARY_DIR "/nestmate";
};

TEST_P(NodeBatchComparison, TheSameBytesAndStatusFromBothBuilds) {
  const BatchRun& run = GetParam();
  const Outcome unix_run = batch_runs::RunIn(run, Quoted(kUnixTool));
  const Outcome node_run = batch_runs::RunIn(run, "node " + Quoted(kNodeTool));
  batch_runs::ExpectTheSame(run, node_run, unix_run);
}

INSTANTIATE_TEST_SUITE_P(Runs, NodeBatchComparison, ::testing::ValuesIn(batch_runs::kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// What the Unix build gives for a printout to a printer that is not there, node gives for a
// device and for a spooler: "Device unavailable", and the printer never reached.
TEST_F(NodeBatchComparison, ADeviceOrASpoolerIsAPrinterThatIsNotThere) {
  const BatchRun missing{"Missing", "25\r\ny\r\n252\r\n", batch_runs::Data::Shipped, "", "/dev/nestmate-no-such-printer"};
  const Outcome unix_run = batch_runs::RunIn(missing, Quoted(kUnixTool));
  ASSERT_NE(unix_run.result.out.find("Device unavailable"), std::string::npos) << unix_run.result.out;
  for (const char* printer : {"/dev/null", "|cat > printed"}) {
    BatchRun run = missing;
    run.printer = printer;
    const Outcome node_run = batch_runs::RunIn(run, "node " + Quoted(kNodeTool));
    EXPECT_EQ(batch_runs::Shown(node_run.result.out), batch_runs::Shown(unix_run.result.out)) << printer;
    EXPECT_EQ(node_run.result.status, unix_run.result.status) << printer;
  }
}

}  // namespace
