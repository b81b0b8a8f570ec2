// field_reader.cpp: placeholder until the field reader lands.
#include "console/field_reader.h"

#include "console/run_end.h"

void OpenForReading(std::string_view, int, std::source_location caller) {
  ServiceCall call(caller);
  RaiseError(ErrorCode::FileNotFound);
}
float ReadNumberField(int, std::source_location caller) {
  ServiceCall call(caller);
  RaiseError(ErrorCode::BadFileNameOrNumber);
}
std::string ReadTextField(int, int, std::source_location caller) {
  ServiceCall call(caller);
  RaiseError(ErrorCode::BadFileNameOrNumber);
}
void CloseFile(int, std::source_location) {}
void CloseAllFiles() {}
