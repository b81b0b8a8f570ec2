// make_data.cpp: turns the readable kinds table (data/kinds.txt) into the data file nestmate.dat.
// Usage: make_data KINDS_TXT NESTMATE_DAT   (the rules of the table are in its own header)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/tables.h"

namespace {

constexpr std::string_view kAloof = "aloof";
constexpr std::string_view kGroupsLabel = "groups:";
constexpr size_t kNameLength = 10;

struct Kind {
  std::string name;
  std::set<std::string> groups;  // nest groups only; "aloof" is kept apart
  bool aloof = false;
};

struct SourceError {
  int line;
  std::string message;
};

// The text with blanks and tabs cut from both ends.
std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The blank-separated words of a text.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Why a name cannot stand unquoted as one text field of the data file; empty when it can.
std::string NameProblem(std::string_view name) {
  if (name.empty() || name.size() > kNameLength) return "a name must be 1 to 10 characters";
  for (char ch : name) {
    if (ch < 32 || ch > 126) return "a name must be printable ASCII";
  }
  if (name.find(',') != std::string_view::npos) return "a name must hold no comma";
  if (name.front() == '"') return "a name must not start with a double quote";
  if (name.front() == ' ' || name.back() == ' ') return "a name must not start or end with a blank";
  return {};
}

// Reads the table: kinds 1..251 in order, each checked. Throws SourceError.
std::vector<Kind> ReadKinds(std::istream& in) {
  std::vector<Kind> kinds;
  std::set<std::string> declared;
  std::set<std::string> names;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.starts_with(kGroupsLabel)) {
      for (auto& word : Words(text.substr(kGroupsLabel.size()))) declared.insert(word);
      continue;
    }
    size_t bar1 = text.find('|');
    size_t bar2 = bar1 == std::string_view::npos ? bar1 : text.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) throw SourceError{number, "expected: number | name | groups"};
    std::string_view number_text = Trimmed(text.substr(0, bar1));
    std::string_view name = Trimmed(text.substr(bar1 + 1, bar2 - bar1 - 1));
    if (number_text != std::to_string(kinds.size() + 1)) {
      throw SourceError{number, "expected kind " + std::to_string(kinds.size() + 1)};
    }
    if (std::string problem = NameProblem(name); !problem.empty()) throw SourceError{number, problem};
    if (!names.insert(std::string(name)).second) throw SourceError{number, "name used twice"};
    Kind kind{std::string(name), {}, false};
    for (auto& word : Words(text.substr(bar2 + 1))) {
      if (word == kAloof) {
        kind.aloof = true;
      } else if (declared.count(word) == 0) {
        throw SourceError{number, "nest group not declared on the groups: line: " + word};
      } else {
        kind.groups.insert(word);
      }
    }
    int kind_number = static_cast<int>(kinds.size()) + 1;
    if (kind.groups.empty() != InNoBreedList(kind_number)) {
      throw SourceError{number, kind.groups.empty() ? "only the kinds that cannot be bred are in no group"
                                                    : "a kind that cannot be bred must be in no group"};
    }
    if (kind.aloof && kind.groups.empty()) throw SourceError{number, "an aloof kind needs a group"};
    kinds.push_back(std::move(kind));
  }
  if (kinds.size() != static_cast<size_t>(kKindCount)) {
    throw SourceError{0, "the table holds " + std::to_string(kinds.size()) + " kinds, not 251"};
  }
  return kinds;
}

// Whether kind a (0-based) breeds with kind b by the rules of the table.
bool Breeds(const std::vector<Kind>& kinds, size_t a, size_t b) {
  if (a == b) return !kinds[a].groups.empty() && !kinds[a].aloof;
  const auto& ga = kinds[a].groups;
  const auto& gb = kinds[b].groups;
  return std::any_of(ga.begin(), ga.end(), [&](const std::string& g) { return gb.count(g) != 0; });
}

// The bytes of nestmate.dat: the pairs in order, then the names, CR LF line ends.
std::string DataFileBytes(const std::vector<Kind>& kinds, int& pair_count) {
  std::string out;
  pair_count = 0;
  for (size_t a = 0; a < kinds.size(); ++a) {
    for (size_t b = 0; b < kinds.size(); ++b) {
      if (!Breeds(kinds, a, b)) continue;
      out += std::to_string(a + 1) + "," + std::to_string(b + 1) + "\r\n";
      ++pair_count;
    }
  }
  for (const auto& kind : kinds) out += kind.name + "\r\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_data KINDS_TXT NESTMATE_DAT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_data: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<Kind> kinds;
  try {
    kinds = ReadKinds(in);
  } catch (const SourceError& error) {
    std::cerr << "make_data: " << argv[1] << ":" << error.line << ": " << error.message << "\n";
    return 1;
  }
  int pair_count = 0;
  std::string bytes = DataFileBytes(kinds, pair_count);
  if (pair_count != kPairCount) {
    std::cerr << "make_data: the table gives " << pair_count << " pairs; the tool reads exactly "
              << kPairCount << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "make_data: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
