// session.h: the state of the breeding index that lives for the whole run.
#pragma once

#include <cstdint>

// The number the user typed last; the list and the printout read it.
inline int32_t SpeciesNumber = 0;
// Set at the first printout and never cleared; quitting then ejects the page.
inline bool PrintoutMade = false;
