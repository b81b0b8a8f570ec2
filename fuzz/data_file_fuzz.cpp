// data_file_fuzz.cpp: arbitrary data files through the field reader and the table loading; every
// run must either load or end with a catalogued report and status 255.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tables.h"
#include "console/field_reader.h"
#include "console/run_end.h"
#include "console/text_screen.h"

namespace {

namespace fs = std::filesystem;

// Every run works in one private directory, where the tool looks for its data file, and goes
// back afterwards so that the fuzzer's own files land where it was started.
const fs::path& WorkDirectory() {
  static const fs::path dir = [] {
    fs::path made = fs::temp_directory_path() / ("data_file_fuzz." + std::to_string(getpid()));
    fs::create_directories(made);
    ResetTextScreen(80, 25, true);  // reports land in the screen cells, not on the fuzzer's output
    TrapEndingForTesting(true);
    return made;
  }();
  return dir;
}

void WriteDataFile(const std::string& bytes) {
  std::ofstream("nestmate.dat", std::ios::binary | std::ios::trunc) << bytes;
}

// A run that ended must have ended as a fatal report with a text in the catalogue.
void CheckEnded(const RunEnded& ended) {
  if (ended.exit_status != 255 || MessageText(static_cast<ErrorCode>(ended.error_code)).empty()) std::abort();
}

// Loads the bytes as the whole data file.
void LoadWhole(const std::string& bytes) {
  WriteDataFile(bytes);
  SetUpTables();
  try {
    LoadBreedingData();
  } catch (const RunEnded& ended) {
    CheckEnded(ended);
    return;
  }
  for (int n = 1; n <= kKindCount; ++n) {
    if (SpeciesName(n).size() != 10) std::abort();
  }
}

// Reads fields straight from the reader, number or text as the script's bits say, with text
// lengths from the script too.
void ReadByScript(const uint8_t* script, size_t script_size, const std::string& bytes) {
  WriteDataFile(bytes);
  try {
    OpenForReading("nestmate.dat", 1);
    for (size_t i = 0; i < script_size; ++i) {
      if (script[i] & 1) {
        (void)ReadNumberField(1);
      } else {
        int length = script[i] >> 3;
        if (ReadTextField(1, length).size() != static_cast<size_t>(length)) std::abort();
      }
    }
    CloseFile(1);
  } catch (const RunEnded& ended) {
    CheckEnded(ended);
  }
  CloseAllFiles();
}

}  // namespace

// The first byte chooses the run: the input as the whole file; the input after 8955 sound
// pairs, so that it is read as names; or a script of reads (its length in the second byte)
// over the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path started = fs::current_path();
  fs::current_path(WorkDirectory());
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      LoadWhole(rest);
      break;
    case 1: {
      static const std::string pairs = [] {
        std::string text;
        for (int i = 0; i < kPairCount; ++i) text += std::to_string(i % kKindCount + 1) + ",7\r\n";
        return text;
      }();
      LoadWhole(pairs + rest);
      break;
    }
    default: {
      if (rest.empty()) break;
      size_t script_size = std::min<size_t>(static_cast<uint8_t>(rest[0]) % 64, rest.size() - 1);
      ReadByScript(reinterpret_cast<const uint8_t*>(rest.data() + 1), script_size, rest.substr(1 + script_size));
      break;
    }
  }
  fs::current_path(started);
  return 0;
}
