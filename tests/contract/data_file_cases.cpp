// data_file_cases.cpp: the data file, the same cases on every machine: a file read in blocks
// to its end and its end staying the end, an empty one, a UTF-8 name, and each refusal of an
// open in its class.
#include <string>

#include "helpers.h"

namespace contract {
namespace {

using platform::FileStatus;

class DataFile : public ::testing::Test {
 protected:
  harness::TempFolder folder_{"contract"};
};

// Every byte value, line ends, byte 26 and byte 0 among them, over many blocks.
std::string AllKindsOfBytes() {
  std::string bytes = "1,2\r\n3 4\r\n\"Name\"\r\n\x1a";
  for (int round = 0; round < 40; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  return bytes;
}

TEST_F(DataFile, IsReadInBlocksToItsEndUnderAUtf8Name) {
  const fs::path file = folder_ / fs::path(u8"donn\u00e9es-\u03a9.dat");
  harness::WriteFile(file, AllKindsOfBytes());
  std::string bytes;
  EXPECT_EQ(ReadDataFile(harness::Utf8Name(file), &bytes), FileStatus::Ok);
  EXPECT_TRUE(bytes == AllKindsOfBytes()) << bytes.size() << " bytes of " << AllKindsOfBytes().size();
}

TEST_F(DataFile, AnEmptyFileEndsAtOnceAndStaysAtItsEnd) {
  harness::WriteFile(folder_ / "empty.dat", "");
  platform::FileHandle handle = platform::kNoFile;
  uint8_t block[16];
  size_t got = 1;
  ASSERT_EQ(platform::OpenDataFile(harness::Utf8Name(folder_ / "empty.dat"), handle, block, sizeof block, got),
            FileStatus::Ok);
  EXPECT_EQ(got, 0u);
  for (int read = 0; read < 2; ++read) {
    got = 1;
    EXPECT_EQ(platform::ReadDataFile(handle, block, sizeof block, got), FileStatus::Ok);
    EXPECT_EQ(got, 0u) << "read " << read;
  }
  platform::CloseDataFile(handle);
}

struct RefusalCase {
  const char* name;
  Need need;
  bool as_user;  // a permission: this process must not be one that may read anything
  std::string (*make)(const fs::path& folder);  // makes what the case needs; the name to open
  FileStatus status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DataFileRefusal : public DataFile, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DataFileRefusal, IsClassed) {
  CONTRACT_NEEDS(GetParam().need);
  if (const char* why = GetParam().as_user ? harness::WhyNoPermissionRefuses() : nullptr) GTEST_SKIP() << why;
  const std::string name = GetParam().make(folder_.path);
  EXPECT_EQ(RefusalAsUser(GetParam().as_user, "data-file-refusal", {name}), static_cast<int>(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileRefusal,
    ::testing::Values(
        RefusalCase{"Missing", Need::Nothing, false,
                    [](const fs::path& folder) { return harness::Utf8Name(folder / "nestmate.dat"); },
                    FileStatus::NotFound},
        RefusalCase{"AFolder", Need::Nothing, false,
                    [](const fs::path& folder) {
                      fs::create_directory(folder / "nestmate.dat");
                      return harness::Utf8Name(folder / "nestmate.dat");
                    },
                    FileStatus::AccessDenied},
        RefusalCase{"InAMissingFolder", Need::Nothing, false,
                    [](const fs::path& folder) { return harness::Utf8Name(folder / "gone" / "nestmate.dat"); },
                    kThisMachine.missing_folder},
        RefusalCase{"InAFileAsIfAFolder", Need::Nothing, false,
                    [](const fs::path& folder) {
                      harness::WriteFile(folder / "plain", "x");
                      return harness::Utf8Name(folder / "plain" / "nestmate.dat");
                    },
                    FileStatus::PathNotFound},
        RefusalCase{"Unreadable", Need::UnreadableFiles, true,
                    [](const fs::path& folder) {
                      harness::WriteFile(folder / "nestmate.dat", "1,2\r\n");
                      harness::HandToUnprivileged(folder / "nestmate.dat");
                      fs::permissions(folder / "nestmate.dat", fs::perms::none);
                      return harness::Utf8Name(folder / "nestmate.dat");
                    },
                    FileStatus::AccessDenied}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace contract
