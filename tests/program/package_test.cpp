// package_test.cpp: the Debian package as CPack makes it from this build: its name, its
// control fields, its files with their owners and modes, the compressed manual page and
// change log as Debian wants them, the binary's hardening, lintian's verdict, and the tool from
// the unpacked package answering from a directory that holds no data file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;
using run_command::Shell;

const std::string kVersion = NESTMATE_VERSION;

std::vector<std::string> Environment() {
  return run_command::CleanEnvironment("/tmp", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One package for the whole program, made into a directory of its own so that it neither
// meets nor replaces the one `make package` leaves in the build.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new run_command::TempTree;
    run_command::Result arch = Shell("dpkg --print-architecture", ".", Environment());
    arch_ = arch.out.substr(0, arch.out.find('\n'));
    run_command::Result made =
        Shell("cpack -G DEB -B " + Quoted(out_->path.string()), NESTMATE_BINARY_DIR, Environment());
    log_ = made.out;
    status_ = made.status;
    root_ = new run_command::TempTree;
    unpack_ = Shell("dpkg-deb -x " + Quoted(Deb().string()) + " " + Quoted(root_->path.string()), ".", Environment());
  }
  static void TearDownTestSuite() {
    delete out_;
    delete root_;
    out_ = root_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(status_, 0) << log_;
    ASSERT_EQ(unpack_.status, 0) << unpack_.out;
  }
  // Where the package was unpacked.
  static fs::path Root() { return root_->path; }

  static fs::path Deb() { return out_->path / ("nestmate_" + kVersion + "_" + arch_ + ".deb"); }
  // What `dpkg-deb <option> <package> <rest>` prints; a failure fails the test.
  static std::string Query(const std::string& option, const std::string& rest = "") {
    run_command::Result r = Shell("dpkg-deb " + option + " " + Quoted(Deb().string()) + " " + rest, ".", Environment());
    EXPECT_EQ(r.status, 0) << option << ": " << r.out;
    return r.out;
  }
  // One control field's value, without its line end.
  static std::string Field(const std::string& name) {
    std::string value = Query("-f", name);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  static run_command::TempTree* out_;   // where the package is made
  static run_command::TempTree* root_;  // where it is unpacked
  static std::string arch_;
  static std::string log_;              // what CPack said
  static int status_;
  static run_command::Result unpack_;
};
run_command::TempTree* Package::out_ = nullptr;
run_command::TempTree* Package::root_ = nullptr;
std::string Package::arch_;
std::string Package::log_;
int Package::status_ = -1;
run_command::Result Package::unpack_;

TEST_F(Package, NamedForItsVersionAndArchitecture) {
  std::set<std::string> debs;
  for (const auto& entry : fs::directory_iterator(out_->path))
    if (entry.path().extension() == ".deb") debs.insert(entry.path().filename().string());
  EXPECT_EQ(debs, std::set<std::string>{Deb().filename().string()}) << log_;
}

TEST_F(Package, ControlFields) {
  // field          value
  const std::map<std::string, std::string> kFields = {
      {"Package", "nestmate"},   {"Version", kVersion},     {"Architecture", arch_},
      {"Section", "utils"},      {"Priority", "optional"},
  };
  for (const auto& [name, value] : kFields) EXPECT_EQ(Field(name), value) << name;
  EXPECT_NE(Field("Maintainer").find('@'), std::string::npos) << Field("Maintainer");
  // Depends comes from the libraries the binary really links.
  std::string depends = Field("Depends");
  for (const char* library : {"libc6 (>= ", "libtinfo6"})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
#ifndef NESTMATE_SANITIZED
  EXPECT_EQ(depends.find("libstdc++"), std::string::npos) << "the C++ runtime is linked in: " << depends;
#endif
  // A summary line, then an extended description in lines a terminal shows whole.
  std::vector<std::string> description = Lines(Field("Description"));
  ASSERT_GE(description.size(), 2u);
  EXPECT_EQ(description[0], "breeding-compatibility index for 251 numbered creature kinds");
  for (const std::string& line : description) EXPECT_LE(line.size(), 80u) << line;
}

// Every entry of the package with its owner and mode, as `dpkg-deb -c` lists them.
TEST_F(Package, FilesOwnersAndModes) {
  std::map<std::string, std::string> entries;  // path -> "mode owner"
  for (const std::string& line : Lines(Query("-c"))) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    entries[path] = mode + " " + owner;
  }
  const std::string kDir = "drwxr-xr-x root/root", kProgram = "-rwxr-xr-x root/root", kFile = "-rw-r--r-- root/root";
  // path                                      mode and owner
  const std::map<std::string, std::string> kExpected = {
      {"./usr/", kDir},
      {"./usr/bin/", kDir},
      {"./usr/bin/nestmate", kProgram},
      {"./usr/share/", kDir},
      {"./usr/share/doc/", kDir},
      {"./usr/share/doc/nestmate/", kDir},
      {"./usr/share/doc/nestmate/changelog.gz", kFile},
      {"./usr/share/doc/nestmate/copyright", kFile},
      {"./usr/share/man/", kDir},
      {"./usr/share/man/man1/", kDir},
      {"./usr/share/man/man1/nestmate.1.gz", kFile},
      {"./usr/share/nestmate/", kDir},
      {"./usr/share/nestmate/nestmate.dat", kFile},
  };
  EXPECT_EQ(entries, kExpected);
}

// The gzip member header: no file name and no time stamp kept, best compression.
TEST_F(Package, CompressedAsDebianWants) {
  for (const char* doc : {"usr/share/man/man1/nestmate.1.gz", "usr/share/doc/nestmate/changelog.gz"}) {
    std::string bytes = run_command::ReadFile(Root() / doc);
    ASSERT_GE(bytes.size(), 10u) << doc;
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << doc;
    EXPECT_EQ(bytes[3] & 0x08, 0) << doc << ": a file name is stored";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << doc << ": a time stamp is stored";
    EXPECT_EQ(bytes[8], 2) << doc << ": not compressed at -9";
  }
  EXPECT_EQ(Shell("gzip -dc " + Quoted((Root() / "usr/share/man/man1/nestmate.1.gz").string()), ".", Environment()).out,
            run_command::ReadFile(NESTMATE_BINARY_DIR "/nestmate.1"));
  // The change log's newest entry is this version.
  std::string changelog =
      Shell("gzip -dc " + Quoted((Root() / "usr/share/doc/nestmate/changelog.gz").string()), ".", Environment()).out;
  EXPECT_EQ(changelog.rfind("nestmate (" + kVersion + ") ", 0), 0u) << changelog;
  // The copyright file names the licence of LICENSE and carries its terms.
  const std::string copyright = run_command::ReadFile(Root() / "usr/share/doc/nestmate/copyright");
  for (const char* line : {"Upstream-Name: nestmate\n", "\nCopyright: 2027 the nestmate developers\nLicense: Expat\n",
                           "\nLicense: Expat\n Permission is hereby granted, free of charge,",
                           "\n .\n THE SOFTWARE IS PROVIDED \"AS IS\""})
    EXPECT_NE(copyright.find(line), std::string::npos) << line << "\n" << copyright;
}

// The shipped binary is hardened as Debian's own are: PIE, stack protector, fortified calls,
// read-only relocations resolved at start. Control-flow protection is not among the flags
// Debian builds its packages with, so it is not asked for.
TEST_F(Package, HardenedAsDebianBuildsPackages) {
#ifdef NESTMATE_SANITIZED
  GTEST_SKIP() << "a sanitizer build's binary is built with the sanitizers' flags, not the shipped ones";
#endif
  run_command::Result r = Shell("hardening-check --nocfprotection " + Quoted((Root() / "usr/bin/nestmate").string()),
                                ".", Environment());
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* line : {"Position Independent Executable: yes", "Stack protected: yes", "Fortify Source functions: yes",
                           "Read-only relocations: yes", "Immediate binding: yes"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// Debian's package checker finds neither an error nor a warning.
TEST_F(Package, LintianClean) {
  run_command::Result r = Shell("lintian --allow-root --fail-on error,warning " + Quoted(Deb().string()), ".",
                                Environment());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
}

// Unpacked anywhere, the tool finds the package's data from a directory without one.
TEST_F(Package, ToolAnswersFromADirectoryWithoutData) {
  run_command::TempTree elsewhere;
  const std::string tool = Quoted((Root() / "usr/bin/nestmate").string());
  run_command::Result r = Shell(tool, elsewhere.path, Environment(), "25\r\nn\r\n252\r\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Your Kindlekin  can be bred with the following CRITTER:\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\n 52 Smokum     90 Glowtoe   114 Blazenib  123 Yib       128 Toastling \r\n"),
            std::string::npos)
      << r.out;
  run_command::Result version = Shell(tool + " --version", elsewhere.path, Environment());
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "nestmate " + kVersion + "\n") << version.out;
  EXPECT_EQ(version.status, 0);
}

}  // namespace
