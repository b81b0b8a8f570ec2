// key_decoder_fuzz.cpp: libFuzzer target: any bytes a terminal (or a paste, or whatever writes
// to it) can send, through the key decoder and the keyboard protocol's decoder, for four
// terminal descriptions, with the tool's questions open or not. The keys must not depend on
// how the bytes are split into reads, the bytes held back stay bounded, the decoder is fresh
// after the Esc wait (and an answer's silence), and every key that types a character lands
// on the screen as one printable glyph.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/run_end.h"
#include "console/text_screen.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/posix/terminfo.h"

namespace {

using platform::Input;
using platform::InputKind;
using platform::Key;

// The decoder's longest sequence: no more than this waits for the rest of its key.
constexpr size_t kHeldBackLimit = 64;

void Require(bool holds) {
  if (!holds) std::abort();
}

// Decoders set up for the descriptions the tool meets most, the fallback last; a
// description missing on this machine falls back too.
const platform::KeyDecoder& DecoderFor(uint8_t choice) {
  static const std::vector<platform::KeyDecoder> decoders = [] {
    std::vector<platform::KeyDecoder> made;
    for (const char* name : {"xterm-256color", "screen", "linux", ""}) {
      platform::TerminalCaps caps;
      if (*name == '\0' || !platform::LoadTerminalCaps(name, caps)) caps = platform::FallbackTerminalCaps();
      made.emplace_back();
      platform::InitKeyDecoder(made.back(), caps);
    }
    return made;
  }();
  return decoders[choice % decoders.size()];
}

// The lengths of the reads the stream is cut into, from a small generator seeded by
// `seed`: 0 to 80 bytes, empty reads included.
std::vector<size_t> ReadLengths(uint8_t seed, size_t total) {
  std::vector<size_t> lengths;
  uint32_t state = 0x9E3779B9u ^ seed;
  for (size_t used = 0; used < total;) {
    state = state * 1664525u + 1013904223u;
    size_t n = std::min<size_t>((state >> 24) % 81, total - used);
    lengths.push_back(n);
    used += n;
  }
  return lengths;
}

// Decodes `stream` cut at `lengths` (one read when empty), with no Esc wait between the
// reads and one at the end; checks what is held back after every read.
std::vector<Input> Decode(const platform::KeyDecoder& fresh, const std::string& stream,
                          const std::vector<size_t>& lengths) {
  platform::KeyDecoder decoder = fresh;
  std::vector<Input> inputs;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  size_t at = 0;
  for (size_t n : lengths) {
    platform::DecodeKeys(decoder, bytes + at, n, inputs);
    Require(decoder.pending.size() <= kHeldBackLimit && decoder.answer.text.size() <= kHeldBackLimit);
    at += n;
  }
  if (at < stream.size()) platform::DecodeKeys(decoder, bytes + at, stream.size() - at, inputs);
  platform::FlushPendingKeys(decoder, inputs);
  Require(!platform::KeyPending(decoder));
  // After the Esc wait nothing of the stream lingers but a terminal's answer begun, which
  // its silence drops: Enter is Enter again.
  if (platform::AnswerPending(decoder)) platform::DropCutShortAnswer(decoder);
  std::vector<Input> after;
  const uint8_t enter = 13;
  platform::DecodeKeys(decoder, &enter, 1, after);
  Require(after.size() == 1 && after[0] == platform::KeyInput(Key{13, 0}));
  return inputs;
}

// Whether the glyph drawn for `code` is one well-formed UTF-8 character that no terminal
// takes for a control: no C0 byte, no DEL, no C1 code point.
bool IsPrintableGlyph(uint8_t code) {
  const platform::Utf8Glyph& g = platform::Cp437Glyph(code);
  if (g.size < 1 || g.size > 3) return false;
  auto lead = static_cast<uint8_t>(g.bytes[0]);
  char32_t cp;
  if (g.size == 1) {
    cp = lead;
    if (lead >= 0x80) return false;
  } else {
    if ((lead & (g.size == 2 ? 0xE0 : 0xF0)) != (g.size == 2 ? 0xC0 : 0xE0)) return false;
    cp = lead & (g.size == 2 ? 0x1F : 0x0F);
    for (int i = 1; i < g.size; ++i) {
      auto c = static_cast<uint8_t>(g.bytes[i]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
  }
  return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
}

// A key that types: written the way the editor writes it, it fills exactly one cell with its
// own code and moves the cursor by one, and that code is drawn as a printable glyph.
void CheckTypedKey(Key key) {
  Require(key.code != 0);
  PlaceScreenCursor(1, 1);
  WriteScreenChar(key.code);
  const TextScreen& screen = Screen();
  Require(screen.row == 1 && screen.column == 2);
  Require(screen.image.cells[0].ch == key.code);
  Require(IsPrintableGlyph(key.code));
}

// What every decoded input must be: an event carries no key; a key is never the empty key
// code (only the break event stands for Ctrl+Break); a key that types is drawn as a glyph.
void CheckInputs(const std::vector<Input>& inputs, size_t stream_size) {
  Require(inputs.size() <= stream_size);
  for (const Input& in : inputs) {
    if (in.kind != InputKind::kKey) {
      Require(in.key == Key{});
      continue;
    }
    Require(in.key != platform::kBreakKey);
    if (ActionOf(in.key) == EditAction::Type) CheckTypedKey(in.key);
  }
}

}  // namespace

// The first byte picks the terminal (and, by its bit 2, whether the tool's questions are
// open), the second seeds the cuts between reads; the rest is what the terminal sent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const bool screen_ready = [] {
    StartConsole({false, true, true, 80, 25});
    return true;
  }();
  (void)screen_ready;
  platform::KeyDecoder fresh = DecoderFor(data[0]);
  if ((data[0] & 4) != 0) platform::ExpectAnswers(fresh);
  const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::vector<Input> whole = Decode(fresh, stream, {});
  CheckInputs(whole, stream.size());
  Require(Decode(fresh, stream, std::vector<size_t>(stream.size(), 1)) == whole);
  Require(Decode(fresh, stream, ReadLengths(data[1], stream.size())) == whole);
  return 0;
}
