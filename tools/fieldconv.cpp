// fieldconv.cpp: developer probe for field conversion: reads "KIND<tab>FIELD" lines and writes
// one "ok VALUE TERM" or "error MESSAGE" line for each.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "console/extended_real.h"
#include "console/failure.h"
#include "console/field_conversion.h"

namespace {

// The terminator as the probe writes it: "end" or its decimal code.
std::string TerminatorText(int terminator) {
  return terminator < 0 ? std::string("end") : std::to_string(terminator);
}

// The bytes as lower-case hex, "-" when there are none.
std::string HexBytes(std::string_view bytes) {
  if (bytes.empty()) return "-";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The answer line for one probe line; empty for a line the probe cannot read.
std::string Answer(std::string_view kind, std::string_view field) {
  if (kind == "text") {
    const TextConversion text = TextFromField(field, 0);
    return "ok " + HexBytes(text.text) + " " + TerminatorText(text.terminator);
  }
  if (kind != "long" && kind != "single") return {};
  const bool whole = kind == "long";
  const NumberConversion number =
      NumberFromText(field, 0, whole ? NumberTarget::Whole32 : NumberTarget::Single);
  if (number.failed) return "error " + std::string(MessageText(number.failure));
  std::string value;
  if (whole) {
    value = std::to_string(number.whole);
  } else {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", BitCast<uint32_t>(number.single));
    value = hex;
  }
  return "ok " + value + " " + TerminatorText(number.terminator);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  int line_number = 0;
  while (std::getline(std::cin, line)) {
    ++line_number;
    const size_t tab = line.find('\t');
    const std::string answer = tab == std::string::npos ? std::string()
                                                        : Answer(std::string_view(line).substr(0, tab),
                                                                 std::string_view(line).substr(tab + 1));
    if (answer.empty()) {
      std::cerr << "fieldconv: line " << line_number << ": expected long, single or text, a tab, a field\n";
      return 2;
    }
    std::cout << answer << '\n';
  }
  return 0;
}
