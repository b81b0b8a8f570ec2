// program_file.h: the running program's own file, for finding what was installed beside it.
#pragma once

#include <string>

// The full path of the running executable in UTF-8; empty when the platform cannot tell.
std::string ProgramFilePath();
