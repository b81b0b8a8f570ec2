// code_shape.cpp: developer probe for the shape of the code: the include arrows between
// modules (a module is a folder and a file stem: x.h with x.cpp), the cycles among them, the
// arrows that go against the layers, and the longest functions.
//
//   code_shape [--functions N] [ROOT]
//
// ROOT is the source tree (default: the current directory). Prints the arrows, then every
// cycle and every arrow against the layers (app over console over platform; app reaches
// platform only from main.cpp), then every system header that console/ includes (it builds
// on the platform seam alone: `<x.h>` is the system's, the standard library's are `<x>`),
// then every machine's system header (<windows.h>, <unistd.h>, <sys/...>, ...) included outside
// that machine's folder (platform/posix/, platform/windows/, platform/web/), and every include
// of a machine's folder from outside it, then the N longest functions (default 15). Exits 1
// when there is a cycle, an arrow against the layers, a system header in console/ or a
// machine's header or folder reached from outside it, so that it can serve as a check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kFolders[] = {"app", "console", "platform"};

// The layer of a folder: higher layers may include lower ones only.
int LayerOf(const std::string& module) {
  if (module.starts_with("app/")) return 3;
  if (module.starts_with("console/")) return 2;
  if (module.starts_with("platform/")) return 1;
  return 0;
}

// The machine folder a path lies in ("platform/posix/"), or "" for the portable code.
std::string MachineOf(const std::string& path) {
  for (const char* folder : {"platform/posix/", "platform/windows/", "platform/web/"}) {
    if (path.starts_with(folder)) return folder;
  }
  return "";
}

// The system headers that only a machine's own folder may include.
bool IsMachineHeader(const std::string& written) {
  const std::string header = written.substr(1, written.size() - 2);  // without the brackets
  for (const char* name : {"windows.h", "unistd.h", "termios.h", "poll.h", "fcntl.h", "emscripten.h"}) {
    if (header == name) return true;
  }
  return header.starts_with("sys/") || header.starts_with("linux/") || header.starts_with("emscripten/");
}

// "console/text_screen.cpp" -> "console/text_screen".
std::string ModuleOf(const std::string& path) {
  std::string stem = path.substr(0, path.rfind('.'));
  return stem;
}

struct Source {
  std::string path;                   // relative to the root
  std::vector<std::string> includes;  // quoted includes, as written
  std::vector<std::string> system_headers;  // <x.h> includes, as written
  std::vector<std::string> lines;
};

std::vector<Source> ReadSources(const fs::path& root) {
  std::vector<Source> sources;
  for (const char* folder : kFolders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      Source source;
      source.path = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        source.lines.push_back(line);
        if (line.starts_with("#include <") && line.find(".h>") != std::string::npos) {
          source.system_headers.push_back(line.substr(9, line.find('>') - 8));
        }
        const size_t open = line.find("#include \"");
        if (open != 0) continue;
        const size_t close = line.find('"', open + 10);
        if (close != std::string::npos) source.includes.push_back(line.substr(open + 10, close - open - 10));
      }
      sources.push_back(std::move(source));
    }
  }
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return sources;
}

using Graph = std::map<std::string, std::set<std::string>>;

// The strongly connected components with more than one module (Tarjan).
std::vector<std::vector<std::string>> CyclesOf(const Graph& graph) {
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> cycles;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    auto it = graph.find(v);
    if (it != graph.end()) {
      for (const std::string& w : it->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack.count(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      component.push_back(w);
    } while (w != v);
    if (component.size() > 1) {
      std::sort(component.begin(), component.end());
      cycles.push_back(component);
    }
  };
  for (const auto& [v, _] : graph) {
    if (!index.count(v)) visit(v);
  }
  return cycles;
}

// Functions as this code base writes them: a line at column 0 that opens a body with "{" at
// its end, closed by a "}" at column 0. Good enough for a ranking.
struct FunctionLength {
  std::string where;
  std::string head;
  int lines;
};

std::vector<FunctionLength> FunctionsOf(const std::vector<Source>& sources) {
  std::vector<FunctionLength> found;
  for (const Source& source : sources) {
    if (!source.path.ends_with(".cpp")) continue;
    for (size_t i = 0; i < source.lines.size(); ++i) {
      const std::string& line = source.lines[i];
      if (line.empty() || line[0] == ' ' || line[0] == '}' || line[0] == '#' || line[0] == '/') continue;
      if (!line.ends_with("{") || line.find('(') == std::string::npos) continue;
      if (line.starts_with("namespace") || line.starts_with("struct") || line.starts_with("class") ||
          line.find(" = ") != std::string::npos) {
        continue;
      }
      size_t end = i + 1;
      while (end < source.lines.size() && !source.lines[end].starts_with("}")) ++end;
      std::string head = line.substr(0, line.find('('));
      found.push_back({source.path + ":" + std::to_string(i + 1), head, static_cast<int>(end - i + 1)});
      i = end;
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.lines > b.lines; });
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = ".";
  size_t longest = 15;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--functions" && i + 1 < argc) {
      longest = static_cast<size_t>(std::atoi(argv[++i]));
    } else {
      root = arg;
    }
  }
  const std::vector<Source> sources = ReadSources(root);
  Graph graph;
  std::vector<std::string> against;
  for (const Source& source : sources) {
    const std::string from = ModuleOf(source.path);
    graph[from];
    for (const std::string& included : source.includes) {
      const std::string to = ModuleOf(included);
      if (to == from || LayerOf(to) == 0) continue;
      graph[from].insert(to);
      const bool main_reaches_platform = source.path == "app/main.cpp" && LayerOf(to) == 1;
      const bool skips_console = LayerOf(from) == 3 && LayerOf(to) == 1 && !main_reaches_platform;
      if (LayerOf(to) > LayerOf(from) || skips_console) against.push_back(source.path + " -> " + included);
    }
  }
  size_t arrows = 0;
  std::printf("arrows:\n");
  for (const auto& [from, tos] : graph) {
    for (const std::string& to : tos) std::printf("  %s -> %s\n", from.c_str(), to.c_str());
    arrows += tos.size();
  }
  std::printf("%zu modules, %zu arrows\n", graph.size(), arrows);
  const auto cycles = CyclesOf(graph);
  std::printf("cycles: %zu\n", cycles.size());
  for (const auto& cycle : cycles) {
    std::printf(" ");
    for (const std::string& m : cycle) std::printf(" %s", m.c_str());
    std::printf("\n");
  }
  std::printf("against the layers: %zu\n", against.size());
  for (const std::string& a : against) std::printf("  %s\n", a.c_str());
  std::vector<std::string> system_in_console;
  for (const Source& source : sources) {
    if (!source.path.starts_with("console/")) continue;
    for (const std::string& header : source.system_headers) system_in_console.push_back(source.path + " " + header);
  }
  std::printf("system headers in console/: %zu\n", system_in_console.size());
  for (const std::string& s : system_in_console) std::printf("  %s\n", s.c_str());
  std::vector<std::string> machine_outside;
  for (const Source& source : sources) {
    const std::string machine = MachineOf(source.path);
    if (!machine.empty()) continue;
    for (const std::string& header : source.system_headers) {
      if (IsMachineHeader(header)) machine_outside.push_back(source.path + " " + header);
    }
    for (const std::string& included : source.includes) {
      if (!MachineOf(included).empty()) machine_outside.push_back(source.path + " -> " + included);
    }
  }
  std::printf("machine headers or folders reached from outside the machine's folder: %zu\n", machine_outside.size());
  for (const std::string& s : machine_outside) std::printf("  %s\n", s.c_str());
  const auto functions = FunctionsOf(sources);
  std::printf("longest functions (lines):\n");
  for (size_t i = 0; i < std::min(longest, functions.size()); ++i) {
    std::printf("  %4d  %s  %s\n", functions[i].lines, functions[i].where.c_str(), functions[i].head.c_str());
  }
  return cycles.empty() && against.empty() && system_in_console.empty() && machine_outside.empty() ? 0 : 1;
}
