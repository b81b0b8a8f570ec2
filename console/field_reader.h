// field_reader.h: reads a text file as a sequence of number and text fields.
#pragma once

#include <string>
#include <string_view>

#include "console/failure.h"

// Opens the named file for reading as `file_number` (1..255); a failure ends the run with the
// message of its class ("File not found", "Path not found", "Too many files", ...). A pipe
// that no writer comes to within the platform's few seconds gives "Disk not ready".
void OpenForReading(std::string_view name, int file_number, CallerPlace caller = {});

// For both reads, more than 1 MiB of bytes 0 in a row is no text: "Disk-media error".
// The next field of the file as a number field, converted to a single-precision real.
float ReadNumberField(int file_number, CallerPlace caller = {});
// The next text field as a fixed text of `length` characters.
std::string ReadTextField(int file_number, int length, CallerPlace caller = {});

// Closes the file and frees its number; a free number is left as it is.
void CloseFile(int file_number, CallerPlace caller = {});
// Closes every file still open (the ending sequence).
void CloseAllFiles();
