// output_request.h: the output requests that write items to a device: texts fitted to the
// line, column moves, formatted numbers. A request writes to the screen (text_screen.h), or
// after RouteToPrinter to the printer (printer_channel.h), by the same item rules, each
// device with its own width and line position; it ends with an EndLine text or EndOutput.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/failure.h"

enum class TextEnding { Continue, EndLine };

// Each request opens a ServiceCall with its caller.

// Writes `text` as one item: a line end first where a non-empty text does not fit the room
// left on the line (or is 256 characters or more) and the line is not empty; then its
// characters. With EndLine the device's line end follows and the request ends. "Type
// mismatch" while a number format is attached.
void PrintText(std::string_view text, TextEnding ending, CallerPlace caller = {});
// Ends the request without a line end: the device goes back to the screen, the format is
// dropped.
void EndOutput(CallerPlace caller = {});
// Blank-fills the device's line up to `column` (a negative one counts as 0, one beyond the
// width counts round from the start); a line end first where the line is past it already.
void TabToColumn(int16_t column, CallerPlace caller = {});
// Attaches `format` to the request: its first run of '#' is the number field. "Illegal
// function call" for an empty format, one without a field, or a field of 25 positions or more.
void SetNumberFormat(std::string_view format, CallerPlace caller = {});
// Writes `value` through the attached format as one item, rounded half away from zero, right
// in the field, or "%" and the whole number where the field is too narrow; no fitting to the
// line. With EndLine the line end follows and the request ends. "Illegal function call"
// without a format.
void PrintNumber(float value, TextEnding ending, CallerPlace caller = {});
// Sends the rest of the current request to the printer.
void RouteToPrinter(CallerPlace caller = {});

// Drops the request under way (device back to the screen, format dropped): the fatal
// report's first step, and the start of a run.
void AbandonOutputRequest();
