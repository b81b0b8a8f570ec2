// install_test.cpp: the installed tool: `cmake --install` into a temporary DESTDIR, then the
// installed binary run from directories with and without a data file of their own, started
// through a link or copied away from its data, and the installed files in their places; and
// `make uninstall` taking away what `make install` put there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;
using run_command::Shell;

const std::string kPrefix = "/opt/nm";
// Kind 30 cannot be bred: its answer names it, so it tells which data file was read.
const std::string kAskForThirty = "30\r\n252\r\n";
const std::string kShippedAnswer = "Your Nevernest  can't be bred.\r\n";
const std::string kOwnAnswer = "Your Kind30     can't be bred.\r\n";

// One install for the whole program: DESTDIR staging, the prefix below it.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = new run_command::TempTree;
    run_command::Result r = Shell("DESTDIR=" + Quoted(stage_->path.string()) + " cmake --install " +
                                    Quoted(NESTMATE_BINARY_DIR) + " --prefix " + kPrefix,
                                ".", Environment());
    install_log_ = r.out;
    install_status_ = r.status;
  }
  static void TearDownTestSuite() {
    delete stage_;
    stage_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_status_, 0) << install_log_; }

  static fs::path Root() { return stage_->path / kPrefix.substr(1); }
  static fs::path Tool() { return Root() / "bin/nestmate"; }
  static std::vector<std::string> Environment() {
    return run_command::CleanEnvironment("/tmp", "/usr/local/bin:/usr/bin:/bin");
  }

  static run_command::TempTree* stage_;
  static std::string install_log_;
  static int install_status_;
};
run_command::TempTree* Installed::stage_ = nullptr;
std::string Installed::install_log_;
int Installed::install_status_ = -1;

TEST_F(Installed, FilesInTheirPlaces) {
  for (const char* file : {"bin/nestmate", "share/nestmate/nestmate.dat", "share/man/man1/nestmate.1.gz",
                           "share/doc/nestmate/copyright", "share/doc/nestmate/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / file)) << file << "\n" << install_log_;
  }
  EXPECT_EQ(run_command::ReadFile(Root() / "share/nestmate/nestmate.dat"),
            run_command::ReadFile(NESTMATE_SOURCE_DIR "/data/nestmate.dat"));
  run_command::Result page = Shell("gzip -dc " + Quoted((Root() / "share/man/man1/nestmate.1.gz").string()), ".",
                                 Environment());
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.out, run_command::ReadFile(NESTMATE_BINARY_DIR "/nestmate.1"));
}

// How the directory the tool starts in is laid out.
enum class Here { Empty, OwnData, DirectoryNamedLikeTheData, LinkToNowhere };
// Which executable is started.
enum class Started { Installed, ThroughALink, CopiedAwayFromItsData, BesideADataDirectory };

struct LookupCase {
  const char* name;
  Here here;
  Started started;
  std::string expected;  // a line the run must show
  int status;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class DataLookup : public Installed, public ::testing::WithParamInterface<LookupCase> {
 protected:
  // A data file of the right shape whose names are Kind1..Kind251.
  static void WriteOwnData(const fs::path& file) {
    std::string data;
    for (int k = 0; k < 8955; ++k)
      data += std::to_string(k % 251 + 1) + "," + std::to_string((k * 7 + k / 251) % 251 + 1) + "\r\n";
    for (int n = 1; n <= 251; ++n) data += "Kind" + std::to_string(n) + "\r\n";
    run_command::WriteFile(file, data);
  }
  static void Prepare(Here here, const fs::path& dir) {
    if (here == Here::OwnData) WriteOwnData(dir / "nestmate.dat");
    if (here == Here::DirectoryNamedLikeTheData) fs::create_directory(dir / "nestmate.dat");
    if (here == Here::LinkToNowhere) fs::create_symlink(dir / "gone.dat", dir / "nestmate.dat");
  }
  // The executable to start, made in `elsewhere` where the case asks for one of its own.
  static fs::path ToolFor(Started started, const fs::path& elsewhere) {
    fs::create_directories(elsewhere / "bin");
    fs::path tool = elsewhere / "bin/nestmate";
    switch (started) {
      case Started::Installed:
        return Tool();
      case Started::ThroughALink:
        fs::create_symlink(Tool(), tool);
        return tool;
      case Started::CopiedAwayFromItsData:
        fs::copy_file(Tool(), tool);
        return tool;
      case Started::BesideADataDirectory:
        fs::copy_file(Tool(), tool);
        fs::create_directories(elsewhere / "share/nestmate/nestmate.dat");
        return tool;
    }
    return Tool();
  }
};

TEST_P(DataLookup, ReadsTheRightFile) {
  const LookupCase& c = GetParam();
  run_command::TempTree here, elsewhere;
  Prepare(c.here, here.path);
  fs::path tool = ToolFor(c.started, elsewhere.path);
  run_command::Result r = Shell(Quoted(tool.string()), here.path, Environment(), kAskForThirty);
  EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  EXPECT_EQ(r.status, c.status) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DataLookup,
    ::testing::Values(
        // No data file here: the installed one, wherever the prefix and the staging put it.
        LookupCase{"NoDataHere", Here::Empty, Started::Installed, kShippedAnswer, 0},
        // The current directory's file comes first, as it always did.
        LookupCase{"OwnDataHere", Here::OwnData, Started::Installed, kOwnAnswer, 0},
        // A data file that is there but does not open is reported, never passed over.
        LookupCase{"DirectoryHere", Here::DirectoryNamedLikeTheData, Started::Installed,
                   "\r\nPath/File access error in module NESTMATE at address ", 255},
        LookupCase{"LinkToNowhereHere", Here::LinkToNowhere, Started::Installed,
                   "\r\nFile not found in module NESTMATE at address ", 255},
        // The executable's own path, not the link it was started through.
        LookupCase{"StartedThroughALink", Here::Empty, Started::ThroughALink, kShippedAnswer, 0},
        // Nothing installed beside it: the missing file is reported as before.
        LookupCase{"CopiedAway", Here::Empty, Started::CopiedAwayFromItsData,
                   "\r\nFile not found in module NESTMATE at address ", 255},
        // Installed data that is there but does not open is reported as what it is.
        LookupCase{"InstalledDataIsADirectory", Here::Empty, Started::BesideADataDirectory,
                   "\r\nPath/File access error in module NESTMATE at address ", 255}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST_F(Installed, HelpNamesTheInstalledDataFile) {
  run_command::Result r = Shell(Quoted(Tool().string()) + " --help", ".", Environment());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n  " + (Root() / "share/nestmate/nestmate.dat").string() + "\n"), std::string::npos)
      << r.out;
}

// Every file under `root`, and every folder named nestmate, by its path below `root`.
std::set<std::string> FilesAndOurFolders(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string below = fs::relative(entry.path(), root).string();
    if (!entry.is_directory()) found.insert(below);
    else if (entry.path().filename() == "nestmate") found.insert(below + "/");
  }
  return found;
}

// `make uninstall` removes what `make install` put under the same PREFIX and DESTDIR and no
// more: someone else's files beside ours, and an install under another prefix, stay. The
// package made between them (CPack, as `make package` runs it) leaves the install's record,
// install_manifest.txt, as the last install wrote it.
TEST(MakeUninstall, RemovesWhatMakeInstallPutThere) {
  run_command::TempTree stage, scratch;
  const std::vector<std::string> env = run_command::CleanEnvironment("/tmp", "/usr/local/bin:/usr/bin:/bin");
  // The targets alone: -o all takes the build as it is, which the tests run from.
  auto make = [&](const std::string& target, const std::string& prefix) {
    return Shell("make -o all -C " + Quoted(NESTMATE_SOURCE_DIR) + " BUILD=" + Quoted(NESTMATE_BINARY_DIR) + " " +
                     target + " DESTDIR=" + Quoted(stage.path.string()) + " PREFIX=" + prefix,
                 ".", env);
  };
  run_command::Result installed = make("install", "/opt/other");
  ASSERT_EQ(installed.status, 0) << installed.out;
  const std::set<std::string> other = FilesAndOurFolders(stage.path);
  installed = make("install", "/opt/nm");
  ASSERT_EQ(installed.status, 0) << installed.out;
  const std::string manifest = run_command::ReadFile(NESTMATE_BINARY_DIR "/install_manifest.txt");
  EXPECT_NE(manifest.find("/opt/nm/bin/nestmate"), std::string::npos) << manifest;
  fs::create_directories(stage.path / "opt/nm/share/doc/theirs");
  run_command::WriteFile(stage.path / "opt/nm/bin/theirs", "");
  run_command::WriteFile(stage.path / "opt/nm/share/doc/theirs/README", "");

  run_command::Result packed = Shell("cpack -G DEB -B " + Quoted(scratch.path.string()), NESTMATE_BINARY_DIR, env);
  ASSERT_EQ(packed.status, 0) << packed.out;
  EXPECT_EQ(run_command::ReadFile(NESTMATE_BINARY_DIR "/install_manifest.txt"), manifest);

  run_command::Result removed = make("uninstall", "/opt/nm");
  ASSERT_EQ(removed.status, 0) << removed.out;
  std::set<std::string> left = other;
  left.insert({"opt/nm/bin/theirs", "opt/nm/share/doc/theirs/README"});
  EXPECT_EQ(FilesAndOurFolders(stage.path), left) << removed.out;
  // Once more: nothing left to remove is no failure.
  removed = make("uninstall", "/opt/nm");
  EXPECT_EQ(removed.status, 0) << removed.out;
}

}  // namespace
