// tables.cpp: placeholder tables until the data file reader lands.
#include "app/tables.h"

#include <algorithm>

#include "console/field_reader.h"

namespace {
constexpr int32_t kNoBreedList[] = {30,  31,  132, 144, 145, 146, 150, 151, 172, 173, 174, 175,
                                    201, 236, 238, 239, 240, 243, 244, 245, 249, 250, 251};
}

void SetUpTables() {}
void LoadBreedingData() { OpenForReading("nestmate.dat", 1); }
std::string_view SpeciesName(int) { return "          "; }
bool PairMarked(int, int) { return false; }
bool InNoBreedList(int32_t n) { return std::find(std::begin(kNoBreedList), std::end(kNoBreedList), n) != std::end(kNoBreedList); }
