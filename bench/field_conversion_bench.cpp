// field_conversion_bench.cpp: number conversion against the C library's strtof and strtod on the
// same strings: data-file fields of one to three digits, and a mixed set of realistic reals.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/field_conversion.h"

namespace {

// The number fields of the data file: kind numbers from 1 to 251.
const std::vector<std::string>& DataFileFields() {
  // Built on the first call and kept for the whole process. Callers take the reference before
  // their timed loop starts, so making the strings is never part of a measurement.
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> f;
    // Plain decimal without padding: 9 fields of one digit, 90 of two and 152 of three, so
    // three-digit fields dominate the time of a pass.
    for (int kind = 1; kind <= 251; ++kind) f.push_back(std::to_string(kind));
    return f;
  }();
  return fields;
}

// Reals as people write them: constants, measurements, small and large exponents.
const std::vector<std::string>& MixedReals() {
  // The two entries with exponents 308 and -308 sit at the ends of the normal double range and lie
  // far outside that of a float.
  static const std::vector<std::string> reals = {
      "3.14159",
      "-0.000123",
      "6.02214076E23",
      "1.5",
      "299792458",
      "2.718281828459045",
      "1E-10",
      "123.456",
      "-42.75",
      "0.1",
      "1.23456789012E-5",
      "98.6",
      "-273.15",
      "6.674E-11",
      "1.602176634E-19",
      "9.81",
      "100",
      "0.5",
      "1013.25",
      "4.669201609",
      "-1.7976931348623157E308",
      "2.2250738585072014E-308",
      "0.333333333333333333",
      "12345.678",
      "7E3",
  };
  return reals;
}

// One iteration converts the whole list once, each field from offset 0. The target is the only
// thing that differs between runs over the same list.
void ConvertAll(benchmark::State& state, const std::vector<std::string>& fields, NumberTarget target) {
  for (auto _ : state) {
    for (const std::string& field : fields) {
      NumberConversion r = NumberFromText(field, 0, target);
      benchmark::DoNotOptimize(r);
    }
  }
  // Counts fields rather than passes: 10 iterations over the 251 data-file fields report 2510
  // items, so rates stay comparable between lists of different length.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}

void BM_FieldConversion_DataFileFields_NumberFromTextSingle(benchmark::State& state) {
  ConvertAll(state, DataFileFields(), NumberTarget::Single);
}
void BM_FieldConversion_DataFileFields_Strtof(benchmark::State& state) {
  const std::vector<std::string>& fields = DataFileFields();
  for (auto _ : state) {
    for (const std::string& field : fields) {
      char* end = nullptr;
      float value = std::strtof(field.c_str(), &end);
      benchmark::DoNotOptimize(value);
      // The stop position is kept alive as well as the value, so the compiler cannot drop either
      // result of the call.
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
void BM_FieldConversion_MixedReals_NumberFromTextSingle(benchmark::State& state) {
  ConvertAll(state, MixedReals(), NumberTarget::Single);
}
void BM_FieldConversion_MixedReals_Strtod(benchmark::State& state) {
  const std::vector<std::string>& reals = MixedReals();
  for (auto _ : state) {
    for (const std::string& real : reals) {
      char* end = nullptr;
      // Yields a double, so even the entries at the ends of the double range convert without
      // overflow.
      double value = std::strtod(real.c_str(), &end);
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(reals.size()));
}
// Typed answers: a whole number from a short line.
void BM_FieldConversion_DataFileFields_NumberFromTextWhole(benchmark::State& state) {
  // Same strings as the Single run, so a difference between the two comes from the target alone.
  ConvertAll(state, DataFileFields(), NumberTarget::Whole32);
}

BENCHMARK(BM_FieldConversion_DataFileFields_NumberFromTextSingle);
BENCHMARK(BM_FieldConversion_DataFileFields_Strtof);
BENCHMARK(BM_FieldConversion_MixedReals_NumberFromTextSingle);
BENCHMARK(BM_FieldConversion_MixedReals_Strtod);
BENCHMARK(BM_FieldConversion_DataFileFields_NumberFromTextWhole);

}  // namespace
