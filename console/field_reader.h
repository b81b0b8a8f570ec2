// field_reader.h: reads a text file as a sequence of number and text fields.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

void OpenForReading(std::string_view name, int file_number,
                    std::source_location caller = std::source_location::current());
float ReadNumberField(int file_number, std::source_location caller = std::source_location::current());
// The next text field as a fixed text of `length` characters.
std::string ReadTextField(int file_number, int length,
                          std::source_location caller = std::source_location::current());
void CloseFile(int file_number, std::source_location caller = std::source_location::current());
// Closes every file still open (the ending sequence).
void CloseAllFiles();
