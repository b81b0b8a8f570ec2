// tables.cpp: SpeciesNameTable and PairMatrix, their set-up, their loading from nestmate.dat
// (the pairs, then the names), and the kinds that cannot be bred.
#include "app/tables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "app/data_location.h"
#include "console/failure.h"
#include "console/field_reader.h"

namespace {

constexpr int kNameLength = 10;
constexpr char kPairMark = '2';
constexpr int kDataFile = 1;

constexpr int32_t kNoBreedList[] = {30,  31,  132, 144, 145, 146, 150, 151, 172, 173, 174, 175,
                                    201, 236, 238, 239, 240, 243, 244, 245, 249, 250, 251};

// 251 fixed texts of 10 characters, kind 1 first.
std::unique_ptr<char[]> SpeciesNameTable;
// 251 by 251 one-character cells, row (first kind) by row.
std::unique_ptr<char[]> PairMatrix;

// Where the name of kind n starts, and where cell (first, second) lies.
size_t NameCell(int n) { return static_cast<size_t>(n - 1) * kNameLength; }
size_t PairCell(int first, int second) {
  return static_cast<size_t>(first - 1) * kKindCount + static_cast<size_t>(second - 1);
}

// A number of the data file as a 16-bit whole number: nearest, an exact half to the even one;
// "Overflow" beyond -32768..32767.
int16_t RoundedPosition(float value) {
  // Far outside 16 bits (or not a number at all): no rounding can bring it back.
  if (!(std::fabs(value) < 65536.0f)) RaiseError(ErrorCode::Overflow);
  // Adding and taking away 2^23 leaves the nearest whole number, halves to even, for any
  // magnitude below 2^23; cheaper than a library call that guards the rounding mode.
  constexpr float kShift = 8388608.0f;
  float whole = value >= 0 ? (value + kShift) - kShift : (value - kShift) + kShift;
  if (whole < -32768.0f || whole > 32767.0f) RaiseError(ErrorCode::Overflow);
  return static_cast<int16_t>(whole);
}

// A table position 1..251; any other number names no kind, so the file cannot be trusted.
int KindPosition(int16_t position) {
  if (position < 1 || position > kKindCount) RaiseError(ErrorCode::DataFileDamaged);
  return position;
}

}  // namespace

void SetUpTables() {
  // Created again from scratch when called again, so that tests start clean.
  SpeciesNameTable.reset();
  PairMatrix.reset();
  try {
    SpeciesNameTable = std::make_unique<char[]>(static_cast<size_t>(kKindCount) * kNameLength);
    PairMatrix = std::make_unique<char[]>(static_cast<size_t>(kKindCount) * kKindCount);
  } catch (const std::bad_alloc&) {
    RaiseError(ErrorCode::OutOfMemory);
  }
}

void LoadBreedingData() {
  if (!SpeciesNameTable || !PairMatrix) SetUpTables();
  OpenForReading(DataFilePath(), kDataFile);
  for (int pair = 1; pair <= kPairCount; ++pair) {
    // Both numbers are read before either is turned into a position.
    float first_value = ReadNumberField(kDataFile);
    float second_value = ReadNumberField(kDataFile);
    int16_t first = RoundedPosition(first_value);
    int16_t second = RoundedPosition(second_value);
    PairMatrix[PairCell(KindPosition(first), KindPosition(second))] = kPairMark;
  }
  for (int n = 1; n <= kKindCount; ++n) {
    std::string name = ReadTextField(kDataFile, kNameLength);
    std::copy_n(name.data(), kNameLength, &SpeciesNameTable[NameCell(n)]);
  }
  CloseFile(kDataFile);
}

std::string_view SpeciesName(int n) {
  if (!SpeciesNameTable || n < 1 || n > kKindCount) return {};
  return {&SpeciesNameTable[NameCell(n)], static_cast<size_t>(kNameLength)};
}

bool PairMarked(int first, int second) {
  if (!PairMatrix || first < 1 || first > kKindCount || second < 1 || second > kKindCount) return false;
  return PairMatrix[PairCell(first, second)] == kPairMark;
}

bool InNoBreedList(int32_t n) {
  return std::find(std::begin(kNoBreedList), std::end(kNoBreedList), n) != std::end(kNoBreedList);
}
