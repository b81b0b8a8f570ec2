// data_file_bench.cpp: loading the shipped nestmate.dat against a plain read of the same file
// with one pass over its bytes, and against the same fields read with fscanf.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tables.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDataDir = fs::path(NESTMATE_SOURCE_DIR) / "data";

// The tool's own load: open, read every field, fill both tables, close.
void BM_LoadShippedFile(benchmark::State& state) {
  const fs::path saved = fs::current_path();
  fs::current_path(kDataDir);
  SetUpTables();
  for (auto _ : state) {
    LoadBreedingData();
    benchmark::ClobberMemory();
  }
  fs::current_path(saved);
}
BENCHMARK(BM_LoadShippedFile);

// The floor: the file read into memory with plain read calls, then one pass that looks at
// every byte (counting the separators and line ends a field reader has to find).
void BM_PlainReadAndOnePass(benchmark::State& state) {
  const std::string path = (kDataDir / "nestmate.dat").string();
  std::vector<unsigned char> buffer(256 * 1024);
  for (auto _ : state) {
    int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t fill = 0;
    for (ssize_t got; (got = read(handle, buffer.data() + fill, buffer.size() - fill)) > 0;) {
      fill += static_cast<size_t>(got);
    }
    close(handle);
    size_t stops = 0;
    for (size_t i = 0; i < fill; ++i) stops += (buffer[i] == ',') | (buffer[i] == '\r');
    benchmark::DoNotOptimize(stops);
  }
}
BENCHMARK(BM_PlainReadAndOnePass);

// The same fields with the C library: fscanf for the two numbers of every pair and for every
// name line, into tables of the same shape.
void BM_FscanfSameFields(benchmark::State& state) {
  const std::string path = (kDataDir / "nestmate.dat").string();
  std::vector<char> names(kKindCount * 10);
  std::vector<char> matrix(kKindCount * kKindCount);
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    for (int i = 0; i < kPairCount; ++i) {
      float first = 0, second = 0;
      if (std::fscanf(file, " %f , %f", &first, &second) != 2) state.SkipWithError("short file");
      int a = static_cast<int>(std::nearbyint(first)), b = static_cast<int>(std::nearbyint(second));
      if (a >= 1 && a <= kKindCount && b >= 1 && b <= kKindCount) matrix[(a - 1) * kKindCount + (b - 1)] = '2';
    }
    for (int n = 0; n < kKindCount; ++n) {
      char name[64] = {};
      if (std::fscanf(file, " %63[^\r\n]", name) != 1) state.SkipWithError("short file");
      std::memset(&names[static_cast<size_t>(n) * 10], ' ', 10);
      std::memcpy(&names[static_cast<size_t>(n) * 10], name, std::min<size_t>(std::strlen(name), 10));
    }
    std::fclose(file);
    benchmark::DoNotOptimize(names.data());
    benchmark::DoNotOptimize(matrix.data());
  }
}
BENCHMARK(BM_FscanfSameFields);

}  // namespace
