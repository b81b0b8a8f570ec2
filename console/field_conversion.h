// field_conversion.h: the one grammar that turns the characters of a field into a number or a text,
// shared by line entry and the file field reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/failure.h"

// Characters are code page 437 bytes, taken as unsigned char throughout.

// Characters of one number that a conversion looks at, counted from the first after the
// leading blanks, tabs and line feeds: the radix prefix ("&H", "&O" or "&") and then 255.
// Nothing beyond them can change a conversion's value or failure.
inline constexpr size_t kNumberLookLimit = 255;
inline constexpr size_t kMostNumberCharacters = 2 + kNumberLookLimit;

enum class NumberTarget { Whole32, Single };

struct NumberConversion {
  bool failed = false;                      // true: no value; `failure` says why
  ErrorCode failure = ErrorCode::Overflow;  // Overflow or TypeMismatch when failed
  int32_t whole = 0;                        // the value for Whole32 (left 0 for Single)
  float single = 0;                         // the value for Single (left 0 for Whole32)
  size_t end = 0;            // position just past the number and its suffix (also set on failure)
  size_t terminator_at = 0;  // position of the terminator; for the end, where the look stopped:
                             // text.size(), or 255 characters into a longer number
  int terminator = -1;       // the terminator's code with a-z capitalised; -1 for the end
};

// Converts the number that starts at `start` (after blanks, tabs and line feeds) into the target
// kind; a failure is returned, never raised. Allocates nothing.
NumberConversion NumberFromText(std::string_view text, size_t start, NumberTarget target);

struct TextConversion {
  std::string_view text;     // view into the input: quotes stripped / trailing blanks removed
  size_t end = 0;            // position just past the field (past the closing quote; for an
                             // unquoted text, the comma's position or text.size())
  size_t terminator_at = 0;  // position of the terminator; text.size() for the end
  int terminator = -1;       // as above (for unquoted text: ',' or -1)
};

// Takes the text field that starts at `start`: a quoted text, or the text up to the next comma
// with its trailing blanks removed. Never fails.
TextConversion TextFromField(std::string_view text, size_t start);

// The magnitude of digits * 10^power (power already held to -346..314) worked out in extended
// precision and rounded to the nearest double; infinity when it rounds beyond the double range,
// which the conversion reports as Overflow. The real-number core of NumberFromText, open to tests
// that check it bit for bit.
double DecimalMagnitude(uint64_t digits, int power);
