// terminfo_test.cpp: the portable expander of parameterised strings gives the bytes terminfo's
// own tparm gives, for every parameterised string the renderer uses (cup, csr, hpa, vpa, cuf,
// cub, cud, cuu, indn, setaf, setab, Ss, rep, and ich for the one-character insert), of every
// terminal description installed here (ncurses-base and ncurses-term), over a spread of
// parameters; and for every other parameterised string of those descriptions too, which the
// browser's and Windows's descriptions may come to use.
#include "platform/terminal/parameterised.h"

#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// ncurses' setupterm keeps nothing of what it allocated for a description that it then refuses
// (a few of the thousands installed): the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:_nc_setupterm\n"; }

namespace {

// Where the system keeps its descriptions, one file (or link) per name.
const char* const kDescriptionFolders[] = {"/lib/terminfo", "/usr/share/terminfo", "/etc/terminfo"};

// The parameterised strings the renderer reads.
const char* const kRendererCaps[] = {"cup", "csr", "hpa", "vpa", "cuf", "cub", "cud",
                                     "cuu", "indn", "setaf", "setab", "Ss", "rep", "ich"};

// Parameters around the values that matter: 0 and 1, the colours 8 and 16, the rows and
// columns of 24, 25, 80 and 255 and their neighbours, a character code, and beyond.
constexpr int kSpread[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 23, 24, 25, 31, 32, 39, 64,
                           79, 80, 94, 95, 96, 99, 100, 127, 128, 200, 223, 224, 254, 255, 999};

// Every description name installed.
std::vector<std::string> DescriptionNames() {
  std::set<std::string> names;
  for (const char* folder : kDescriptionFolders) {
    std::error_code failed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, failed)) {
      if (!entry.is_directory()) names.insert(entry.path().filename().string());
    }
  }
  return {names.begin(), names.end()};
}

// Whether tparm would take one of the string's parameters for a text (%p1%s, %p2%l, ...),
// which it reads from its arguments as a pointer: the tool passes numbers only.
bool TakesText(const std::string& cap) {
  for (size_t at = cap.find('%'); at != std::string::npos; at = cap.find('%', at + 1)) {
    size_t op = cap.find_first_not_of(":#- .0123456789", at + 1);
    if (op != std::string::npos && (cap[op] == 's' || cap[op] == 'l')) return true;
    if (op != std::string::npos && cap[op] == '%') at = op;
  }
  return false;
}

// The string capabilities of the loaded description that hold a '%', by name.
struct Loaded {
  std::string terminal, cap, value;
};
void ReadLoaded(const std::string& terminal, bool renderer_only, std::vector<Loaded>& into) {
  auto add = [&](const char* cap) {
    const char* value = tigetstr(const_cast<char*>(cap));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    if (std::strchr(value, '%') != nullptr) into.push_back({terminal, cap, value});
  };
  if (renderer_only) {
    for (const char* cap : kRendererCaps) add(cap);
    return;
  }
  for (int i = 0; strnames[i] != nullptr; ++i) add(strnames[i]);
  // The extended names the description has beyond the standard ones (Ss, Se, kLFT5, ...).
  const TERMTYPE& type = cur_term->type;
  const int first_extended = type.num_Strings - type.ext_Strings;
  for (int i = 0; i < type.ext_Strings; ++i) {
    const char* value = type.Strings[first_extended + i];
    if (value != nullptr && value != reinterpret_cast<char*>(-1) && std::strchr(value, '%') != nullptr) {
      into.push_back({terminal, type.ext_Names[type.ext_Booleans + type.ext_Numbers + i], value});
    }
  }
}

// The parameterised strings of every installed description, each once (with the first
// description and name it was found under).
std::vector<Loaded> ParameterisedStrings(bool renderer_only, size_t& descriptions) {
  std::vector<Loaded> all;
  descriptions = 0;
  TERMINAL* saved = cur_term;
  for (const std::string& name : DescriptionNames()) {
    int err = 0;
    if (setupterm(const_cast<char*>(name.c_str()), STDOUT_FILENO, &err) != OK) continue;
    ++descriptions;
    ReadLoaded(name, renderer_only, all);
    TERMINAL* loaded = cur_term;
    set_curterm(saved);
    del_curterm(loaded);
  }
  std::vector<Loaded> unique;
  std::set<std::string> seen;
  for (Loaded& s : all) {
    if (seen.insert(s.value).second) unique.push_back(std::move(s));
  }
  return unique;
}

// A string that sets every variable to 0. terminfo keeps its variables from one expansion to
// the next (a few descriptions read one that another string set, d470's setaf the attributes
// its sgr left); each expansion here starts from 0, as the portable one does.
std::string ZeroVariables() {
  std::string zero;
  for (char name = 'a'; name <= 'z'; ++name) zero += std::string("%{0}%P") + name + "%{0}%P" + char(name - 'a' + 'A');
  return zero;
}

// terminfo's own expansion of `cap` with nine parameters, from variables at 0.
std::string Tparm(const std::string& cap, const std::array<int, 9>& p) {
  static const std::string zero = ZeroVariables();
  (void)tiparm(zero.c_str());
  const char* s = tiparm(cap.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
  return s ? s : "";
}

// Compares the two expansions of `s` over the spread for the first two parameters, the others
// counting up from 3 (so that a string naming them shows which it took); the mismatches.
int CompareOverSpread(const Loaded& s, int report_limit) {
  int mismatches = 0;
  for (int p1 : kSpread) {
    for (int p2 : kSpread) {
      const std::array<int, 9> p = {p1, p2, 3, 4, 5, 6, 7, 8, 9};
      const std::string want = Tparm(s.value, p);
      const std::string got = platform::ExpandParameterised(s.value, p);
      if (got == want) continue;
      if (++mismatches <= report_limit) {
        ADD_FAILURE() << s.terminal << ' ' << s.cap << " \"" << s.value << "\" with " << p1 << ',' << p2
                      << ": terminfo \"" << want << "\", ours \"" << got << '"';
      }
    }
  }
  return mismatches;
}

TEST(TerminfoExpansion, EveryStringTheRendererUsesOfEveryDescription) {
  size_t descriptions = 0;
  const std::vector<Loaded> strings = ParameterisedStrings(true, descriptions);
  ASSERT_GT(descriptions, 1000u) << "ncurses-term is not installed: too few descriptions to compare";
  int mismatches = 0;
  for (const Loaded& s : strings) {
    ASSERT_FALSE(TakesText(s.value)) << s.terminal << ' ' << s.cap << " takes a text";
    mismatches += CompareOverSpread(s, 3);
  }
  EXPECT_EQ(mismatches, 0);
  RecordProperty("descriptions", static_cast<int>(descriptions));
  RecordProperty("strings", static_cast<int>(strings.size()));
}

TEST(TerminfoExpansion, EveryOtherParameterisedStringOfEveryDescription) {
  size_t descriptions = 0;
  const std::vector<Loaded> strings = ParameterisedStrings(false, descriptions);
  int mismatches = 0, compared = 0, with_text = 0;
  for (const Loaded& s : strings) {
    if (TakesText(s.value)) {
      ++with_text;  // a text parameter, which the tool never passes
      continue;
    }
    ++compared;
    mismatches += CompareOverSpread(s, 3);
  }
  EXPECT_EQ(mismatches, 0);
  RecordProperty("strings", compared);
  RecordProperty("strings_with_text", with_text);
}

TEST(TerminfoExpansion, TheLanguagesCornersAsTerminfoHasThem) {
  // Hand-made strings at the corners of the language, each compared with terminfo's own.
  const char* const kCorners[] = {
      "%d%+%d", "%p1%{0}%/%d%p1%{0}%m%d", "%p1%c", "a%p1%cb", "\x1b[%d;%dH", "\x1b[%i%d;%dH", "%d %d %d",
      "%{1}%{2}%{3}%{4}%{5}%{6}%{7}%{8}%{9}%{10}%{11}%{12}%{13}%{14}%{15}%{16}%{17}%{18}%{19}%{20}%{21}%d%d",
      "a%zb", "ab%", "%?%p1%tyes", "%i%i%p1%d", "%p1%3d|%p1%03d|%p1%.2d", "%p1%:-4d|", "%p1%p2%-%d",
      "%p1%#x %p1%#o", "%p1% d", "%p1%10001d", "%p1%Pa%p2%PZ%gZ%ga%-%d", "%p1%o %p1%x %p1%X",
      "%p0%p1%d", "%p3%d", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", "%{1000}%p1%+%d",
      "%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%~%d", "%'A'%p1%+%c%%", "%p1%!%d%p1%p2%A%d%p1%p2%O%d",
  };
  for (const char* cap : kCorners) CompareOverSpread({"hand-made", "", cap}, 3);
}

}  // namespace
