// icon_test.cpp: the Windows build's icon kept in the tree, packaging/windows.ico, is what
// tools/make_icon.cpp draws today (`make icon` draws it anew), and its directory lists the
// sizes Windows picks from, each a 32-bit image whose bytes lie inside the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "run_command.h"

namespace {

const std::string kKept = NESTMATE_SOURCE_DIR "/packaging/windows.ico";

uint32_t Little(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

TEST(Icon, KeptIconIsWhatTheDrawingMakes) {
  run_command::TempTree out;
  const std::string drawn = (out.path / "drawn.ico").string();
  run_command::Result r = run_command::Shell(run_command::Quoted(NESTMATE_BINARY_DIR "/make_icon") + " " +
                                                 run_command::Quoted(drawn),
                                             ".", run_command::CleanEnvironment("/tmp", "/usr/bin:/bin"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(run_command::ReadFile(drawn) == run_command::ReadFile(kKept))
      << "packaging/windows.ico is not what tools/make_icon.cpp draws: make icon";
}

TEST(Icon, DirectoryOfThreeSizes) {
  const std::string icon = run_command::ReadFile(kKept);
  ASSERT_GE(icon.size(), 6u);
  EXPECT_EQ(Little(icon, 0, 2), 0u);
  EXPECT_EQ(Little(icon, 2, 2), 1u) << "not an icon";
  const uint32_t count = Little(icon, 4, 2);
  std::set<uint32_t> sizes;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    const uint32_t size = Little(icon, entry, 1), bytes = Little(icon, entry + 8, 4), at = Little(icon, entry + 12, 4);
    sizes.insert(size);
    EXPECT_EQ(Little(icon, entry + 6, 2), 32u) << size;
    EXPECT_LE(uint64_t{at} + bytes, icon.size()) << size;
    // The image's own header: the size again, twice as high for its mask.
    EXPECT_EQ(Little(icon, at + 4, 4), size);
    EXPECT_EQ(Little(icon, at + 8, 4), 2 * size);
  }
  EXPECT_EQ(sizes, (std::set<uint32_t>{16, 32, 48}));
}

}  // namespace
