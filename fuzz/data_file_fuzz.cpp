// data_file_fuzz.cpp: arbitrary data files through the field reader and the table loading; every
// run must either load or end with a catalogued report and status 255.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tables.h"
#include "console/field_reader.h"
#include "console/run_end.h"
#include "console/text_screen.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFileName = "nestmate.dat";

// Where the tool finds its data file: a private directory in which nestmate.dat is a link to a
// file in memory, so that an input costs no disk and the reader still opens and reads it the
// way it reads any file.
struct DataFileInMemory {
  fs::path dir;
  int handle = -1;  // the file in memory
};

const DataFileInMemory& TheDataFile() {
  static const DataFileInMemory file = [] {
    DataFileInMemory made;
    made.dir = fs::temp_directory_path() / ("data_file_fuzz." + std::to_string(getpid()));
    fs::create_directories(made.dir);
    made.handle = memfd_create("nestmate.dat", MFD_CLOEXEC);
    if (made.handle < 0) std::abort();
    fs::remove(made.dir / kDataFileName);
    fs::create_symlink("/proc/self/fd/" + std::to_string(made.handle), made.dir / kDataFileName);
    StartConsole({false, true, true, 80, 25});  // reports land in the screen cells, not on the fuzzer's output
    SetUpTables();  // once, as in a run: loading only writes the tables, so what an input
                    // left there changes nothing for the next
    return made;
  }();
  return file;
}

// Makes the bytes the whole content of the data file.
void PlaceDataFile(const uint8_t* bytes, size_t size) {
  const int handle = TheDataFile().handle;
  if (ftruncate(handle, static_cast<off_t>(size)) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t wrote = pwrite(handle, bytes + done, size - done, static_cast<off_t>(done));
    if (wrote <= 0) std::abort();
    done += static_cast<size_t>(wrote);
  }
}

// A run that ended must have ended as a fatal report with a text in the catalogue.
void CheckEnded(const RunEnded& ended) {
  if (ended.exit_status != 255 || MessageText(static_cast<ErrorCode>(ended.error_code)).empty()) std::abort();
}

// Loads the data file as the tool does.
void LoadWhole() {
  const RunEnded ended = RunUntilEnd(LoadBreedingData);
  if (ended.ended) return CheckEnded(ended);
  for (int n = 1; n <= kKindCount; ++n) {
    if (SpeciesName(n).size() != 10) std::abort();
  }
}

// Reads fields straight from the reader, number or text as the script's bits say, with text
// lengths from the script too.
void ReadByScript(const uint8_t* script, size_t script_size) {
  const RunEnded ended = RunUntilEnd([script, script_size] {
    OpenForReading(kDataFileName, 1);
    for (size_t i = 0; i < script_size; ++i) {
      if (script[i] & 1) {
        (void)ReadNumberField(1);
      } else {
        int length = script[i] >> 3;
        if (ReadTextField(1, length).size() != static_cast<size_t>(length)) std::abort();
      }
    }
    CloseFile(1);
  });
  if (ended.ended) CheckEnded(ended);
  CloseAllFiles();
}

// Reads the data file as the names of a load after its pairs: one text field of 10 characters
// for each kind.
void ReadAsNames() {
  static const std::array<uint8_t, kKindCount> script = [] {
    std::array<uint8_t, kKindCount> reads;
    reads.fill(uint8_t{10 << 3});  // a text read of length 10
    return reads;
  }();
  ReadByScript(script.data(), script.size());
}

}  // namespace

// The first byte chooses the run: the input as the whole file; the input as the names that
// follow the pairs; or a script of reads (its length in the second byte) over the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path started = fs::current_path();
  fs::current_path(TheDataFile().dir);
  PlaceScreenCursor(1, 1);  // a report then writes into the screen without scrolling it
  const uint8_t* rest = data + 1;
  const size_t rest_size = size - 1;
  switch (data[0] % 3) {
    case 0:
      PlaceDataFile(rest, rest_size);
      LoadWhole();
      break;
    case 1:
      PlaceDataFile(rest, rest_size);
      ReadAsNames();
      break;
    default: {
      if (rest_size == 0) break;
      size_t script_size = std::min<size_t>(rest[0] % 64, rest_size - 1);
      PlaceDataFile(rest + 1 + script_size, rest_size - 1 - script_size);
      ReadByScript(rest + 1, script_size);
      break;
    }
  }
  fs::current_path(started);
  return 0;
}
