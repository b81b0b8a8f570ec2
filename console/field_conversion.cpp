// field_conversion.cpp: number and text field conversion: the radix and decimal number forms,
// type suffixes, exact whole values, the extended-precision real value, and quoted or plain texts.
#include "console/field_conversion.h"

#include <algorithm>
#include <cmath>

#include "console/extended_real.h"
#include "console/powers_of_ten.h"

namespace {

constexpr int kSignificantDigits = 19;                 // digits of the mantissa that count
constexpr int kExponentCap = 32767;                    // an exponent stops growing here
constexpr int kLowestPower = -346;                     // the power of ten applied to the digits is held
constexpr int kHighestPower = 314;                     // between these two
constexpr uint64_t kWholeCeiling = uint64_t{1} << 32;  // radix digits past 32 bits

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
inline void FindTerminator(std::string_view text, size_t pos, size_t limit, Result& result) {
  while (pos < limit && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;
  result.terminator_at = pos;
  result.terminator = pos < limit ? Capitalised(static_cast<unsigned char>(text[pos])) : -1;
}

void Fail(NumberConversion& result, ErrorCode code) {
  result.failed = true;
  result.failure = code;
}

// The number nearest to x, an exact half going to the even one; x is a finite value of modest
// size, so floor, the difference and the halving are exact (an odd `below` has a half left
// over when halved: no remainder function, and so no maths library, is needed).
double NearestWhole(double x) {
  const double below = std::floor(x);
  const double rest = x - below;
  if (rest > 0.5 || (rest == 0.5 && std::floor(below / 2) != below / 2)) return below + 1;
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
  const size_t limit = std::min(text.size(), pos + kNumberLookLimit);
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
  char suffix = 0;
  if (pos < limit && IsSuffix(static_cast<unsigned char>(text[pos]))) suffix = text[pos++];
  result.end = pos;
  FindTerminator(text, pos, limit, result);

  // Digits past 32 bits have no value to give: refused rather than cut.
  if (digits >= kWholeCeiling) {
    Fail(result, ErrorCode::Overflow);
    return result;
  }
  const uint32_t bits = negative ? 0u - static_cast<uint32_t>(digits) : static_cast<uint32_t>(digits);
  int32_t value = static_cast<int32_t>(bits);
  if (suffix != '&' && (bits >> 16) == 0) value = static_cast<int16_t>(bits);
  if (suffix == '%' && (value < INT16_MIN || value > INT16_MAX)) {
    Fail(result, ErrorCode::TypeMismatch);
    return result;
  }
  if (suffix == '&' && digits > (negative ? uint64_t{1} << 31 : INT32_MAX)) {
    Fail(result, ErrorCode::TypeMismatch);
    return result;
  }
  if (target == NumberTarget::Whole32) {
    result.whole = value;
  } else {
    result.single = static_cast<float>(value);
  }
  return result;
}

// Passes over blanks, tabs, line feeds and carriage returns between the parts of a decimal number.
size_t SkipInner(const unsigned char* s, size_t pos, size_t limit) {
  while (pos < limit && IsInnerBlank(s[pos])) ++pos;
  return pos;
}

// Whether the mantissa leading * 10^-fraction_digits (all its significant digits held) has a
// ten-thousandfold that fits 64 signed bits.
bool FitsScaledWhole(uint64_t leading, int fraction_digits, bool negative) {
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(leading) * kPowersOfTenExact[4 - fraction_digits];
  const unsigned __int128 ceiling = (static_cast<unsigned __int128>(1) << 63) - (negative ? 0 : 1);
  return scaled <= ceiling;
}

// The magnitude of leading * 10^place, where leading holds `kept` significant digits.
double RealMagnitude(uint64_t leading, int kept, int place) {
  // A whole number below 2^53 is exact as a double. The scaled product differs from it by a few
  // units in the 64th bit at most, far less than half a unit of a double, so the rounded steps
  // give exactly this value too: the shortcut changes no result.
  if (place >= 0 && place <= 15) {
    const unsigned __int128 whole = static_cast<unsigned __int128>(leading) * kPowersOfTenExact[place];
    if (whole < (static_cast<unsigned __int128>(1) << 53))
      return static_cast<double>(static_cast<uint64_t>(whole));
  }
  const int padding = kSignificantDigits - kept;
  return DecimalMagnitude(leading * kPowersOfTenExact[padding],
                          std::clamp(place - padding, kLowestPower, kHighestPower));
}

}  // namespace

double DecimalMagnitude(uint64_t digits, int power) {
  if (digits == 0) return 0.0;
  ExtendedReal value = ExtendedFromInteger(digits);
  const auto& table = power < 0 ? kInversePowersOfTen : kPowersOfTen;
  unsigned rest = power < 0 ? 0u - static_cast<unsigned>(power) : static_cast<unsigned>(power);
  // One rounded multiplication per nonzero base-8 digit, the lowest digit first.
  for (int weight = 0; rest != 0 && weight < 3; ++weight, rest >>= 3) {
    if ((rest & 7) != 0) value = MultiplyExtended(value, table[weight][(rest & 7) - 1]);
  }
  return RoundToDouble(value);
}

namespace {

// Whether the character can go on a decimal number after its digits (so that the number is not
// a plain run of digits).
bool ContinuesNumber(unsigned char c) {
  return IsInnerBlank(c) || IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd' ||
         IsSuffix(c);
}

// The common field, an optional sign and at most 15 digits right after it and nothing that could
// go on the number: converted at once. Such a value is a whole number below 2^53, exact as a
// double, which is what the rounded steps give for it as well. False (and `result` untouched) for
// any other field. Always in line: the data file's own path, which the compiler otherwise lays
// out a fifth slower behind the full scan.
[[gnu::always_inline]] inline bool PlainWholeNumber(const unsigned char* s, size_t pos, size_t limit, NumberTarget target,
                      NumberConversion& result) {
  constexpr size_t kMostDigits = 15;
  bool negative = false;
  size_t at = pos;
  if (at < limit && (s[at] == '-' || s[at] == '+')) negative = s[at++] == '-';
  const size_t first_digit = at;
  uint64_t value = 0;
  while (at < limit && at - first_digit < kMostDigits && IsDigit(s[at])) value = value * 10 + (s[at++] - '0');
  if (at == first_digit || (at < limit && ContinuesNumber(s[at]))) return false;
  if (target == NumberTarget::Whole32) {
    if (value > (negative ? uint64_t{1} << 31 : INT32_MAX)) return false;
    result.whole =
        static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  } else {
    // One rounding straight to single: the same as through the exact double.
    const float single = static_cast<float>(static_cast<int64_t>(value));
    result.single = negative && value != 0 ? -single : single;
  }
  result.end = at;
  result.terminator_at = at;  // not a blank: that would have gone on the number
  result.terminator = at < limit ? Capitalised(s[at]) : -1;
  return true;
}

// The parts of a decimal number as its scan finds them.
struct DecimalParts {
  size_t pos = 0;           // where the scan stopped: at the terminator or its blanks
  size_t end = 0;           // just past the last character taken
  bool taken = false;       // a sign, digit, point or exponent letter was taken
  bool negative = false;
  bool point = false;
  bool exponent_letter = false;
  bool dropped = false;     // significant digits beyond the 19th came
  int digits = 0;           // of the mantissa, zeros included
  int fraction_digits = 0;  // of them, after the point
  int kept = 0;             // significant digits held in `leading`
  uint64_t leading = 0;
  int place = 0;            // leading * 10^(place + exponent) is the number
  int exponent = 0;
  int suffix = 0;           // the type suffix's character, 0 for none
};

// The signed digits of an exponent, from just after its letter: moves `pos` past them and
// the blanks between them, and `end` past the last character taken.
inline int ScanExponentValue(const unsigned char* s, size_t limit, size_t& pos, size_t& end) {
  pos = SkipInner(s, pos, limit);
  bool negative = false;
  if (pos < limit && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    end = ++pos;
    pos = SkipInner(s, pos, limit);
  }
  int exponent = 0;
  while (pos < limit && IsDigit(s[pos])) {
    exponent = std::min(exponent * 10 + (s[pos] - '0'), kExponentCap);
    end = ++pos;
    pos = SkipInner(s, pos, limit);
  }
  return negative ? -exponent : exponent;
}

// The first phase: the scan from `pos` of the sign, the digits and the point, the exponent
// letter and its digits, and the type suffix. Once anything is taken, blanks and carriage
// returns between the parts are passed over. Its state stays in locals, which the compiler
// keeps in registers: the loop is the conversion's hot path.
DecimalParts ScanDecimal(const unsigned char* s, size_t pos, size_t limit) {
  size_t end = pos;
  bool taken = false, negative = false, point = false, exponent_letter = false, dropped = false;
  int digits = 0, fraction_digits = 0, kept = 0, place = 0, exponent = 0, suffix = 0;
  uint64_t leading = 0;
  int c = pos < limit ? s[pos] : -1;
  if (c == '+' || c == '-') {
    negative = c == '-';
    end = ++pos;
    taken = true;
  }
  bool closed = false;  // a second point before any digit ends the number after it
  for (;;) {
    if (taken) pos = SkipInner(s, pos, limit);
    c = pos < limit ? s[pos] : -1;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (digit <= 9) {
      ++digits;
      fraction_digits += point;
      if (leading != 0 || digit != 0) {
        if (kept < kSignificantDigits) {
          leading = leading * 10 + digit;
          ++kept;
          place -= point;
        } else {
          dropped = true;
          place += !point;  // a dropped digit before the point still counts a place
        }
      } else {
        place -= point;  // a leading zero after the point
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == '.' && digits == 0) {
      end = ++pos;
      closed = true;
      break;
    } else {
      break;
    }
    end = ++pos;
    taken = true;
  }
  if (!closed && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
    exponent_letter = taken = true;
    end = ++pos;
    exponent = ScanExponentValue(s, limit, pos, end);
  }
  if (taken) pos = SkipInner(s, pos, limit);
  if (pos < limit && IsSuffix(s[pos])) {
    suffix = s[pos];
    end = ++pos;
  }
  return DecimalParts{pos, end, taken, negative, point, exponent_letter, dropped, digits, fraction_digits,
                      kept, leading, place, exponent, suffix};
}

// The second phase: whether the number fits its type suffix (% a 16-bit whole number, & a
// 32-bit one, @ a 64-bit count of ten-thousandths); without one, and for ! and #, any does.
inline bool FitsSuffix(const DecimalParts& d, bool exact_whole, int64_t whole) {
  switch (d.suffix) {
    case '%': return exact_whole && whole >= INT16_MIN && whole <= INT16_MAX;
    case '&': return exact_whole;
    case '@':
      // Twenty significant digits are at least 10^19 after scaling: beyond 64 bits.
      return !d.exponent_letter && d.fraction_digits <= 4 && !d.dropped &&
             FitsScaledWhole(d.leading, d.fraction_digits, d.negative);
    default: return true;
  }
}

// A real value rounded to a 32-bit whole number, "Overflow" outside its range.
void RoundToWhole32(double real, NumberConversion& result) {
  // Values this far out round outside the range whatever their fraction.
  if (!(std::fabs(real) < 2147483650.0)) return Fail(result, ErrorCode::Overflow);
  const double rounded = NearestWhole(real);
  if (rounded < INT32_MIN || rounded > INT32_MAX) return Fail(result, ErrorCode::Overflow);
  result.whole = static_cast<int32_t>(rounded);
}

// The third phase: the number's value for `target`: its exact whole value where it has one
// and a whole number is wanted, else its real value rounded to the target; "Overflow" beyond
// the target's range.
inline void ConvertDecimal(const DecimalParts& d, bool exact_whole, int64_t whole, NumberTarget target,
                           NumberConversion& result) {
  if (target == NumberTarget::Whole32 && exact_whole) {
    result.whole = static_cast<int32_t>(whole);
    return;
  }
  double real = 0;  // a mantissa without significant digits is 0 with no sign
  if (d.leading != 0) {
    const double magnitude = RealMagnitude(d.leading, d.kept, d.place + d.exponent);
    if (std::isinf(magnitude)) return Fail(result, ErrorCode::Overflow);
    real = d.negative ? -magnitude : magnitude;
  }
  if (target == NumberTarget::Whole32) return RoundToWhole32(real, result);
  const float single = static_cast<float>(real);
  if (std::isinf(single)) return Fail(result, ErrorCode::Overflow);
  result.single = single;
}

// A decimal number from `pos`, the first character after the leading blanks: scanned, its
// suffix checked, converted.
NumberConversion DecimalNumber(std::string_view text, size_t pos, NumberTarget target) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  NumberConversion result;
  const size_t limit = std::min(text.size(), pos + kNumberLookLimit);
  if (PlainWholeNumber(s, pos, limit, target, result)) return result;
  const DecimalParts d = ScanDecimal(s, pos, limit);
  result.end = d.end;
  FindTerminator(text, d.pos, limit, result);

  // The exact whole value: digits without point or exponent letter, or nothing taken at all.
  const bool whole_form = !d.taken || (d.digits > 0 && !d.point && !d.exponent_letter);
  const uint64_t whole_ceiling = d.negative ? uint64_t{1} << 31 : INT32_MAX;
  const bool exact_whole = whole_form && !d.dropped && d.kept <= 10 && d.leading <= whole_ceiling;
  const int64_t magnitude_whole = exact_whole ? static_cast<int64_t>(d.leading) : 0;  // at most 2^31
  const int64_t whole = d.negative ? -magnitude_whole : magnitude_whole;

  if (!FitsSuffix(d, exact_whole, whole)) {
    Fail(result, ErrorCode::TypeMismatch);
    return result;
  }
  ConvertDecimal(d, exact_whole, whole, target, result);
  return result;
}

}  // namespace

NumberConversion NumberFromText(std::string_view text, size_t start, NumberTarget target) {
  size_t pos = std::min(start, text.size());
  while (pos < text.size() && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && text[pos] == '&') return RadixNumber(text, pos, target);
  return DecimalNumber(text, pos, target);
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
