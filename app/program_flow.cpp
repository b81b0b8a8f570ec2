// program_flow.cpp: the top of the tool: start-up in its order, the pause after loading, the
// title, and the question loop with its four answers.
#include "app/program_flow.h"

#include <array>
#include <cstdint>
#include <string>

#include "app/partner_list.h"
#include "app/session.h"
#include "app/tables.h"
#include "console/console_facts.h"
#include "console/failure.h"
#include "console/keyboard.h"
#include "console/line_entry.h"
#include "console/output_request.h"
#include "console/text_screen.h"

namespace {

constexpr int32_t kQuitNumber = 252;
constexpr int16_t kTitleColumn = 22;
constexpr int16_t kTitleColour = 14;
constexpr int16_t kTextColour = 7;
// 18 ticks of the PC timer at 18.2 ticks a second.
constexpr int kPauseMs = 18 * 10000 / 182;

constexpr std::string_view kLoadingText = "Loading program, please wait...";
constexpr std::string_view kFrameLine = "------------------------------------";
constexpr std::string_view kTitleText = "CRITTER BREEDING COMPATABILITY INDEX";
constexpr std::string_view kQuestionText = "Please enter the number of the CRITTER that you would like";
constexpr std::string_view kQuestionPrompt = "to breed, and press Enter. 252 to quit. ";
constexpr std::string_view kInvalidText = "Invalid number. Please try again.";
constexpr std::string_view kFormFeedLine = "\f";

// Waits just under a second, or until a key goes down; keys typed before it (while the file
// loaded) do not count, and every key, those before included, stays in the type-ahead.
// Without any terminal nobody sees the message and no key can end the wait, so a scripted
// run goes straight on.
void PauseAfterLoading() {
  if (HasDisplay()) AwaitKeyDown(kPauseMs);
}

void ShowTitle() {
  ClearScreen();
  SetForeground(kTitleColour);
  for (std::string_view line : {kFrameLine, kTitleText, kFrameLine}) {
    TabToColumn(kTitleColumn);
    PrintText("", TextEnding::Continue);
    PrintText(line, TextEnding::EndLine);
  }
  SetForeground(kTextColour);
}

// Answers one number; returns to ask again.
void Answer(int32_t number) {
  if (number == kQuitNumber && PrintoutMade) {
    RouteToPrinter();
    PrintText(kFormFeedLine, TextEnding::EndLine);
  }
  if (number == kQuitNumber) EndProgram();
  if (number > kQuitNumber || number < 1) {
    PrintText(kInvalidText, TextEnding::EndLine);
    return;
  }
  if (InNoBreedList(number)) {
    PrintText("Your ", TextEnding::Continue);
    PrintText(SpeciesName(number), TextEnding::Continue);
    PrintText(" can't be bred.", TextEnding::EndLine);
    return;
  }
  ShowPartnerList();
}

}  // namespace

void RunBreedingIndex() {
  SetUpTables();
  ClearScreen();
  PrintText(kLoadingText, TextEnding::EndLine);
  LoadBreedingData();  // the loading message is shown while the data file opens
  PauseAfterLoading();
  ShowTitle();
  const std::array<EntryTarget, 1> number_target{
      EntryTarget{EntryTarget::Kind::Whole32, &SpeciesNumber, nullptr}};
  for (;;) {
    PrintText("", TextEnding::EndLine);
    PrintText(kQuestionText, TextEnding::EndLine);
    PromptAndRead(kQuestionPrompt, false, number_target);
    PrintText("", TextEnding::EndLine);
    Answer(SpeciesNumber);
  }
}
