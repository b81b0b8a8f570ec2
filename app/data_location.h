// data_location.h: where the data file is looked for: the current directory, and else the
// data installed beside the tool, so that an install under any prefix finds its data.
#pragma once

#include <string>

inline constexpr const char* kDataFileName = "nestmate.dat";

// The path to open for the data: kDataFileName when the current directory holds an entry of
// that name (or cannot tell), else the installed data file when it exists, else
// kDataFileName again, so that a missing file is reported as it always was.
std::string DataFilePath();
// The installed data file of the running executable (<bindir>/../share/nestmate/nestmate.dat
// by default); empty when the executable's own path cannot be had.
std::string InstalledDataPath();

// The data file a run started now, in this directory, would read (DataFilePath), as a full
// path, and whether anything stands there: when nothing does, the run reports the file missing.
struct DataFileChoice {
  std::string path;
  bool present = false;
};
DataFileChoice DataFileToRead();
