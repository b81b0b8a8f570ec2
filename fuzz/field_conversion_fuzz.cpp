// field_conversion_fuzz.cpp: libFuzzer target: any bytes through both number targets and the text
// conversion; nothing may crash, and every position reported must lie inside the field.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/field_conversion.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The terminator is the end (-1) or the capitalised character at terminator_at.
template <typename Result>
void CheckTerminator(std::string_view text, const Result& r) {
  Require(r.end <= r.terminator_at && r.terminator_at <= text.size());
  if (r.terminator == -1) return;
  Require(r.terminator_at < text.size());
  const unsigned char c = static_cast<unsigned char>(text[r.terminator_at]);
  Require(r.terminator == (c >= 'a' && c <= 'z' ? c - 32 : c));
  Require(!IsBlank(c));
}

void CheckNumbers(std::string_view text, size_t start) {
  size_t first = std::min(start, text.size());
  while (first < text.size() && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
  const NumberConversion whole = NumberFromText(text, start, NumberTarget::Whole32);
  const NumberConversion single = NumberFromText(text, start, NumberTarget::Single);
  for (const NumberConversion* r : {&whole, &single}) {
    Require(r->end >= first);
    CheckTerminator(text, *r);
    // 255 characters at most, after a radix prefix of up to two.
    Require(r->terminator_at <= first + 257);
    if (r->failed) Require(r->failure == ErrorCode::Overflow || r->failure == ErrorCode::TypeMismatch);
  }
  // The target changes the value, never where the number ends or whether its suffix fits.
  Require(whole.end == single.end && whole.terminator_at == single.terminator_at &&
          whole.terminator == single.terminator);
  Require((whole.failed && whole.failure == ErrorCode::TypeMismatch) ==
          (single.failed && single.failure == ErrorCode::TypeMismatch));
  if (!single.failed) Require(std::isfinite(single.single));
}

void CheckText(std::string_view text, size_t start) {
  const TextConversion r = TextFromField(text, start);
  CheckTerminator(text, r);
  Require(r.text.data() >= text.data() + std::min(start, text.size()));
  Require(r.text.data() + r.text.size() <= text.data() + r.end);
  size_t first = std::min(start, text.size());
  while (first < text.size() && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
  if (first < text.size() && text[first] != '"' && !r.text.empty()) {
    Require(r.text.back() != ' ');  // trailing blanks of a plain text are removed
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the start position (past the end as well); the rest is the field.
  const size_t start = size == 0 ? 0 : data[0];
  const std::string_view text =
      size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckNumbers(text, start % (text.size() + 2));
  CheckNumbers(text, 0);
  CheckText(text, start % (text.size() + 2));
  CheckText(text, 0);
  return 0;
}
