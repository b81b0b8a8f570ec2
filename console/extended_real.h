// extended_real.h: the extended-precision real of number conversion (a 64-bit significand,
// rounding to nearest even), done in integer arithmetic so that every machine gets the same bits.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// std::bit_cast: `from`'s bits as a `To`. The browser build's standard library has none; the
// compilers' built-in it stands on is the same operation.
template <class To, class From>
constexpr To BitCast(const From& from) {
#ifdef __cpp_lib_bit_cast
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

// value = significand * 2^exponent; the significand of a nonzero value has its top bit set.
struct ExtendedReal {
  uint64_t significand = 0;
  int32_t exponent = 0;
  friend constexpr bool operator==(const ExtendedReal&, const ExtendedReal&) = default;
};

// The nonzero integer n as an extended real; exact, since 64 bits hold it.
constexpr ExtendedReal ExtendedFromInteger(uint64_t n) {
  const int shift = std::countl_zero(n);
  return {n << shift, -shift};
}

// Rounds the bits of `wide` below bit `shift` away, to nearest with ties to even; the result can
// reach 2^(128 - shift) when every kept bit was 1.
constexpr unsigned __int128 RoundOffLowBits(unsigned __int128 wide, int shift) {
  const unsigned __int128 one = 1;
  const unsigned __int128 rest = wide & ((one << shift) - 1);
  const unsigned __int128 half = one << (shift - 1);
  unsigned __int128 kept = wide >> shift;
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return kept;
}

// The product of two normalised extended reals, rounded once to a 64-bit significand.
constexpr ExtendedReal MultiplyExtended(ExtendedReal a, ExtendedReal b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
  // Both factors lie in [2^63, 2^64), so the product has its top bit at 127 or 126.
  const int shift = (product >> 127) != 0 ? 64 : 63;
  unsigned __int128 kept = RoundOffLowBits(product, shift);
  int32_t exponent = a.exponent + b.exponent + shift;
  if ((kept >> 64) != 0) {  // rounded up to the next power of two
    kept >>= 1;
    ++exponent;
  }
  return {static_cast<uint64_t>(kept), exponent};
}

// The magnitude x rounded to the nearest double, ties to even, becoming subnormal or 0 when
// too small, and infinity when it rounds beyond the largest double.
constexpr double RoundToDouble(ExtendedReal x) {
  if (x.significand == 0) return 0.0;
  constexpr int kFractionBits = 52;
  constexpr int kExponentBias = 1023;
  const int top = x.exponent + 63;  // x lies in [2^top, 2^(top+1))
  if (top >= 1 - kExponentBias) {
    uint64_t mantissa = static_cast<uint64_t>(RoundOffLowBits(x.significand, 63 - kFractionBits));
    int biased = top + kExponentBias;
    if ((mantissa >> (kFractionBits + 1)) != 0) {
      mantissa >>= 1;
      ++biased;
    }
    if (biased >= 2 * kExponentBias + 1) return std::numeric_limits<double>::infinity();
    const uint64_t bits = (static_cast<uint64_t>(biased) << kFractionBits) |
                          (mantissa & ((uint64_t{1} << kFractionBits) - 1));
    return BitCast<double>(bits);
  }
  // Subnormal: count in units of 2^-1074; a carry into bit 52 is the smallest normal's encoding.
  const int shift = -(x.exponent + kExponentBias + kFractionBits - 1);
  if (shift > 64) return 0.0;  // below half the smallest subnormal
  const uint64_t bits = static_cast<uint64_t>(RoundOffLowBits(x.significand, shift));
  return BitCast<double>(bits);
}
