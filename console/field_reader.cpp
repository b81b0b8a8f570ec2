// field_reader.cpp: open files read as a sequence of fields: the buffered byte source with its
// pushback and end of data, the cutting of number and text fields (held only as far as their
// conversion can look), and the failure classes of the platform's opens and reads turned
// into the tool's messages.
#include "console/field_reader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>

#include "console/console_state.h"
#include "console/failure.h"
#include "console/field_conversion.h"
#include "console/waits.h"
#include "platform/platform.h"

namespace {

// Larger than the 512 bytes a block used to be: fewer system calls, the same fields.
constexpr size_t kBlockSize = 64 * 1024;

// Bytes 0 in a row beyond which the data is no text: far more than any text file holds, and
// little time to read. Without it a device of endless zeros would be read for ever.
constexpr size_t kMostDroppedInARow = size_t{1} << 20;

constexpr uint8_t kDroppedByte = 0;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kEndMark = 26;
constexpr uint8_t kBlank = 32;
constexpr uint8_t kQuote = 34;
constexpr uint8_t kComma = 44;

// This file's part of the console's state: the open files, indexed by file number.
std::array<FileSlot, kHighestFileNumber + 1>& open_files = console.files;

// How the platform's failure classes of an open or a read are reported.
struct Refusal {
  platform::FileStatus status;
  ErrorCode code;
};

// class                                   message
constexpr Refusal kRefusals[] = {
    {platform::FileStatus::NotFound, ErrorCode::FileNotFound},
    {platform::FileStatus::PathNotFound, ErrorCode::PathNotFound},
    {platform::FileStatus::TooManyFiles, ErrorCode::TooManyFiles},
    {platform::FileStatus::AccessDenied, ErrorCode::PathFileAccessError},
    {platform::FileStatus::Locked, ErrorCode::PermissionDenied},
    {platform::FileStatus::DriveFailed, ErrorCode::DeviceIoError},
    {platform::FileStatus::NoSuchUnit, ErrorCode::DeviceUnavailable},
    {platform::FileStatus::NotReady, ErrorCode::DiskNotReady},
    {platform::FileStatus::MediaError, ErrorCode::DiskMediaError},
    {platform::FileStatus::NoMemory, ErrorCode::OutOfMemory},
};
// Any other refusal of an open is "File not found"; of a read, a failure of the drive.
constexpr ErrorCode kOtherOpenRefusal = ErrorCode::FileNotFound;
constexpr ErrorCode kOtherReadRefusal = ErrorCode::DeviceIoError;

// The message for the failure class `status`, or `otherwise` when the table does not name it.
ErrorCode RefusalCode(platform::FileStatus status, ErrorCode otherwise) {
  for (const Refusal& refusal : kRefusals) {
    if (refusal.status == status) return refusal.code;
  }
  return otherwise;
}

// Bytes that may run on inside an unquoted field without a look of their own.
struct RunBytes {
  std::array<bool, 256> number{};  // in a number field
  std::array<bool, 256> text{};    // in an unquoted text field
  std::array<bool, 256> quoted{};  // inside double quotes
};

// The three tables of bytes that run on, worked out once at compile time.
constexpr RunBytes MakeRunBytes() {
  RunBytes run;
  for (int b = 0; b < 256; ++b) {
    bool special = b == kDroppedByte || b == kEndMark;
    run.quoted[b] = !special && b != kQuote;
    run.text[b] = !special && b != kLineFeed && b != kCarriageReturn && b != kComma;
    run.number[b] = run.text[b] && b != kBlank;
  }
  return run;
}
constexpr RunBytes kRunBytes = MakeRunBytes();

// Frees the number and gives back the handle; closing answers nothing we could act on.
void Release(FileSlot& file) {
  if (file.handle == platform::kNoFile) return;  // free already
  platform::CloseDataFile(file.handle);
  file = FileSlot{};
}

// The open file behind a number, or "Bad file name or number".
FileSlot& OpenFileFor(int file_number) {
  if (file_number < kLowestFileNumber || file_number > kHighestFileNumber ||
      open_files[file_number].handle == platform::kNoFile) {
    RaiseError(ErrorCode::BadFileNameOrNumber);
  }
  return open_files[file_number];
}

// Reads the next block; a read that brings nothing is the end of the data. A refused read
// closes the file before the run ends.
void Refill(FileSlot& file) {
  size_t got = 0;
  const platform::FileStatus status = platform::ReadDataFile(file.handle, file.buffer.get(), kBlockSize, got);
  if (status != platform::FileStatus::Ok) {
    Release(file);
    RaiseError(RefusalCode(status, kOtherReadRefusal));
  }
  file.fill = got;
  file.next = 0;
  if (got == 0) file.at_end = true;
}

// Ends the run on data that gives nothing but bytes 0, as on a disk that holds no text.
[[noreturn]] void RefuseEndlessZeros(FileSlot& file) {
  Release(file);
  RaiseError(ErrorCode::DiskMediaError);
}

// The next byte of the data, or kEndOfData. Bytes 0 are dropped; a byte 26 ends the data for
// good and nothing after it is read. Only this function drops bytes 0 (the faster paths stop
// at them), so a run of them is always passed over within one call.
inline int NextByte(FileSlot& file) {
  if (file.pushback != kEndOfData) {
    int byte = file.pushback;
    file.pushback = kEndOfData;
    return byte;
  }
  size_t dropped = 0;
  for (;;) {
    while (file.next < file.fill) {
      uint8_t byte = file.buffer[file.next++];
      if (byte == kDroppedByte) {
        if (++dropped > kMostDroppedInARow) RefuseEndlessZeros(file);
        continue;
      }
      if (byte == kEndMark) {
        file.at_end = true;
        file.next = file.fill = 0;
        return kEndOfData;
      }
      return byte;
    }
    if (file.at_end) return kEndOfData;
    Refill(file);
  }
}

// The part of a field that its conversion can look at is held while the field is cut
// (HeldField): blanks, tabs and line feeds before the first other byte are passed over, as
// both conversions pass over them, and after it only the first `keep` bytes are kept. So a
// field of any length costs no more memory than that.

// Whether the conversions pass over the byte before a field's first character.
inline bool IsLeadingBlank(uint8_t byte) { return byte == kBlank || byte == kTab || byte == kLineFeed; }

// Adds `count` bytes of the field to what is held of it.
inline void Hold(HeldField& field, const uint8_t* bytes, size_t count) {
  if (!field.begun) {
    while (count > 0 && IsLeadingBlank(*bytes)) {
      ++bytes;
      --count;
    }
    if (count == 0) return;
    field.begun = true;
  }
  const size_t room = field.keep - std::min(field.keep, field.bytes.size());
  field.bytes.append(reinterpret_cast<const char*>(bytes), std::min(count, room));
}

inline void Hold(HeldField& field, int byte) {
  const auto one = static_cast<uint8_t>(byte);
  Hold(field, &one, 1);
}

// Takes bytes from the buffer onto `field` for as long as `run` lets them run on.
inline void TakeRun(FileSlot& file, const std::array<bool, 256>& run, HeldField& field) {
  size_t start = file.next;
  size_t end = start;
  while (end < file.fill && run[file.buffer[end]]) ++end;
  Hold(field, file.buffer.get() + start, end - start);
  file.next = end;
}

// Skips the blanks before a field and gives its first byte; fails when the data ends first.
int FirstByteOfField(FileSlot& file) {
  int byte;
  do {
    byte = NextByte(file);
  } while (byte == kBlank);
  if (byte == kEndOfData) RaiseError(ErrorCode::InputPastEndOfFile);
  return byte;
}

// After a carriage return that ended a field: a line feed goes with it, anything else stays.
void TakeLineFeedAfterReturn(FileSlot& file) {
  int byte = NextByte(file);
  if (byte != kLineFeed && byte != kEndOfData) file.pushback = byte;
}

// After a field ended by a blank or a closing quote: blanks, then one comma or line end.
void FinishAfterField(FileSlot& file) {
  int byte;
  do {
    byte = NextByte(file);
  } while (byte == kBlank);
  if (byte == kCarriageReturn) {
    TakeLineFeedAfterReturn(file);
  } else if (byte != kComma && byte != kEndOfData) {
    file.pushback = byte;
  }
}

// A field that starts with a double quote: up to the next one, whatever lies between. The
// opening quote stays in the field for the text conversion; the closing one does not.
void CutQuotedField(FileSlot& file, HeldField& field) {
  Hold(field, kQuote);
  for (;;) {
    TakeRun(file, kRunBytes.quoted, field);
    int byte = NextByte(file);
    if (byte == kEndOfData) return;
    if (byte == kQuote) {
      FinishAfterField(file);
      return;
    }
    Hold(field, byte);
  }
}

// An unquoted field from its first byte: up to its separator, a line end or the end of the
// data. A line feed does not end it (a number keeps it, a text drops it), and a carriage
// return right after line feeds is dropped.
void CutPlainField(FileSlot& file, int byte, bool number, HeldField& field) {
  const std::array<bool, 256>& run = number ? kRunBytes.number : kRunBytes.text;
  bool after_line_feed = false;
  for (;; byte = NextByte(file)) {
    if (byte == kEndOfData || byte == kComma) return;
    if (byte == kBlank && number) {
      FinishAfterField(file);
      return;
    }
    if (byte == kCarriageReturn) {
      if (!after_line_feed) {
        TakeLineFeedAfterReturn(file);
        return;
      }
      after_line_feed = false;
    } else if (byte == kLineFeed) {
      if (number) Hold(field, kLineFeed);
      after_line_feed = true;
    } else {
      Hold(field, byte);
      after_line_feed = false;
      TakeRun(file, run, field);
    }
  }
}

// The common field, ready in the buffer: no pushback, no byte to drop, not quoted, and ended
// by a comma or by CR LF inside the buffer. Gives it as a view into the buffer and moves past
// it, or gives nothing and leaves the file as it was, for the full cutting.
std::optional<std::string_view> CutFieldInBuffer(FileSlot& file, bool number) {
  if (file.pushback != kEndOfData) return std::nullopt;
  const uint8_t* const buffer = file.buffer.get();
  size_t at = file.next;
  while (at < file.fill && buffer[at] == kBlank) ++at;
  const size_t start = at;
  if (at < file.fill && buffer[at] == kQuote && !number) return std::nullopt;
  const std::array<bool, 256>& run = number ? kRunBytes.number : kRunBytes.text;
  while (at < file.fill && run[buffer[at]]) ++at;
  size_t after;
  if (at < file.fill && buffer[at] == kComma) {
    after = at + 1;
  } else if (at + 1 < file.fill && buffer[at] == kCarriageReturn && buffer[at + 1] == kLineFeed) {
    after = at + 2;
  } else {
    return std::nullopt;
  }
  file.next = after;
  return std::string_view(reinterpret_cast<const char*>(buffer + start), at - start);
}

// The bytes of the next field that its conversion can look at: a view into the buffer, or
// into a scratch text reused from field to field that holds at most `keep` bytes after the
// leading blanks. Valid until the next read.
std::string_view CutField(FileSlot& file, bool number, size_t keep) {
  if (auto ready = CutFieldInBuffer(file, number)) return *ready;
  HeldField& field = console.held_field;
  field.bytes.clear();
  field.keep = keep;
  field.begun = false;
  int first = FirstByteOfField(file);
  if (first == kQuote && !number) {
    CutQuotedField(file, field);
  } else {
    CutPlainField(file, first, number, field);
  }
  return field.bytes;
}

// The common number field, ready in the buffer: one to seven digits (exact in single
// precision, as the full conversion gives them) after any blanks, ended by a comma or by CR LF,
// with no pushback. Gives its value and moves past it, or gives nothing and leaves the file as
// it was. Digits are taken as they are scanned, so the field is looked at once.
std::optional<float> PlainNumberInBuffer(FileSlot& file) {
  constexpr size_t kMostDigits = 7;
  if (file.pushback != kEndOfData) return std::nullopt;
  const uint8_t* const buffer = file.buffer.get();
  size_t at = file.next;
  while (at < file.fill && buffer[at] == kBlank) ++at;
  const size_t start = at;
  uint32_t value = 0;  // wraps harmlessly on a long run of digits, which goes the full way
  for (unsigned digit; at < file.fill && (digit = buffer[at] - unsigned{'0'}) <= 9; ++at) {
    value = value * 10 + digit;
  }
  if (at == start || at - start > kMostDigits) return std::nullopt;
  if (at < file.fill && buffer[at] == kComma) {
    file.next = at + 1;
  } else if (at + 1 < file.fill && buffer[at] == kCarriageReturn && buffer[at + 1] == kLineFeed) {
    file.next = at + 2;
  } else {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

}  // namespace

void OpenForReading(std::string_view name, int file_number, CallerPlace caller) {
  ServiceCall call(caller);
  if (file_number < kLowestFileNumber || file_number > kHighestFileNumber || name.empty() ||
      name.find('\0') != std::string_view::npos) {
    RaiseError(ErrorCode::BadFileNameOrNumber);
  }
  FileSlot& file = open_files[file_number];
  if (file.handle != platform::kNoFile) RaiseError(ErrorCode::FileAlreadyOpen);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlockSize]);
  if (!buffer) RaiseError(ErrorCode::OutOfMemory);
  platform::FileHandle handle = platform::kNoFile;
  size_t got = 0;
  const platform::FileStatus status = WaitForDataFile(name, handle, buffer.get(), kBlockSize, got);
  if (status != platform::FileStatus::Ok) RaiseError(RefusalCode(status, kOtherOpenRefusal));
  file.handle = handle;
  file.buffer = std::move(buffer);
  file.fill = got;  // what came with the wait for a pipe's writer
}

float ReadNumberField(int file_number, CallerPlace caller) {
  ServiceCall call(caller);
  FileSlot& file = OpenFileFor(file_number);
  if (auto plain = PlainNumberInBuffer(file)) return *plain;
  std::string_view field = CutField(file, true, kMostNumberCharacters);
  NumberConversion number = NumberFromText(field, 0, NumberTarget::Single);
  if (number.failed) RaiseError(number.failure);
  return number.single;
}

std::string ReadTextField(int file_number, int length, CallerPlace caller) {
  ServiceCall call(caller);
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  // Of a text, only its first `size` characters can matter, after an opening quote.
  std::string_view field = CutField(OpenFileFor(file_number), false, size + 1);
  std::string text(TextFromField(field, 0).text.substr(0, size));
  text.resize(size, ' ');
  return text;
}

void CloseFile(int file_number, CallerPlace caller) {
  ServiceCall call(caller);
  if (file_number < kLowestFileNumber || file_number > kHighestFileNumber) {
    RaiseError(ErrorCode::BadFileNameOrNumber);
  }
  Release(open_files[file_number]);
}

void CloseAllFiles() {
  for (FileSlot& file : open_files) Release(file);
}
