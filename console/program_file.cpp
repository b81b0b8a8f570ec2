// program_file.cpp: the running program's own file, as the platform knows it.
#include "console/program_file.h"

#include "platform/platform.h"

std::string ProgramFilePath() { return platform::ExecutablePath(); }
