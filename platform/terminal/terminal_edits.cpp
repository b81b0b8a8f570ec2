// terminal_edits.cpp: the edits of one terminal made from its description: which may be used,
// the repeat's and the scroll's count forms, the cheaper of a one-cell edit repeated and its
// counted form, and the part of cnorm that shows the cursor again after civis.
#include "platform/terminal/terminal_edits.h"

#include <set>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// The repeat's tail: the terminal's `rep` without its first part, which writes the glyph as
// a single byte and so cannot carry a UTF-8 one; empty where `rep` has another form.
std::string RepeatTail(const std::string& rep) {
  const std::string glyph = "%p1%c";
  if (rep.compare(0, glyph.size(), glyph) != 0) return {};
  std::string tail = rep.substr(glyph.size());
  return tail.find("%p1") == std::string::npos ? tail : std::string();
}

// The string's control sequences in order (a byte that starts none is a part of its own).
std::vector<std::string_view> PartsOf(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = at + 1;
    if (s[at] == '\x1b' && end < s.size() && s[end] == '[') {
      ++end;
      while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x40) ++end;
      if (end < s.size()) ++end;
    }
    parts.push_back(s.substr(at, end - at));
    at = end;
  }
  return parts;
}

// The modes a part sets or resets (`CSI ? 25 h` is "?25"); false when it does anything else.
bool ModesOf(std::string_view part, std::set<std::string>& modes) {
  if (part.size() < 4 || part.substr(0, 2) != "\x1b[" || (part.back() != 'h' && part.back() != 'l')) return false;
  std::string_view params = part.substr(2, part.size() - 3);
  std::string prefix;
  if (!params.empty() && params[0] == '?') {
    prefix = "?";
    params.remove_prefix(1);
  }
  while (!params.empty()) {
    size_t end = params.find(';');
    std::string_view mode = params.substr(0, end);
    if (mode.empty() || mode.find_first_not_of("0123456789") != std::string_view::npos) return false;
    modes.insert(prefix + std::string(mode));
    params.remove_prefix(end == std::string_view::npos ? params.size() : end + 1);
  }
  return true;
}

// The modes every part of `s` sets or resets, where all of its parts only do that.
bool AllModesOf(std::string_view s, std::set<std::string>& modes) {
  for (std::string_view part : PartsOf(s)) {
    if (!ModesOf(part, modes)) return false;
  }
  return true;
}

// Splits cnorm into the parts that undo civis and those that undo the insert shape. They may
// be sent apart only where every part of cnorm sets modes that one or the other changes, and
// the insert shape is among the strings the renderer shows its shapes by, so that it knows
// which of the two is in force (the screen program's cnorm undoes its civis with CSI ? 25 h
// and its very visible cursor, the insert shape, with CSI 34 h). False where that is not so.
bool SplitCnorm(const TerminalCaps& c, const std::array<std::string, 2>& tracked_shapes,
                std::string& undo_civis, std::string& undo_shape) {
  std::set<std::string> hidden, shaped;
  if (c.civis.empty() || !AllModesOf(c.civis, hidden)) return false;
  for (const std::string& shape : tracked_shapes) {
    if (shape != c.cnorm && !AllModesOf(shape, shaped)) return false;
  }
  for (std::string_view part : PartsOf(c.cnorm)) {
    std::set<std::string> modes;
    if (!ModesOf(part, modes)) return false;
    auto all_in = [&](const std::set<std::string>& of) {
      for (const std::string& m : modes) {
        if (!of.count(m)) return false;
      }
      return true;
    };
    if (all_in(hidden)) undo_civis += part;
    else if (all_in(shaped)) undo_shape += part;
    else return false;
  }
  return !undo_civis.empty() && !undo_shape.empty();
}

// Sets up a counted edit for counts below `size`.
void InitCounted(CountedEdit& e, const std::string& unit, const std::string& counted, int size) {
  e.unit = unit;
  e.counted.Reset(counted, size);
  e.best.clear();
}

}  // namespace

const std::string& CountedEdit::Get(int n) {
  static const std::string none;
  if (n < 1 || n >= counted.limit) return none;
  if (best.empty()) best.resize(static_cast<size_t>(counted.limit));  // no string handed out moves later
  std::string& s = best[static_cast<size_t>(n)];
  if (!s.empty()) return s;
  const std::string& once = counted.Get(n);
  if (!unit.empty() && (once.empty() || unit.size() * static_cast<size_t>(n) <= once.size())) {
    for (int k = 0; k < n; ++k) s += unit;
  } else {
    s = once;
  }
  return s;
}

void FitBlackScreen(TerminalCaps& c) {
  if (!c.black_screen) return;
  if (c.colors < 8) {
    c.black_screen = false;
  } else if (!c.erases_with_background) {
    for (std::string* cap : {&c.clear, &c.el, &c.ed}) cap->clear();
  }
}

void InitTerminalEdits(TerminalEdits& e, const TerminalCaps& caps, int width, int height,
                       const std::array<std::string, 2>& tracked_shapes) {
  e = TerminalEdits{};
  e.el = caps.el;
  e.ed = caps.ed;
  if (!caps.smir.empty() && !caps.rmir.empty()) {
    e.smir = caps.smir;
    e.rmir = caps.rmir;
  }
  InitCounted(e.dch, caps.dch1, caps.dch, width + 1);
  InitCounted(e.ich, caps.ich1, caps.ich, width + 1);
  e.rep_tail.Reset(RepeatTail(caps.rep), width + 1);
  e.rep_tail.second = true;  // the count is the repeat's second parameter
  // Only the count form that scrolls whatever the cursor's place (SU) is sent without moving.
  e.indn.Reset(caps.indn == "\x1b[%p1%dS" ? caps.indn : std::string(), height + 1);
  if (!SplitCnorm(caps, tracked_shapes, e.cnorm_after_civis, e.cnorm_after_shape)) {
    e.cnorm_after_civis.clear();
    e.cnorm_after_shape.clear();
  }
}

}  // namespace platform
