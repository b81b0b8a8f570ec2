// parameterised.cpp: the interpreter of terminfo's parameterised strings: a stack of numbers,
// nine parameters, the variables, printf's number formats, and the conditional, each rule
// as terminfo's own tparm has it, its corner cases included (an empty stack pops 0, a full
// one drops the push, division by 0 gives 0, %c of 0 sends byte 128), so that every machine
// sends the bytes a terminal's description means.
#include "platform/terminal/parameterised.h"

#include <cstdio>

namespace platform {
namespace {

constexpr int kStackSize = 20;  // terminfo's own: a push beyond it is dropped
constexpr int kWidestField = 10000;  // a wider width or precision drops the format's flags

// The interpreter's state over one string.
struct Expansion {
  std::string_view cap;
  size_t at = 0;  // the character being read
  int params[kMostParameters] = {};
  int stack[kStackSize] = {};
  int depth = 0;
  int dynamic_vars[26] = {};  // %Pa..%Pz
  int static_vars[26] = {};   // %PA..%PZ
  bool incremented = false;   // %i has added 1 once already
  std::string out;
};

// The character at `i`; 0 past the end, as at a C string's end.
char At(const Expansion& x, size_t i) { return i < x.cap.size() ? x.cap[i] : '\0'; }

void Push(Expansion& x, int value) {
  if (x.depth < kStackSize) x.stack[x.depth++] = value;
}

int Pop(Expansion& x) { return x.depth > 0 ? x.stack[--x.depth] : 0; }

// Arithmetic that wraps round as the machine's int does, never undefined.
int Wrap(long long value) { return static_cast<int>(static_cast<unsigned>(value)); }

// A %[[:]flags][width[.precision]] before a conversion, read from just after the '%': the
// printf format it makes ("%-3d" without its conversion), `at` left on the conversion.
std::string ReadFormat(Expansion& x) {
  std::string format = "%";
  bool allow_minus = false, dot = false, failed = false;
  int value = 0;
  for (;;) {
    const char ch = At(x, x.at);
    if (ch == '.') {
      failed = failed || dot;
      dot = true;
      value = 0;
    } else if (ch == ':') {
      allow_minus = true;  // so that a '-' after it is a flag, not the operator
      ++x.at;
      continue;
    } else if (ch >= '0' && ch <= '9') {
      value = value * 10 + (ch - '0');
      failed = failed || value > kWidestField;
    } else if (ch != '#' && ch != ' ' && !(ch == '-' && allow_minus)) {
      break;  // the conversion or operator, or the end
    }
    format += ch;
    ++x.at;
  }
  return failed ? "%" : format;
}

// A number printed by `format` and its conversion (d, o, x or X).
std::string FormatNumber(const std::string& format, char conversion, int value) {
  const std::string directive = format + conversion;
  const int size = std::snprintf(nullptr, 0, directive.c_str(), value);
  std::string text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  (void)std::snprintf(text.data(), text.size(), directive.c_str(), value);  // sized by the count above
  text.resize(text.size() - 1);
  return text;
}

// %s of a number: the empty text, padded as `format` says (there are no string parameters).
std::string FormatEmptyText(const std::string& format) {
  const std::string directive = format + 's';
  const int size = std::snprintf(nullptr, 0, directive.c_str(), "");
  std::string text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  (void)std::snprintf(text.data(), text.size(), directive.c_str(), "");  // sized by the count above
  text.resize(text.size() - 1);
  return text;
}

// From the operator %t (false) or %e at `at`, to the matching %e (only when `stop_at_else`)
// or %; of this conditional, nested ones skipped whole; `at` is left on that e or ;.
void SkipBranch(Expansion& x, bool stop_at_else) {
  int level = 0;
  ++x.at;
  while (At(x, x.at) != '\0') {
    if (At(x, x.at) == '%') {
      const char op = At(x, ++x.at);
      if (op == '?') {
        ++level;
      } else if (op == ';') {
        if (level == 0) return;
        --level;
      } else if (op == 'e' && level == 0 && stop_at_else) {
        return;
      }
    }
    if (At(x, x.at) != '\0') ++x.at;
  }
}

// The two-number operators: the first popped is the right operand. False for any other.
bool Binary(Expansion& x, char op) {
  if (std::string_view("+-*/m&|^=<>AO").find(op) == std::string_view::npos) return false;
  const int b = Pop(x), a = Pop(x);
  int r = 0;
  switch (op) {
    case '+': r = Wrap(static_cast<long long>(a) + b); break;
    case '-': r = Wrap(static_cast<long long>(a) - b); break;
    case '*': r = Wrap(static_cast<long long>(a) * b); break;
    case '/': r = b == 0 ? 0 : Wrap(static_cast<long long>(a) / b); break;
    case 'm': r = b == 0 ? 0 : static_cast<int>(static_cast<long long>(a) % b); break;
    case '&': r = a & b; break;
    case '|': r = a | b; break;
    case '^': r = a ^ b; break;
    case '=': r = a == b; break;
    case '<': r = a < b; break;
    case '>': r = a > b; break;
    case 'A': r = a && b; break;
    case 'O': r = a || b; break;
  }
  Push(x, r);
  return true;
}

// A variable's slot for the letter `name`; nullptr for any other character.
int* Variable(Expansion& x, char name) {
  if (name >= 'a' && name <= 'z') return &x.dynamic_vars[name - 'a'];
  if (name >= 'A' && name <= 'Z') return &x.static_vars[name - 'A'];
  return nullptr;
}

// %i: 1 added to the first two parameters, once per string; where the parameters were put
// on the stack for a string without %p, the stack's two lowest entries take them too.
void Increment(Expansion& x, bool from_stack) {
  if (x.incremented) return;
  x.incremented = true;
  ++x.params[0];
  ++x.params[1];
  if (from_stack) {
    x.stack[0] = x.params[0];
    x.stack[1] = x.params[1];
  }
}

// The operators that take what follows them: %p, %P, %g, %' and %{. False for any other.
bool WithOperand(Expansion& x, char op) {
  int number = 0;
  switch (op) {
    case 'p':
      number = At(x, ++x.at) - '1';
      if (number >= 0 && number < static_cast<int>(kMostParameters)) Push(x, x.params[number]);
      return true;
    case 'P':
      if (int* var = Variable(x, At(x, ++x.at))) *var = Pop(x);
      return true;
    case 'g':
      if (int* var = Variable(x, At(x, ++x.at))) Push(x, *var);
      return true;
    case '\'':
      Push(x, static_cast<unsigned char>(At(x, ++x.at)));
      if (At(x, x.at) != '\0') ++x.at;  // onto the closing quote
      return true;
    case '{':
      while (At(x, ++x.at) >= '0' && At(x, x.at) <= '9') number = Wrap(number * 10LL + (At(x, x.at) - '0'));
      Push(x, number);
      return true;
  }
  return false;
}

// Carries out the operator at `at` (after its format), leaving `at` on its last character.
void Operator(Expansion& x, const std::string& format, bool from_stack) {
  const char op = At(x, x.at);
  if (Binary(x, op) || WithOperand(x, op)) return;
  switch (op) {
    case '%': x.out += '%'; break;
    case 'd':
    case 'o':
    case 'x':
    case 'X': x.out += FormatNumber(format, op, Pop(x)); break;
    case 'c': {
      const int ch = Pop(x);
      x.out += static_cast<char>(ch == 0 ? 0200 : ch);
      break;
    }
    case 's':
      Pop(x);
      x.out += FormatEmptyText(format);
      break;
    case 'l':
      Pop(x);
      Push(x, 0);  // the length of the text a number stands for
      break;
    case '!': Push(x, !Pop(x)); break;
    case '~': Push(x, ~Pop(x)); break;
    case 'i': Increment(x, from_stack); break;
    case 't':
      if (!Pop(x)) SkipBranch(x, true);
      break;
    case 'e': SkipBranch(x, false); break;  // the branch before it ran: the rest is skipped
    default: break;                         // %? and %; mark places; anything else is nothing
  }
}

// What terminfo reads of a string before expanding it: whether it names a parameter (%p1
// to %p9), and how many parameters a string that names none takes from the stack: one for
// each operator that pops while nothing the string pushed itself is there, at most two.
struct Analysis {
  bool names_parameters = false;
  int popped = 0;
};
Analysis Analyse(Expansion& x) {
  Analysis found;
  int pushed = 0;  // what the string's own pushes left on the stack, as terminfo counts them
  // An operator that pops; the count on the stack then changes by `change`.
  auto pops = [&](int change) {
    if (pushed <= 0 && found.popped < 2) ++found.popped;
    pushed += change;
  };
  for (x.at = 0; x.at < x.cap.size(); ++x.at) {
    if (x.cap[x.at] != '%') continue;
    ++x.at;
    ReadFormat(x);
    const char op = At(x, x.at);
    if (op == '\0') break;
    if (std::string_view("doxXc+-*/mAO&|^=<>").find(op) != std::string_view::npos) pops(-1);
    else if (std::string_view("ls!~").find(op) != std::string_view::npos) pops(0);
    else if (op == 'p' || op == 'g' || op == 'P' || op == '\'' || op == '{') {
      const char next = At(x, x.at + 1);
      if (op == 'p') found.names_parameters = found.names_parameters || (next >= '1' && next <= '9');
      if (op == 'g' || op == '\'' || op == '{' || (op == 'p' && next >= '0' && next <= '9')) ++pushed;
      x.at += op == '\'' ? 2 : 1;
      while (op == '{' && At(x, x.at) >= '0' && At(x, x.at) <= '9') ++x.at;
    }
    if (x.at >= x.cap.size()) break;
  }
  x.at = 0;
  return found;
}

}  // namespace

std::string ExpandParameterised(std::string_view cap, std::span<const int> params) {
  Expansion x;
  x.cap = cap;
  for (size_t i = 0; i < params.size() && i < kMostParameters; ++i) x.params[i] = params[i];
  // A string that names no parameter pops them, the first on top.
  const Analysis analysis = Analyse(x);
  const bool from_stack = !analysis.names_parameters;
  if (from_stack) {
    for (int i = analysis.popped - 1; i >= 0; --i) Push(x, x.params[i]);
  }
  while (x.at < cap.size()) {
    if (cap[x.at] != '%') {
      x.out += cap[x.at++];
      continue;
    }
    ++x.at;
    const std::string format = ReadFormat(x);
    if (x.at >= cap.size()) break;
    Operator(x, format, from_stack);
    if (x.at < cap.size()) ++x.at;
  }
  // terminfo's result is a C string: a byte 0 that %c made (of 256, say) ends it.
  if (size_t nul = x.out.find('\0'); nul != std::string::npos) x.out.resize(nul);
  return x.out;
}

std::string Expand(const std::string& cap, int p1, int p2) {
  if (cap.empty()) return {};
  const int params[2] = {p1, p2};
  return ExpandParameterised(cap, params);
}

}  // namespace platform
