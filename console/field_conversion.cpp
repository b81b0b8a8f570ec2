// field_conversion.cpp: number and text field conversion: the radix and decimal number forms,
// type suffixes, exact whole values, the extended-precision real value, and quoted or plain texts.
#include "console/field_conversion.h"

#include <algorithm>
#include <cmath>

#include "console/extended_real.h"
#include "console/powers_of_ten.h"

namespace {

constexpr size_t kLookLimit = 255;         // characters looked at for one number
constexpr int kSignificantDigits = 19;     // digits of the mantissa that count
constexpr int kExponentCap = 32767;        // an exponent stops growing here
constexpr int kLowestPower = -346;         // the power of ten applied to the digits is held
constexpr int kHighestPower = 314;         // between these two
constexpr uint64_t kWholeCeiling = uint64_t{1} << 32;  // a digit count past the 32-bit range

constexpr uint64_t kPowersOfTenExact[kSignificantDigits] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
};

// Blanks, tabs and line feeds: skipped before a field and before its terminator.
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number carriage returns are skipped as well.
bool IsInnerBlank(unsigned char c) { return IsBlank(c) || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsSuffix(int c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }
int Capitalised(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The value of a radix digit (0-9, A-Z in either case); 36 for any other character.
unsigned RadixDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 36;
}

// Skips blanks, tabs and line feeds from `pos` and records the character found, or the end.
template <typename Result>
void FindTerminator(std::string_view text, size_t pos, size_t limit, Result& result) {
  while (pos < limit && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;
  result.terminator_at = pos;
  result.terminator = pos < limit ? Capitalised(static_cast<unsigned char>(text[pos])) : -1;
}

NumberConversion& Fail(NumberConversion& result, ErrorCode code) {
  result.failed = true;
  result.failure = code;
  return result;
}

// The number nearest to x, an exact half going to the even one; x is a finite value of modest
// size, so floor and the difference are exact.
double NearestWhole(double x) {
  const double below = std::floor(x);
  const double rest = x - below;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0)) return below + 1;
  return below;
}

// A radix number; `amp` is the position of its "&".
NumberConversion RadixNumber(std::string_view text, size_t amp, NumberTarget target) {
  NumberConversion result;
  size_t pos = amp + 1;
  unsigned base = 8;
  if (pos < text.size()) {
    const char letter = text[pos];
    if (letter == 'H' || letter == 'h') {
      base = 16;
      ++pos;
    } else if (letter == 'O' || letter == 'o') {
      ++pos;
    }
  }
  const size_t limit = std::min(text.size(), pos + kLookLimit);
  bool negative = false;
  if (pos < limit && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  uint64_t digits = 0;  // held at 2^32 once past 32 bits, so that it cannot wrap
  while (pos < limit) {
    const unsigned digit = RadixDigit(static_cast<unsigned char>(text[pos]));
    if (digit >= base) break;
    digits = std::min(digits * base + digit, kWholeCeiling);
    ++pos;
  }
  int suffix = 0;
  if (pos < limit && IsSuffix(static_cast<unsigned char>(text[pos]))) suffix = text[pos++];
  result.end = pos;
  FindTerminator(text, pos, limit, result);

  // Digits past 32 bits have no value to give: refused rather than cut.
  if (digits >= kWholeCeiling) return Fail(result, ErrorCode::Overflow);
  const uint32_t bits = negative ? 0u - static_cast<uint32_t>(digits) : static_cast<uint32_t>(digits);
  int32_t value = static_cast<int32_t>(bits);
  if (suffix != '&' && (bits >> 16) == 0) value = static_cast<int16_t>(bits);
  if (suffix == '%' && (value < INT16_MIN || value > INT16_MAX)) {
    return Fail(result, ErrorCode::TypeMismatch);
  }
  if (suffix == '&' && digits > (negative ? uint64_t{1} << 31 : INT32_MAX)) {
    return Fail(result, ErrorCode::TypeMismatch);
  }
  if (target == NumberTarget::Whole32) {
    result.whole = value;
  } else {
    result.single = static_cast<float>(value);
  }
  return result;
}

// What the scan of a decimal number found.
struct DecimalScan {
  bool negative = false;
  bool taken = false;            // a sign, digit, point or exponent letter was taken
  bool point = false;            // a decimal point was taken
  bool exponent_letter = false;  // E or D was taken
  int digits = 0;                // digits of the mantissa, zeros included
  int fraction_digits = 0;       // of them, after the point
  int significant = 0;           // from the first nonzero digit on, dropped ones included
  int kept = 0;                  // significant digits held in `leading` (at most 19)
  uint64_t leading = 0;          // the first `kept` significant digits
  int power_shift = 0;           // leading * 10^(power_shift + exponent) is the mantissa
  uint64_t whole = 0;            // every digit as an integer, held at 2^32
  int exponent = 0;              // with its sign, at most 32767 in size
  int suffix = 0;
};

// Reads a decimal number from `pos` up to `limit`; returns where the look stopped, and sets
// `end` just past the last character taken.
size_t ScanDecimal(std::string_view text, size_t pos, size_t limit, DecimalScan& scan, size_t& end) {
  end = pos;
  // Once the number has begun, blanks, tabs, line feeds and carriage returns between its parts
  // are passed over.
  auto next = [&]() -> int {
    if (scan.taken) {
      while (pos < limit && IsInnerBlank(static_cast<unsigned char>(text[pos]))) ++pos;
    }
    return pos < limit ? static_cast<unsigned char>(text[pos]) : -1;
  };
  auto take = [&]() {
    ++pos;
    end = pos;
    scan.taken = true;
  };

  int c = next();
  if (c == '+' || c == '-') {
    scan.negative = c == '-';
    take();
  }
  bool closed = false;  // a second point before any digit ends the number after it
  for (;;) {
    c = next();
    if (IsDigit(c)) {
      const int digit = c - '0';
      ++scan.digits;
      if (scan.point) ++scan.fraction_digits;
      scan.whole = std::min(scan.whole * 10 + digit, kWholeCeiling);
      if (digit != 0 || scan.significant != 0) {
        ++scan.significant;
        if (scan.kept < kSignificantDigits) {
          scan.leading = scan.leading * 10 + digit;
          ++scan.kept;
          if (scan.point) --scan.power_shift;
        } else if (!scan.point) {
          ++scan.power_shift;  // a dropped digit before the point still counts a place
        }
      } else if (scan.point) {
        --scan.power_shift;  // a leading zero after the point
      }
      take();
    } else if (c == '.' && !scan.point) {
      scan.point = true;
      take();
    } else if (c == '.' && scan.digits == 0) {
      take();
      closed = true;
      break;
    } else {
      break;
    }
  }
  if (!closed && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
    scan.exponent_letter = true;
    take();
    c = next();
    bool exponent_negative = false;
    if (c == '+' || c == '-') {
      exponent_negative = c == '-';
      take();
    }
    while (IsDigit(c = next())) {
      scan.exponent = std::min(scan.exponent * 10 + (c - '0'), kExponentCap);
      take();
    }
    if (exponent_negative) scan.exponent = -scan.exponent;
  }
  c = next();
  if (IsSuffix(c)) {
    scan.suffix = c;
    ++pos;
    end = pos;
  }
  return pos;
}

// Whether the mantissa's ten-thousandfold is a whole number that fits 64 signed bits.
bool FitsScaledWhole(const DecimalScan& scan) {
  if (scan.exponent_letter || scan.fraction_digits > 4) return false;
  if (scan.significant > kSignificantDigits) return false;  // at least 10^19 after scaling
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(scan.leading) * kPowersOfTenExact[4 - scan.fraction_digits];
  const unsigned __int128 ceiling = (static_cast<unsigned __int128>(1) << 63) - (scan.negative ? 0 : 1);
  return scaled <= ceiling;
}

}  // namespace

std::optional<double> DecimalMagnitude(uint64_t digits, int power) {
  if (digits == 0) return 0.0;
  ExtendedReal value = ExtendedFromInteger(digits);
  const auto& table = power < 0 ? kInversePowersOfTen : kPowersOfTen;
  unsigned rest = static_cast<unsigned>(power < 0 ? -power : power);
  // One rounded multiplication per nonzero base-8 digit, the lowest digit first.
  for (int weight = 0; rest != 0 && weight < 3; ++weight, rest >>= 3) {
    if ((rest & 7) != 0) value = MultiplyExtended(value, table[weight][(rest & 7) - 1]);
  }
  return RoundToDouble(value);
}

NumberConversion NumberFromText(std::string_view text, size_t start, NumberTarget target) {
  size_t first = std::min(start, text.size());
  while (first < text.size() && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
  if (first < text.size() && text[first] == '&') return RadixNumber(text, first, target);

  NumberConversion result;
  const size_t limit = std::min(text.size(), first + kLookLimit);
  DecimalScan scan;
  const size_t stop = ScanDecimal(text, first, limit, scan, result.end);
  FindTerminator(text, stop, limit, result);

  // The exact whole value: digits without point or exponent letter, or nothing taken at all.
  const bool whole_form = !scan.taken || (scan.digits > 0 && !scan.point && !scan.exponent_letter);
  const uint64_t whole_ceiling = scan.negative ? uint64_t{1} << 31 : INT32_MAX;
  const bool exact_whole = whole_form && scan.whole <= whole_ceiling;
  const int64_t whole = scan.negative ? -static_cast<int64_t>(scan.whole) : static_cast<int64_t>(scan.whole);

  switch (scan.suffix) {
    case '%':
      if (!exact_whole || whole < INT16_MIN || whole > INT16_MAX) return Fail(result, ErrorCode::TypeMismatch);
      break;
    case '&':
      if (!exact_whole) return Fail(result, ErrorCode::TypeMismatch);
      break;
    case '@':
      if (!FitsScaledWhole(scan)) return Fail(result, ErrorCode::TypeMismatch);
      break;
    default:
      break;
  }

  if (target == NumberTarget::Whole32 && exact_whole) {
    result.whole = static_cast<int32_t>(whole);
    return result;
  }

  double real = 0;  // a mantissa without significant digits is 0 with no sign
  if (scan.kept != 0) {
    const int padding = kSignificantDigits - scan.kept;
    const int power = std::clamp(scan.power_shift + scan.exponent - padding, kLowestPower, kHighestPower);
    const std::optional<double> magnitude = DecimalMagnitude(scan.leading * kPowersOfTenExact[padding], power);
    if (!magnitude) return Fail(result, ErrorCode::Overflow);
    real = scan.negative ? -*magnitude : *magnitude;
  }

  if (target == NumberTarget::Whole32) {
    // Values this far out round outside the range whatever their fraction.
    if (!(std::fabs(real) < 2147483650.0)) return Fail(result, ErrorCode::Overflow);
    const double rounded = NearestWhole(real);
    if (rounded < INT32_MIN || rounded > INT32_MAX) return Fail(result, ErrorCode::Overflow);
    result.whole = static_cast<int32_t>(rounded);
    return result;
  }
  const float single = static_cast<float>(real);
  if (std::isinf(single)) return Fail(result, ErrorCode::Overflow);
  result.single = single;
  return result;
}

TextConversion TextFromField(std::string_view text, size_t start) {
  TextConversion result;
  size_t pos = std::min(start, text.size());
  while (pos < text.size() && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;

  if (pos < text.size() && text[pos] == '"') {
    const size_t open = pos + 1;
    const size_t close = text.find('"', open);
    if (close == std::string_view::npos) {
      result.text = text.substr(open);
      result.end = text.size();
      result.terminator_at = text.size();
      result.terminator = -1;
      return result;
    }
    result.text = text.substr(open, close - open);
    result.end = close + 1;
    FindTerminator(text, result.end, text.size(), result);
    return result;
  }

  size_t comma = text.find(',', pos);
  if (comma == std::string_view::npos) comma = text.size();
  size_t last = comma;
  while (last > pos && text[last - 1] == ' ') --last;  // trailing blanks go; tabs stay
  result.text = text.substr(pos, last - pos);
  result.end = comma;
  result.terminator_at = comma;
  result.terminator = comma < text.size() ? ',' : -1;
  return result;
}
