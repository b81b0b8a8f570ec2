// field_conversion_arithmetic_test.cpp: the extended-precision arithmetic behind number conversion:
// the power tables proved in exact integer arithmetic, the rounded multiply and the rounding to
// double, checked bit for bit against x87 long double where that exists, and the scan of decimal
// numbers checked against an independent reading of random fields.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/extended_real.h"
#include "console/field_conversion.h"
#include "console/powers_of_ten.h"

namespace {

constexpr uint64_t kInfinity = 0x7FF0000000000000ULL;  // the bits of +infinity: beyond the range

// 10^n for n from 0 to 19.
uint64_t TenToThe(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A nonnegative integer of any size, 32 bits a limb, lowest limb first: just enough exact
// arithmetic to prove the power tables.
struct BigInt {
  std::vector<uint32_t> limbs;
};

BigInt FromU64(uint64_t v) {
  BigInt b;
  while (v != 0) {
    b.limbs.push_back(static_cast<uint32_t>(v));
    v >>= 32;
  }
  return b;
}

void MultiplySmall(BigInt& b, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : b.limbs) {
    const uint64_t t = static_cast<uint64_t>(limb) * factor + carry;
    limb = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) b.limbs.push_back(static_cast<uint32_t>(carry));
}

void ShiftLeft(BigInt& b, int bits) {
  for (; bits >= 32; bits -= 32) b.limbs.insert(b.limbs.begin(), 0);
  if (bits == 0) return;
  uint32_t carry = 0;
  for (uint32_t& limb : b.limbs) {
    const uint32_t next = limb >> (32 - bits);
    limb = (limb << bits) | carry;
    carry = next;
  }
  if (carry != 0) b.limbs.push_back(carry);
}

int Compare(BigInt a, BigInt b) {
  while (!a.limbs.empty() && a.limbs.back() == 0) a.limbs.pop_back();
  while (!b.limbs.empty() && b.limbs.back() == 0) b.limbs.pop_back();
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (size_t i = a.limbs.size(); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  }
  return 0;
}

BigInt Multiply(const BigInt& a, const BigInt& b) {
  BigInt product;
  product.limbs.assign(a.limbs.size() + b.limbs.size() + 1, 0);
  for (size_t i = 0; i < a.limbs.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.limbs.size(); ++j) {
      const uint64_t t = static_cast<uint64_t>(a.limbs[i]) * b.limbs[j] + product.limbs[i + j] + carry;
      product.limbs[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    product.limbs[i + b.limbs.size()] = static_cast<uint32_t>(carry);
  }
  return product;
}

BigInt PowerOfTen(int n) {
  BigInt b = FromU64(1);
  for (int i = 0; i < n; ++i) MultiplySmall(b, 10);
  return b;
}

// Whether s * 2^e is the nearest value with a 64-bit significand to the exact value
// numerator / denominator, ties to even:
//   (2s - 1) * 2^e * denominator <= 2 * numerator <= (2s + 1) * 2^e * denominator,
// with the power of two moved to whichever side keeps it whole.
bool IsNearest(ExtendedReal r, const BigInt& numerator, const BigInt& denominator) {
  if ((r.significand >> 63) == 0) return false;  // not normalised
  // 2s - 1 = 2(s - 1) + 1 and 2s + 1, built without passing through 64 bits.
  BigInt low = FromU64(r.significand - 1);
  BigInt high = FromU64(r.significand);
  for (BigInt* side : {&low, &high}) {
    MultiplySmall(*side, 2);
    side->limbs[0] += 1;  // an even number plus 1: no carry
    *side = Multiply(*side, denominator);
  }
  BigInt twice = numerator;
  MultiplySmall(twice, 2);
  if (r.exponent >= 0) {
    ShiftLeft(low, r.exponent);
    ShiftLeft(high, r.exponent);
  } else {
    ShiftLeft(twice, -r.exponent);
  }
  const int below = Compare(low, twice);
  const int above = Compare(twice, high);
  if (below > 0 || above > 0) return false;
  if (below == 0 || above == 0) return (r.significand & 1) == 0;
  return true;
}

TEST(PowersOfTen, EachIsTheNearestExtendedRealToTheExactPower) {
  const BigInt one = FromU64(1);
  for (int weight = 0; weight < 3; ++weight) {
    for (int digit = 1; digit <= 7; ++digit) {
      const int n = digit << (3 * weight);
      EXPECT_TRUE(IsNearest(kPowersOfTen[weight][digit - 1], PowerOfTen(n), one)) << "10^" << n;
      EXPECT_TRUE(IsNearest(kInversePowersOfTen[weight][digit - 1], one, PowerOfTen(n))) << "10^-" << n;
    }
  }
}

TEST(MultiplyExtended, RoundsTheExactProductOnceToNearestEven) {
  struct Case {
    ExtendedReal a, b, product;
  };
  const Case cases[] = {
      // a                          b                              product
      {{0x8000000000000001ULL, 0}, {0x8000000000000001ULL, 0}, {0x8000000000000002ULL, 63}},  // below half
      {{0xC000000000000000ULL, 0}, {0x8000000000000001ULL, 0}, {0xC000000000000002ULL, 63}},  // tie, up to even
      {{0xC000000000000000ULL, 0}, {0x8000000000000003ULL, 0}, {0xC000000000000004ULL, 63}},  // tie, stays even
      {{0xFFFFFFFFFFFFFFFFULL, 0}, {0xFFFFFFFFFFFFFFFFULL, 0}, {0xFFFFFFFFFFFFFFFEULL, 64}},  // top bit 127
      {{0xB504F274BD652048ULL, 0}, {0xB504F3F3365872C8ULL, 0}, {0x8000000000000000ULL, 64}},  // carry out
      {{0xA000000000000000ULL, -60}, {0xCCCCCCCCCCCCCCCDULL, -67}, {0x8000000000000000ULL, -63}},  // 10 * 0.1
  };
  for (const Case& c : cases) {
    const ExtendedReal got = MultiplyExtended(c.a, c.b);
    EXPECT_EQ(got.significand, c.product.significand) << std::hex << c.a.significand << " * " << c.b.significand;
    EXPECT_EQ(got.exponent, c.product.exponent) << std::hex << c.a.significand << " * " << c.b.significand;
  }
}

TEST(RoundToDouble, RangeEndsSubnormalsAndTies) {
  struct Case {
    ExtendedReal value;
    uint64_t bits;
  };
  const Case cases[] = {
      // value                               double bits (infinity: beyond the range)
      {{0xFFFFFFFFFFFFF800ULL, 960}, 0x7FEFFFFFFFFFFFFFULL},  // the largest double
      {{0xFFFFFFFFFFFFFBFFULL, 960}, 0x7FEFFFFFFFFFFFFFULL},  // just under its half unit more
      {{0xFFFFFFFFFFFFFC00ULL, 960}, kInfinity},           // the largest plus half a unit
      {{0x8000000000000000ULL, 961}, kInfinity},           // 2^1024
      {{0x8000000000000000ULL, -1085}, 0x0010000000000000ULL},  // the smallest normal
      {{0xFFFFFFFFFFFFFFFFULL, -1086}, 0x0010000000000000ULL},  // a subnormal rounding up to it
      {{0x8000000000000000ULL, -1138}, 0x0000000000000000ULL},  // half the smallest subnormal
      {{0x8000000000000001ULL, -1138}, 0x0000000000000001ULL},  // just over that half
      {{0xFFFFFFFFFFFFFFFFULL, -1138}, 0x0000000000000001ULL},
      {{0xC000000000000000ULL, -1137}, 0x0000000000000002ULL},  // 1.5 subnormal units: to even
      {{0x8000000000000000ULL, -1139}, 0x0000000000000000ULL},  // a quarter unit
      {{0x8000000000000400ULL, -63}, 0x3FF0000000000000ULL},   // 1 + 2^-53: tie, stays even
      {{0x8000000000000C00ULL, -63}, 0x3FF0000000000002ULL},   // 1 + 3 * 2^-53: tie, up to even
      {{0x8000000000000401ULL, -63}, 0x3FF0000000000001ULL},
      {{0, 0}, 0x0000000000000000ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitCast<uint64_t>(RoundToDouble(c.value)), c.bits)
        << std::hex << c.value.significand << " e" << std::dec << c.value.exponent;
  }
}

// Where the rounded steps give a different double from a correctly rounded reading of the same
// decimal, the rounded steps are the answer.
TEST(DecimalMagnitude, KnownResults) {
  struct Case {
    uint64_t digits;
    int power;
    uint64_t bits;
  };
  const Case cases[] = {
      // 19 digits               power  double bits          decimal
      {9007199254740993000ULL, -3, 0x4340000000000000ULL},   // 9007199254740993.0001 (2^53, not 2^53 + 2)
      {4533366794492605500ULL, -30, 0x3D93F01E043376DFULL},  // 4.5333667944926055E-12 (one unit above)
      {1000000000000000000ULL, 290, 0x7FE1CCF385EBC8A0ULL},  // 1E308
      {1000000000000000000ULL, 291, kInfinity},           // 1E309
      {1797693134862315800ULL, 290, 0x7FEFFFFFFFFFFFFFULL},  // 1.7976931348623158E308
      {1797693134862315808ULL, 290, kInfinity},           // 1.797693134862315808E308
      {4900000000000000000ULL, -342, 0x0000000000000001ULL},  // 4.9E-324
      {2470328229206232800ULL, -342, 0x0000000000000001ULL},  // 2.4703282292062328E-324
      {2470328229206232700ULL, -342, 0x0000000000000000ULL},  // 2.4703282292062327E-324
      {9999999999999999999ULL, 314, kInfinity},
      {1000000000000000000ULL, -346, 0x0000000000000000ULL},
      {1234567890123456789ULL, 0, 0x43B12210F47DE981ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitCast<uint64_t>(DecimalMagnitude(c.digits, c.power)), c.bits) << c.digits << "e" << c.power;
  }
}

// An independent reading of a decimal field built from known parts: its 19-digit integer and
// power of ten, found by string handling rather than by the conversion's scan.
struct DecimalParts {
  bool negative = false;
  std::string integer_digits, fraction_digits;
  bool point = false;
  bool exponent = false;
  int exponent_value = 0;
};

struct Reading {
  uint64_t digits = 0;  // 0 when there is no significant digit
  int power = 0;
};

Reading ReadParts(const DecimalParts& parts) {
  const std::string all = parts.integer_digits + parts.fraction_digits;
  const size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return {};
  const std::string significant = all.substr(first);
  const std::string padded = (significant + std::string(19, '0')).substr(0, 19);
  const int place = static_cast<int>(significant.size()) - 1 - static_cast<int>(parts.fraction_digits.size()) +
                    parts.exponent_value;  // place of the first significant digit
  return {std::stoull(padded), std::clamp(place - 18, -346, 314)};
}

// Writes the parts as a field, with blanks, tabs, line feeds and carriage returns between them
// (a carriage return only once the number has begun).
std::string WriteField(const DecimalParts& parts, std::mt19937_64& random) {
  static constexpr char kInner[] = " \t\n\r";
  std::string field;
  while (random() % 3 == 0) field += " \t\n"[random() % 3];
  const size_t number_start = field.size();
  auto gap = [&]() {
    std::string g;
    if (field.size() == number_start) return g;
    while (random() % 4 == 0) g += kInner[random() % 4];
    return g;
  };
  if (parts.negative) {
    field += "-";
  } else if (random() % 4 == 0) {
    field += "+";
  }
  auto digits = [&](const std::string& d) {
    for (char c : d) field += gap() + c;
  };
  digits(parts.integer_digits);
  if (parts.point) field += gap() + ".";
  digits(parts.fraction_digits);
  if (parts.exponent) {
    field += gap() + "EeDd"[random() % 4];
    if (parts.exponent_value < 0 || random() % 3 == 0) field += gap() + (parts.exponent_value < 0 ? "-" : "+");
    field += gap() + std::to_string(std::abs(parts.exponent_value));
  }
  return field;
}

DecimalParts RandomParts(std::mt19937_64& random) {
  DecimalParts parts;
  parts.negative = random() % 2 == 0;
  auto digits = [&](int most) {
    std::string d(random() % (most + 1), '0');
    const size_t zeros = d.empty() ? 0 : random() % (d.size() + 1) / 2;  // some leading zeros
    for (size_t i = zeros; i < d.size(); ++i) d[i] = static_cast<char>('0' + random() % 10);
    return d;
  };
  parts.integer_digits = digits(24);
  parts.point = random() % 2 == 0;
  if (parts.point) parts.fraction_digits = digits(24);
  if (parts.integer_digits.empty() && parts.fraction_digits.empty()) parts.integer_digits = "7";
  parts.exponent = random() % 2 == 0;
  if (parts.exponent) parts.exponent_value = static_cast<int>(random() % 681) - 340;
  return parts;
}

// Random decimal fields of every shape convert to exactly the real value of their 19-digit
// integer and power, which itself lies within one unit of a correctly rounded reading.
TEST(NumberFromText, RandomDecimalFieldsGiveTheValueOfTheirDigitsAndPower) {
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    const DecimalParts parts = RandomParts(random);
    const std::string field = WriteField(parts, random);
    const Reading reading = ReadParts(parts);
    const double magnitude = DecimalMagnitude(reading.digits, reading.power);
    const NumberConversion single = NumberFromText(field, 0, NumberTarget::Single);
    ASSERT_EQ(single.terminator, -1) << "field [" << field << "]";

    std::optional<float> expected;
    if (!std::isinf(magnitude)) {
      const double real = reading.digits == 0 ? 0.0 : (parts.negative ? -magnitude : magnitude);
      if (!std::isinf(static_cast<float>(real))) expected = static_cast<float>(real);
    }
    ASSERT_EQ(!single.failed, expected.has_value()) << "field [" << field << "]";
    if (expected) {
      ASSERT_EQ(BitCast<uint32_t>(single.single), BitCast<uint32_t>(*expected))
          << "field [" << field << "]";
    }

    if (!std::isinf(magnitude) && reading.digits != 0 && magnitude >= DBL_MIN) {
      const std::string truncated = std::to_string(reading.digits) + "e" + std::to_string(reading.power);
      const double nearest = std::strtod(truncated.c_str(), nullptr);
      const double gap = std::nextafter(nearest, INFINITY) - nearest;
      ASSERT_LE(std::fabs(magnitude - nearest), gap) << truncated;
    }

    if (!parts.point && !parts.exponent) {  // the exact whole value
      const NumberConversion whole = NumberFromText(field, 0, NumberTarget::Whole32);
      const std::string all = parts.integer_digits;
      const size_t first = all.find_first_not_of('0');
      const std::string significant = first == std::string::npos ? "0" : all.substr(first);
      const bool fits = significant.size() <= 10 &&
                        std::stoll(significant) <= (parts.negative ? 2147483648LL : 2147483647LL);
      ASSERT_EQ(!whole.failed, fits) << "field [" << field << "]";
      if (fits) {
        ASSERT_EQ(whole.whole, parts.negative ? -std::stoll(significant) : std::stoll(significant))
            << "field [" << field << "]";
      }
    }
  }
}

// Whole numbers below 2^53 take shortcuts past the scaling; they must give exactly what the
// rounded steps give for the same 19-digit integer and power.
TEST(NumberFromText, WholeNumberShortcutsGiveTheResultOfTheRoundedSteps) {
  std::mt19937_64 random(17);
  auto check = [](uint64_t value, int zeros, bool negative, const std::string& field) {
    const std::string digits = std::to_string(value);
    float expected = 0;
    if (value != 0) {
      const std::string padded = (digits + std::string(19, '0')).substr(0, 19);
      const double magnitude =
          DecimalMagnitude(std::stoull(padded), static_cast<int>(digits.size()) - 1 + zeros - 18);
      expected = static_cast<float>(negative ? -magnitude : magnitude);
    }
    const NumberConversion r = NumberFromText(field, 0, NumberTarget::Single);
    ASSERT_FALSE(r.failed) << field;
    ASSERT_EQ(BitCast<uint32_t>(r.single), BitCast<uint32_t>(expected)) << field;
  };
  for (uint64_t value = 0; value <= 300000; ++value) check(value, 0, false, std::to_string(value));
  for (int i = 0; i < 300000; ++i) {
    const int length = 1 + static_cast<int>(random() % 16);
    uint64_t value = random() % TenToThe(length);
    const int zeros = static_cast<int>(random() % 16);
    const bool negative = random() % 2 == 0;
    const std::string sign = negative ? "-" : "";
    check(value, zeros, negative, sign + std::to_string(value) + std::string(zeros, '0'));
    check(value, zeros, negative, sign + std::to_string(value) + "E" + std::to_string(zeros));
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// On x86 long double is the x87 80-bit type with a 64-bit significand. The conversion never uses
// it; these tests show that its own integer arithmetic gives the same bits as that hardware.

long double ToLongDouble(ExtendedReal x) { return std::ldexp(static_cast<long double>(x.significand), x.exponent); }

ExtendedReal FromLongDouble(long double v) {
  int exponent = 0;
  const long double fraction = std::frexp(v, &exponent);  // in [0.5, 1)
  return {static_cast<uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
}

// A random significand with exactly `zeros` trailing zero bits.
uint64_t SignificandWithTrailingZeros(std::mt19937_64& random, int zeros) {
  return ((random() | (uint64_t{1} << 63)) & ~((uint64_t{1} << zeros) - 1)) | (uint64_t{1} << zeros);
}

ExtendedReal RandomExtended(std::mt19937_64& random, int low_exponent, int high_exponent) {
  uint64_t significand = random() | (uint64_t{1} << 63);
  switch (random() % 4) {  // significands near the ends of the range meet the carries
    case 0: significand = (uint64_t{1} << 63) + (random() % 4096); break;
    case 1: significand = ~uint64_t{0} - (random() % 4096); break;
    case 2: significand = SignificandWithTrailingZeros(random, static_cast<int>(random() % 63)); break;
    default: break;
  }
  const int span = high_exponent - low_exponent + 1;
  return {significand, low_exponent + static_cast<int>(random() % span)};
}

TEST(X87CrossCheck, MultiplyMatchesTheHardware) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 1000000; ++i) {
    ExtendedReal a = RandomExtended(random, -100, 100);
    ExtendedReal b = RandomExtended(random, -100, 100);
    if (i % 2 == 0) {
      // Trailing zeros that add up to 62 or 63 leave exactly half a unit below the rounding
      // point: the ties.
      const int zeros = static_cast<int>(random() % 63);
      a.significand = SignificandWithTrailingZeros(random, zeros);
      b.significand = SignificandWithTrailingZeros(random, 62 + static_cast<int>(random() % 2) - zeros);
    }
    volatile long double product = ToLongDouble(a) * ToLongDouble(b);
    const ExtendedReal expected = FromLongDouble(product);
    const ExtendedReal got = MultiplyExtended(a, b);
    ASSERT_EQ(got, expected) << std::hex << a.significand << " * " << b.significand;
  }
}

TEST(X87CrossCheck, RoundingToDoubleMatchesTheHardware) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 1000000; ++i) {
    const ExtendedReal x = RandomExtended(random, -1150, 970);
    volatile long double wide = ToLongDouble(x);
    const double expected = static_cast<double>(wide);
    ASSERT_EQ(BitCast<uint64_t>(RoundToDouble(x)), BitCast<uint64_t>(expected))
        << std::hex << x.significand << " e" << std::dec << x.exponent;
  }
}

// The whole scaling, every power of ten from -346 to 314, against the same steps in long double.
TEST(X87CrossCheck, DecimalMagnitudeMatchesTheHardwareForEveryPower) {
  std::mt19937_64 random(13);
  for (int power = -346; power <= 314; ++power) {
    for (int i = 0; i < 2000; ++i) {
      uint64_t digits = 1000000000000000000ULL + random() % 9000000000000000000ULL;
      if (i == 0) digits = 1000000000000000000ULL;
      if (i == 1) digits = 9999999999999999999ULL;
      volatile long double value = static_cast<long double>(digits);
      const auto& table = power < 0 ? kInversePowersOfTen : kPowersOfTen;
      unsigned rest = static_cast<unsigned>(std::abs(power));
      for (int weight = 0; rest != 0; ++weight, rest >>= 3) {
        if ((rest & 7) != 0) value = value * ToLongDouble(table[weight][(rest & 7) - 1]);
      }
      const double expected = static_cast<double>(value);
      ASSERT_EQ(BitCast<uint64_t>(DecimalMagnitude(digits, power)), BitCast<uint64_t>(expected))
          << digits << "e" << power;
    }
  }
}
#endif

}  // namespace
