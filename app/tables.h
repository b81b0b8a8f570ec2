// tables.h: the two tables of the breeding index (names and pair marks), the kinds that
// cannot be bred, and the loading of both tables from the data file.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kKindCount = 251;
inline constexpr int kPairCount = 8955;

// Creates SpeciesNameTable and PairMatrix with every character 0.
void SetUpTables();
// Fills both tables from nestmate.dat (the current directory's, else the installed one);
// every failure ends the run.
void LoadBreedingData();

// The 10-character name of kind n (1..251).
std::string_view SpeciesName(int n);
// Whether PairMatrix cell (first, second) holds the mark "2"; both 1..251.
bool PairMarked(int first, int second);
// Whether n is one of the kinds that cannot be bred.
bool InNoBreedList(int32_t n);
