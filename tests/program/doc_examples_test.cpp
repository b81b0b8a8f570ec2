// doc_examples_test.cpp: every example of the README and of the manual page, run exactly as
// written, as a reader would run it: a "$ " line is a command, the lines after it are what
// it prints ("..." for any lines), and every command succeeds. The README's run in its own
// order from the top of a copy of the tree; the manual page's, as rendered for the reader,
// with the tool installed under $HOME/.local, from a directory that holds no data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using run_command::Quoted;
using run_command::Shell;

// One command of an example and what it must print.
struct Step {
  std::string command;
  std::vector<std::string> output;  // "..." stands for any lines, none included
  int line = 0;                     // where the command stands in its document
};

// One example block: its commands in order, and what they get as standard input.
struct Example {
  std::vector<Step> steps;
  std::string typed;
};

// `line` without the carriage return and blanks at its end, which no reader can see.
std::string Trimmed(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Trimmed(line));
  return lines;
}

// Whether `actual` from `a` on reads as `expected` from `e` on, "..." matching any lines.
bool Matches(const std::vector<std::string>& expected, size_t e, const std::vector<std::string>& actual, size_t a) {
  if (e == expected.size()) return a == actual.size();
  if (expected[e] == "...") {
    for (size_t skip = a; skip <= actual.size(); ++skip)
      if (Matches(expected, e + 1, actual, skip)) return true;
    return false;
  }
  return a < actual.size() && expected[e] == actual[a] && Matches(expected, e + 1, actual, a + 1);
}

// The text of a "typed:" marker, its \r and \n turned into the bytes they name.
std::string Unescaped(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      bytes += text[++i] == 'r' ? '\r' : '\n';
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// Adds `line` (numbered `number`) of an example block to `example`.
void AddLine(Example& example, const std::string& line, int number) {
  if (line.rfind("$ ", 0) == 0) {
    example.steps.push_back({line.substr(2), {}, number});
  } else if (example.steps.empty()) {
    ADD_FAILURE() << "line " << number << ": output before any command: " << line;
  } else {
    example.steps.back().output.push_back(line);
  }
}

// The README's examples in order. Every fenced block is marked either as an example or as
// not run, with the reason, so that none goes untested by oversight.
std::vector<Example> ReadmeExamples(const std::string& text) {
  static const std::regex kExample(R"(^<!-- example(, typed: (.*))? -->$)");
  static const std::regex kNotRun(R"(^<!-- not run: .+ -->$)");
  std::vector<Example> examples;
  std::vector<std::string> lines = Lines(text);
  bool in_block = false, running = false;
  std::string marker;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i + 1);
    if (line.rfind("```", 0) == 0) {
      if (!in_block) {
        std::smatch m;
        running = std::regex_match(marker, m, kExample);
        if (running) examples.push_back({{}, Unescaped(m[2].str())});
        EXPECT_TRUE(running || std::regex_match(marker, kNotRun))
            << "README.md line " << number << ": a block marked neither \"example\" nor \"not run: why\"";
      }
      in_block = !in_block;
      continue;
    }
    if (in_block && running) AddLine(examples.back(), line, number);
    if (!in_block && !line.empty()) marker = line;
  }
  return examples;
}

// The manual page's examples as the reader sees them: in the rendered EXAMPLES section, the
// runs of lines indented deeper than its text, one example each.
std::vector<Example> ManualExamples(const std::string& rendered) {
  std::vector<Example> examples;
  std::vector<std::string> lines = Lines(rendered);
  size_t i = 0;
  while (i < lines.size() && lines[i] != "EXAMPLES") ++i;
  size_t text_indent = std::string::npos;
  bool in_example = false;
  for (++i; i < lines.size() && (lines[i].empty() || lines[i][0] == ' '); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      in_example = false;
      continue;
    }
    size_t indent = line.find_first_not_of(' ');
    if (text_indent == std::string::npos) text_indent = indent;
    if (indent <= text_indent) {
      in_example = false;
      continue;
    }
    if (!in_example) examples.push_back({});
    in_example = true;
    AddLine(examples.back(), line.substr(indent), static_cast<int>(i + 1));
  }
  return examples;
}

// Runs every step of `examples` in `dir` with `env`; each must succeed and print its output.
void RunAll(const std::vector<Example>& examples, const fs::path& dir, const std::vector<std::string>& env,
            const std::string& document) {
  for (const Example& example : examples) {
    for (const Step& step : example.steps) {
      SCOPED_TRACE(document + " line " + std::to_string(step.line) + ": $ " + step.command);
      run_command::Result r = Shell(step.command, dir, env, example.typed, 100000);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(Matches(step.output, 0, Lines(r.out), 0))
          << "printed:\n" << r.out << "\nwhere the document shows:\n"
          << ::testing::PrintToString(step.output);
    }
  }
}

// A place for one document's examples: a home, and the search path a user has, with
// $HOME/.local/bin first.
struct Reader {
  run_command::TempTree home, work;
  std::vector<std::string> Environment() const {
    return run_command::CleanEnvironment(
        home.path.string(), (home.path / ".local/bin").string() + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  }
};

// The project's own entries at the top of the tree, all that its commands use; nothing
// else of the real tree is linked in, so no example writes into a reader's own files there.
const char* const kTreeEntries[] = {"Makefile", "CMakeLists.txt", "README.md", "app",  "console", "platform",
                                    "data",     "docs",           "scripts",   "tests", "bench",  "fuzz",
                                    "tools",    "packaging",      "LICENSE"};

// A file of what the build makes its programs from that changed after the last build, or
// empty. The README's make commands would then build again under the running tests. The
// last build is the newest of what it writes at the build's top and beside the tests (not
// what installing and packing leave there).
// Whether only the Windows or the web build makes anything of `path` (the web build's tests
// and their npm packages included): this build never rebuilds for it.
bool OnlyForAnotherBuild(const fs::path& path) {
  const std::string name = path.filename().string(), folder = path.parent_path().filename().string();
  const std::string whole = path.generic_string();
  return name.rfind("windows", 0) == 0 || name.rfind("README-windows", 0) == 0 || folder == "windows" ||
         (folder == "probes" && path.parent_path().parent_path().filename() == "wine") ||
         name.rfind("web", 0) == 0 || whole.find("/platform/web/") != std::string::npos ||
         whole.find("/tests/web/") != std::string::npos;
}

std::string ChangedSinceTheBuild() {
  fs::file_time_type built = fs::file_time_type::min();
  for (const char* dir : {NESTMATE_BINARY_DIR, NESTMATE_BINARY_DIR "/tests"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || path.filename() == "install_manifest.txt" || path.extension() == ".deb")
        continue;
      built = std::max(built, entry.last_write_time());
    }
  }
  for (const char* entry : {"CMakeLists.txt", "app", "console", "platform", "tests", "tools", "bench", "fuzz",
                            "packaging", "docs", "LICENSE"}) {
    fs::path top = fs::path(NESTMATE_SOURCE_DIR) / entry;
    if (fs::is_regular_file(top) && fs::last_write_time(top) > built) return top.string();
    if (!fs::is_directory(top)) continue;
    for (const auto& file : fs::recursive_directory_iterator(top))
      if (file.is_regular_file() && file.last_write_time() > built && !OnlyForAnotherBuild(file.path()))
        return file.path().string();
  }
  return {};
}

TEST(DocExamples, Readme) {
  std::vector<Example> examples = ReadmeExamples(run_command::ReadFile(NESTMATE_SOURCE_DIR "/README.md"));
  ASSERT_FALSE(examples.empty());
  ASSERT_EQ(ChangedSinceTheBuild(), "") << "changed after the build: build and run the tests again";
  Reader reader;
  // A copy of the tree's top whose build/ is this build, so that `make` finds it built.
  for (const char* entry : kTreeEntries) {
    fs::path source = fs::path(NESTMATE_SOURCE_DIR) / entry;
    if (fs::exists(source)) fs::create_symlink(source, reader.work.path / entry);
  }
  fs::create_directory_symlink(NESTMATE_BINARY_DIR, reader.work.path / "build");
  RunAll(examples, reader.work.path, reader.Environment(), "README.md");
}

TEST(DocExamples, ManualPage) {
  const std::string page = NESTMATE_BINARY_DIR "/nestmate.1";  // as installed: the version filled in
  Reader reader;
  run_command::Result rendered = Shell("groff -man -Tutf8 -ww -P-cbou " + Quoted(page), ".", reader.Environment());
  ASSERT_EQ(rendered.status, 0) << rendered.out;
  std::vector<Example> examples = ManualExamples(rendered.out);
  // Every example block of the source is one of those found, so none goes unrun.
  std::string source = run_command::ReadFile(page);
  size_t blocks = 0;
  for (size_t at = source.find("\n.EX\n"); at != std::string::npos; at = source.find("\n.EX\n", at + 1)) ++blocks;
  ASSERT_EQ(examples.size(), blocks) << rendered.out;
  run_command::Result installed = Shell("cmake --install " + Quoted(NESTMATE_BINARY_DIR) + " --prefix " +
                                            Quoted((reader.home.path / ".local").string()),
                                        ".", reader.Environment());
  ASSERT_EQ(installed.status, 0) << installed.out;
  RunAll(examples, reader.work.path, reader.Environment(), "nestmate.1 as rendered,");
}

// The page renders without a single warning from the formatter.
TEST(DocExamples, ManualPageRendersCleanly) {
  Reader reader;
  run_command::Result r =
      Shell("groff -man -Tutf8 -ww -z " + Quoted(NESTMATE_BINARY_DIR "/nestmate.1"), ".", reader.Environment());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
