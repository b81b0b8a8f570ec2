// console_state.h: all the state of the console services, in one place: one struct with a
// part for each service, and the one instance of it, which StartConsole (run_end.h) makes
// anew at the start of a run, in tests too. Besides it there are only the allocator's watch
// (memory_reserve.cpp), which is the process's, set up before any other static object, and
// the services under way (failure.cpp, the bottom), which their scopes count in and out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/failure.h"
#include "platform/platform.h"

// The text screen (text_screen.h), for line entry, the endings and tests.
struct TextScreen {
  int width = 80;
  int height = 25;
  int row = 1;            // 1..height
  int column = 1;         // 1..width+1; width+1 is the wrap-pending state
  uint8_t foreground = 7; // 0..31
  uint8_t background = 0; // 0..15
  bool key_label_line = false;
  uint64_t scroll_count = 0;  // times the scroll region has scrolled, for line entry
  platform::ScreenImage image;  // the cells as the renderer sees them
  int stdout_position = 0;  // bytes since the last of the codes 10 to 13 on standard output
};

// The device the current output request writes to.
enum class OutputDevice { Screen, Printer };

// The output request under way (output_request.h).
struct OutputRequest {
  OutputDevice device = OutputDevice::Screen;
  bool has_format = false;
  std::string format;
  size_t field_start = 0;      // where the digit positions begin in the format
  size_t field_positions = 0;  // how many there are
};

// The printer channel for the whole run (printer_channel.h).
struct PrinterChannel {
  bool open = false;         // opened at the first byte, kept open to the end of the run
  int column = 0;            // p: character positions used on the printed line, 0..79
  bool last_was_cr = false;  // the last byte sent was 13 (and its 10 went out with it)
};

// The type-ahead (keyboard.h).
struct TypeAhead {
  std::deque<platform::Key> keys;  // in the order typed, the oldest first
  bool pause_pending = false;      // the pause key came and line entry has not seen it
  bool no_keyboard = false;        // the platform's last wait found no keyboard: no key can come
  std::vector<platform::Key> arrived;  // what the last wait brought, reused from wait to wait
};

// Bytes of redirected standard input read ahead (key_source.h); they belong to the next entries.
struct InputReadAhead {
  std::array<uint8_t, 4096> bytes{};
  size_t next = 0;
  size_t filled = 0;
  bool line_feed_read = false;        // some byte read so far was a line feed
  bool carriage_return_read = false;  //   ... or a carriage return, which ends an entry
};

inline constexpr int kLowestFileNumber = 1;
inline constexpr int kHighestFileNumber = 255;
inline constexpr int kEndOfData = -1;  // what a file's byte source gives once its data has ended

// One open file number (field_reader.h).
struct FileSlot {
  platform::FileHandle handle = platform::kNoFile;  // kNoFile while the number is free
  std::unique_ptr<uint8_t[]> buffer;  // the block last read
  size_t fill = 0;                    // bytes in the buffer
  size_t next = 0;                    // the next byte of the buffer to take
  int pushback = kEndOfData;          // a byte looked at and left for the next field, if any
  bool at_end = false;                // the data has ended (no more bytes, or a byte 26)
};

// A field that does not lie whole in the buffer, as it is cut: the leading blanks passed
// over; after it only the first `keep` bytes are held and the rest are passed over too, since
// they cannot change the value. Reused from field to field.
struct HeldField {
  std::string bytes;
  size_t keep = 0;
  bool begun = false;  // a byte other than a leading blank has come
};

// All of it.
struct ConsoleServices {
  platform::ConsoleFacts facts;  // the run's console facts (console_facts.h)
  TextScreen screen;
  OutputRequest request;
  PrinterChannel printer;
  TypeAhead type_ahead;
  InputReadAhead read_ahead;
  std::array<FileSlot, kHighestFileNumber + 1> files;  // indexed by file number
  HeldField held_field;
};
// The console services of the run.
extern ConsoleServices console;
