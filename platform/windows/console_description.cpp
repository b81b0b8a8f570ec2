// console_description.cpp: the Windows console's built-in description, and a small
// interpreter of terminfo's parameterised strings: a stack of numbers, two parameters, and
// the conditional, as far as the description's strings and the renderer's needs go.
#include "platform/windows/console_description.h"

#include <cstddef>
#include <vector>

namespace platform {
namespace {

// The interpreter's state over one string.
struct Expansion {
  explicit Expansion(const std::string& c) : cap(c) {}
  const std::string& cap;
  size_t at = 0;
  int params[9] = {};
  std::vector<int> stack;
  std::string out;

  int Pop() {
    if (stack.empty()) return 0;
    int v = stack.back();
    stack.pop_back();
    return v;
  }
};

// Skips, from just after a %? test's %t whose test was false, to the matching %e or %;
// (nested conditionals skipped whole); `at` ends past it.
void SkipBranch(Expansion& x, bool stop_at_else) {
  int depth = 0;
  while (x.at + 1 < x.cap.size()) {
    if (x.cap[x.at] != '%') {
      ++x.at;
      continue;
    }
    const char op = x.cap[x.at + 1];
    x.at += 2;
    if (op == '?') ++depth;
    else if (op == ';' && depth-- == 0) return;
    else if (op == 'e' && depth == 0 && stop_at_else) return;
  }
  x.at = x.cap.size();
}

// The two-number operators: the second popped is the left operand, as terminfo has it.
bool Binary(Expansion& x, char op) {
  if (std::string_view("+-*/m&|^=<>AO").find(op) == std::string_view::npos) return false;
  const int b = x.Pop(), a = x.Pop();
  int r = 0;
  switch (op) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '*': r = a * b; break;
    case '/': r = b ? a / b : 0; break;
    case 'm': r = b ? a % b : 0; break;
    case '&': r = a & b; break;
    case '|': r = a | b; break;
    case '^': r = a ^ b; break;
    case '=': r = a == b; break;
    case '<': r = a < b; break;
    case '>': r = a > b; break;
    case 'A': r = a && b; break;
    case 'O': r = a || b; break;
  }
  x.stack.push_back(r);
  return true;
}

// Carries out the operator after a '%' at `at` (which is past it).
void Operator(Expansion& x) {
  const char op = x.cap[x.at++];
  if (Binary(x, op)) return;
  switch (op) {
    case '%': x.out += '%'; break;
    case 'd': x.out += std::to_string(x.Pop()); break;
    case 'c': x.out += static_cast<char>(x.Pop()); break;
    case 'i': ++x.params[0], ++x.params[1]; break;
    case 'p':
      if (x.at < x.cap.size() && x.cap[x.at] >= '1' && x.cap[x.at] <= '9') x.stack.push_back(x.params[x.cap[x.at++] - '1']);
      break;
    case '{': {
      int v = 0;
      while (x.at < x.cap.size() && x.cap[x.at] >= '0' && x.cap[x.at] <= '9') v = v * 10 + (x.cap[x.at++] - '0');
      if (x.at < x.cap.size() && x.cap[x.at] == '}') ++x.at;
      x.stack.push_back(v);
      break;
    }
    case '\'':
      if (x.at + 1 < x.cap.size()) {
        x.stack.push_back(static_cast<unsigned char>(x.cap[x.at]));
        x.at += 2;  // the character and its closing quote
      }
      break;
    case '!': x.stack.push_back(!x.Pop()); break;
    case '~': x.stack.push_back(~x.Pop()); break;
    case 't':
      if (!x.Pop()) SkipBranch(x, true);
      break;
    case 'e': SkipBranch(x, false); break;  // the true branch ran: skip the else branch
    case '?':
    case ';': break;
    default: break;  // what the description never uses
  }
}

}  // namespace

std::string ExpandParameterised(const std::string& cap, int p1, int p2) {
  Expansion x(cap);
  x.params[0] = p1;
  x.params[1] = p2;
  while (x.at < cap.size()) {
    if (cap[x.at] == '%' && x.at + 1 < cap.size()) {
      ++x.at;
      Operator(x);
    } else {
      x.out += cap[x.at++];
    }
  }
  return x.out;
}

TerminalCaps WindowsConsoleCaps() {
  TerminalCaps c = FallbackTerminalCaps();
  c.name = "windows-console";
  c.colors = 16;
  c.erases_with_background = true;
  // 30-37 and 90-97 for the foreground, 40-47 for the background.
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  c.ss = "\x1b[%p1%d q";
  c.se = "\x1b[0 q";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.indn = "\x1b[%p1%dS";
  c.il1 = "\x1b[L";
  c.dl1 = "\x1b[M";
  c.ich1 = "\x1b[@";
  // Characters deleted and blanks inserted in place (the erase to the screen's end comes with
  // the built-in description).
  c.ich = "\x1b[%p1%d@";
  c.dch1 = "\x1b[P";
  c.dch = "\x1b[%p1%dP";
  // The console's keys come as key events, not as strings: no key strings are needed.
  c.keys.clear();
  return c;
}

}  // namespace platform
