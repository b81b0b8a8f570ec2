// partner_list.cpp: the partner list of one kind on the screen with the printout question,
// and the same list on the printer.
#include "app/partner_list.h"

#include <array>
#include <string>
#include <string_view>

#include "app/session.h"
#include "app/tables.h"
#include "console/line_entry.h"
#include "console/output_request.h"
#include "console/text_screen.h"

namespace {

constexpr int kLastListedPartner = 248;  // 249 to 251 are never listed, even where marked
constexpr int kFirstColumn = 1;
constexpr int kColumnPitch = 16;
constexpr int kFullLine = 81;  // ListColumn after the fifth entry of a line

constexpr std::string_view kNumberFormat = "###";
constexpr std::string_view kHeadingStart = "Your ";
constexpr std::string_view kHeadingEnd = " can be bred with the following CRITTER:";
constexpr std::string_view kNameSeparator = " ";
constexpr std::string_view kPrintoutQuestion = "Would you like a printout (y/n)";
constexpr std::string_view kYes = "y";
constexpr std::string_view kFirstNotice = "I'll have your printer eject the paper when you quit.";
constexpr std::string_view kSecondNotice = "This may make it eject a blank page.";

// The list counters, shared by the screen list and the printout and by nothing else.
int ListColumn = 1;
int PartnerNumber = 1;

// The heading as three texts of one request, ended by a line end.
void WriteHeading() {
  PrintText(kHeadingStart, TextEnding::Continue);
  PrintText(SpeciesName(SpeciesNumber), TextEnding::Continue);
  PrintText(kHeadingEnd, TextEnding::EndLine);
}

// The partner number through "###", as a request of its own.
void WritePartnerNumber() {
  SetNumberFormat(kNumberFormat);
  PrintNumber(static_cast<float>(PartnerNumber), TextEnding::Continue);
  EndOutput();
}

// The blank and the partner's 10-character name, trailing blanks included.
void WritePartnerName() {
  PrintText(kNameSeparator, TextEnding::Continue);
  PrintText(SpeciesName(PartnerNumber), TextEnding::Continue);
}

// The answer with A to Z lower-cased and every other character as it was.
std::string LowerCaseLetters(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

// Asks the printout question; true for an answer that lower-cases to exactly "y".
bool WantsPrintout() {
  std::string answer;
  const std::array<EntryTarget, 1> target{EntryTarget{EntryTarget::Kind::Text, nullptr, &answer}};
  PromptAndRead(kPrintoutQuestion, true, target);
  return LowerCaseLetters(answer) == kYes;
}

}  // namespace

void ShowPartnerList() {
  WriteHeading();
  ListColumn = kFirstColumn;
  for (PartnerNumber = 1; PartnerNumber <= kLastListedPartner; ++PartnerNumber) {
    if (!PairMarked(SpeciesNumber, PartnerNumber)) continue;
    // A full line is ended only when another entry is due.
    if (ListColumn == kFullLine) {
      PrintText("", TextEnding::EndLine);
      ListColumn = kFirstColumn;
    }
    MoveCursor(CursorRow(), static_cast<int16_t>(ListColumn));
    WritePartnerNumber();
    WritePartnerName();
    ListColumn += kColumnPitch;
  }
  PrintText("", TextEnding::EndLine);
  if (WantsPrintout()) PrintPartnerList();
}

void PrintPartnerList() {
  if (!PrintoutMade) {
    PrintText(kFirstNotice, TextEnding::EndLine);
    PrintText(kSecondNotice, TextEnding::EndLine);
  }
  // Set before the first byte: a printout that has begun counts as made.
  PrintoutMade = true;
  RouteToPrinter();
  WriteHeading();
  ListColumn = kFirstColumn;
  for (PartnerNumber = 1; PartnerNumber <= kLastListedPartner; ++PartnerNumber) {
    if (!PairMarked(SpeciesNumber, PartnerNumber)) continue;
    // ListColumn only counts entries here: the paper has them side by side, 14 characters each.
    if (ListColumn == kFullLine) {
      RouteToPrinter();
      PrintText("", TextEnding::EndLine);
      ListColumn = kFirstColumn;
    }
    RouteToPrinter();
    WritePartnerNumber();
    RouteToPrinter();
    WritePartnerName();
    EndOutput();
    ListColumn += kColumnPitch;
  }
  RouteToPrinter();
  PrintText("", TextEnding::EndLine);
}
