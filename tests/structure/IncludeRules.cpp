#include "structure/IncludeRules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <cctype>
#include <iterator>
#include <sstream>

namespace structure {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 5> kCheckedRoots = {"platform", "engine", "title", "launchers", "tools"};

bool IsCheckedRoot(const std::string& segment) {
  return std::find_if(kCheckedRoots.begin(), kCheckedRoots.end(),
                      [&](const char* root) { return segment == root; }) != kCheckedRoots.end();
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& part : fs::path(path)) out.push_back(part.string());
  return out;
}

// The third-party libraries the checker knows: the name the table of
// ARCHITECTURE.md gives each, and how a CMakeLists.txt links it (an imported
// target, or a pkg-config module of a PkgConfig:: target).
struct OutsideLibrary {
  const char* name;
  const char* link;
};

constexpr std::array<OutsideLibrary, 7> kOutsideLibraries = {{
    {"threads", "Threads::Threads"},
    {"FreeType", "freetype2"},
    {"fontconfig", "fontconfig"},
    {"SDL2", "SDL2::SDL2"},
    {"Xlib", "X11::X11"},
    {"cairo", "cairo"},
    {"libjpeg", "JPEG::JPEG"},
}};

const OutsideLibrary* OutsideLibraryLinkedAs(const std::string& link) {
  for (const OutsideLibrary& library : kOutsideLibraries) {
    if (link == library.link) return &library;
  }
  return nullptr;
}

// A header from outside the tree. A third-party library's headers appear
// only in the .cpp files of the libraries that link it (privately, so that
// its headers stay invisible above them): `library` names it. Processor and
// operating-system queries (library null) belong to the platform layer and
// the tools' programs, whatever they link.
struct HeaderRule {
  const char* group;
  const char* library;
};

const HeaderRule kSdl = {"SDL", "SDL2::SDL2"};
const HeaderRule kFreeType = {"FreeType", "freetype2"};
const HeaderRule kFontconfig = {"fontconfig", "fontconfig"};
const HeaderRule kCairo = {"cairo", "cairo"};
const HeaderRule kXlib = {"Xlib", "X11::X11"};
const HeaderRule kJpeg = {"libjpeg", "JPEG::JPEG"};
const HeaderRule kProcessorQuery = {"a processor query", nullptr};
const HeaderRule kOperatingSystem = {"an operating-system interface", nullptr};

// The rule for an outside header by its name (as written between the angle
// brackets or quotes, or the macro), null when the header is free to use
// (the standard library, SIMD intrinsics, GoogleTest...).
const HeaderRule* RuleForHeader(const std::string& name, bool isMacro) {
  if (isMacro) return StartsWith(name, "FT_") ? &kFreeType : nullptr;
  if (name == "SDL.h" || StartsWith(name, "SDL2/") || (StartsWith(name, "SDL_") && EndsWith(name, ".h"))) {
    return &kSdl;
  }
  if (name == "ft2build.h" || StartsWith(name, "freetype/") || StartsWith(name, "freetype2/")) return &kFreeType;
  if (StartsWith(name, "fontconfig/")) return &kFontconfig;
  if (name == "cairo.h" || StartsWith(name, "cairo-") || StartsWith(name, "cairo/")) return &kCairo;
  if (StartsWith(name, "X11/")) return &kXlib;
  if (name == "jpeglib.h" || name == "jerror.h" || name == "jconfig.h" || name == "jmorecfg.h" ||
      name == "turbojpeg.h") {
    return &kJpeg;
  }
  if (name == "cpuid.h" || name == "x86intrin.h" || name == "ia32intrin.h" || name == "sys/auxv.h") {
    return &kProcessorQuery;
  }
  static const std::array<const char*, 14> kSystemHeaders = {
      "unistd.h", "fcntl.h", "dirent.h", "dlfcn.h", "poll.h",    "pthread.h", "sched.h",
      "spawn.h",  "pwd.h",   "grp.h",    "termios.h", "strings.h", "syslog.h", "ifaddrs.h"};
  for (const char* header : kSystemHeaders) {
    if (name == header) return &kOperatingSystem;
  }
  static const std::array<const char*, 5> kSystemFolders = {"sys/", "linux/", "asm/", "netinet/", "arpa/"};
  for (const char* folder : kSystemFolders) {
    if (StartsWith(name, folder)) return &kOperatingSystem;
  }
  return nullptr;
}

// The platform layer and the tools' programs query the processor and the
// operating system; everything else asks the platform layer.
bool MayQueryTheSystem(const BuildTarget& target) {
  return target.folder == "platform" || StartsWith(target.folder, "platform/") || target.folder == "tools" ||
         StartsWith(target.folder, "tools/");
}

std::optional<std::string> CheckOutsideHeader(const BuildGraph& graph, const BuildTarget& from, bool isSource,
                                              const std::string& name, bool isMacro) {
  const HeaderRule* rule = RuleForHeader(name, isMacro);
  if (rule == nullptr) return std::nullopt;
  const std::string header = std::string(rule->group) + " header " + name;
  if (rule->library == nullptr) {
    if (MayQueryTheSystem(from)) return std::nullopt;
    return header + " belongs in platform/ (or the tools' programs) only: call or add a function of the platform "
                    "layer for it";
  }
  if (isSource && from.outside.count(rule->library) != 0) return std::nullopt;
  std::string linkers;
  for (const auto& [targetName, target] : graph.Targets()) {
    if (target.outside.count(rule->library) == 0) continue;
    linkers += (linkers.empty() ? "" : ", ") + target.folder + "/*.cpp";
  }
  const OutsideLibrary* library = OutsideLibraryLinkedAs(rule->library);
  return header + " belongs only in the .cpp files of a library that links " +
         (library != nullptr ? library->name : rule->library) + " itself (" +
         (linkers.empty() ? std::string("none does") : linkers) + "), never in a header" +
         (isSource ? ": " + from.name + " does not link " + rule->library + " (see " + from.CMakeFile() + ")"
                   : std::string());
}

bool IsSourceFile(const std::string& path) { return EndsWith(path, ".cpp") || EndsWith(path, ".c"); }

bool IsScannedExtension(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c" || ext == ".inl";
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool IsHeaderFile(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".inl";
}

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// What a line leaves open for the next: a block comment, or a raw string
// literal (with the text that ends it, ")delimiter\"").
struct OpenText {
  bool inBlock = false;
  std::string rawEnd;
};

// The identifier or number just before `at` in `line` ("u8R" in u8R"(...)").
std::string TokenBefore(const std::string& line, size_t at) {
  size_t start = at;
  while (start > 0 && IsIdentifierChar(line[start - 1])) --start;
  return line.substr(start, at - start);
}

// Removes a trailing line comment and block comments that open and close on
// the line; `open` carries an open block comment or raw string to the next
// line. String and character literals are kept as written but read past, so
// that a "/*" or "//" in one starts no comment; the text of a raw string
// that began on an earlier line is left out (a line in it is no directive).
std::string StripComments(const std::string& line, OpenText& open) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (open.inBlock) {
      const size_t end = line.find("*/", i);
      if (end == std::string::npos) return out;
      open.inBlock = false;
      i = end + 2;
      out += ' ';
      continue;
    }
    if (!open.rawEnd.empty()) {
      const size_t end = line.find(open.rawEnd, i);
      if (end == std::string::npos) return out;
      i = end + open.rawEnd.size();
      open.rawEnd.clear();
      out += "\"\"";
      continue;
    }
    if (line.compare(i, 2, "//") == 0) break;
    if (line.compare(i, 2, "/*") == 0) {
      open.inBlock = true;
      i += 2;
      continue;
    }
    const char c = line[i];
    const std::string token = (c == '"' || c == '\'') ? TokenBefore(line, i) : std::string();
    if (c == '"' && (token == "R" || token == "LR" || token == "uR" || token == "UR" || token == "u8R")) {
      const size_t paren = line.find('(', i + 1);
      if (paren != std::string::npos) {
        out += line.substr(i, paren + 1 - i);
        open.rawEnd = ")" + line.substr(i + 1, paren - i - 1) + "\"";
        i = paren + 1;
        continue;
      }
    }
    // A quote after a digit's token is a digit separator (1'000), not a literal.
    if (c == '"' || (c == '\'' && (token.empty() || std::isdigit(static_cast<unsigned char>(token[0])) == 0))) {
      size_t j = i + 1;
      while (j < line.size() && line[j] != c) j += line[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, line.size());
      out += line.substr(i, j - i);
      i = j;
      continue;
    }
    out += line[i++];
  }
  return out;
}

// A line that starts (at namespace scope, so in the first column) with
// "class" or "struct" and a name, after an optional template head.
struct ClassLine {
  std::string name;
  bool declaration = false;  // "class X;"
  bool definition = false;   // "class X {", "class X : Base", "class X final", "class X" (brace below)
};

std::optional<ClassLine> ParseClassLine(const std::string& line) {
  size_t i = 0;
  auto skipSpaces = [&] {
    while (i < line.size() && IsSpace(line[i])) ++i;
  };
  auto word = [&](const char* expected) {
    const size_t n = std::char_traits<char>::length(expected);
    if (line.compare(i, n, expected) != 0 || (i + n < line.size() && IsIdentifierChar(line[i + n]))) return false;
    i += n;
    return true;
  };
  if (word("template")) {
    skipSpaces();
    if (i >= line.size() || line[i] != '<') return std::nullopt;
    int depth = 0;
    for (; i < line.size(); ++i) {
      if (line[i] == '<') ++depth;
      if (line[i] == '>' && --depth == 0) break;
    }
    if (i >= line.size()) return std::nullopt;
    ++i;
    skipSpaces();
  }
  if (!word("class") && !word("struct")) return std::nullopt;
  if (i >= line.size() || !IsSpace(line[i])) return std::nullopt;
  skipSpaces();
  if (line.compare(i, 2, "[[") == 0) {
    const size_t close = line.find("]]", i);
    if (close == std::string::npos) return std::nullopt;
    i = close + 2;
    skipSpaces();
  }
  const size_t nameStart = i;
  while (i < line.size() && IsIdentifierChar(line[i])) ++i;
  if (i == nameStart || std::isdigit(static_cast<unsigned char>(line[nameStart])) != 0) return std::nullopt;
  ClassLine out;
  out.name = line.substr(nameStart, i - nameStart);
  skipSpaces();
  const std::string rest = line.substr(i);
  if (rest == ";") {
    out.declaration = true;
  } else if (rest.empty() || rest[0] == '{' || (rest[0] == ':' && rest.compare(0, 2, "::") != 0)) {
    out.definition = true;
  } else if (word("final")) {
    out.definition = true;
  } else {
    return std::nullopt;
  }
  return out;
}

// Each line of `text` as the compiler reads it, with its comments removed
// and the number of its first line: a line ending in a backslash is joined
// to the next before comments are taken out ("#include \" and the name on
// the next line is one directive).
template <typename Visit>
void ForEachCodeLine(const std::string& text, Visit visit) {
  std::istringstream in(text);
  std::string raw;
  OpenText open;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    const int first = ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string next;
    while (!raw.empty() && raw.back() == '\\' && std::getline(in, next)) {
      ++lineNumber;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      raw.pop_back();
      raw += next;
    }
    if (!raw.empty() && raw.back() == '\\') raw.pop_back();  // a backslash ending the file
    std::string line = StripComments(raw, open);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    visit(first, line);
  }
}

// A preprocessor directive of a line of code: its name ("include",
// "define") and the rest of the line, trimmed.
struct Directive {
  std::string name;
  std::string operand;
};

std::optional<Directive> ParseDirective(const std::string& code) {
  const std::string line = Trim(code);
  size_t i = 0;
  if (StartsWith(line, "#")) {
    i = 1;
  } else if (StartsWith(line, "%:")) {  // the digraph of '#'
    i = 2;
  } else {
    return std::nullopt;
  }
  while (i < line.size() && IsSpace(line[i])) ++i;
  const size_t nameStart = i;
  while (i < line.size() && IsIdentifierChar(line[i])) ++i;
  return Directive{line.substr(nameStart, i - nameStart), Trim(line.substr(i))};
}

// The directive of an include line of code ("<SDL.h>", "\"a/b.h\"",
// "FT_FREETYPE_H"), or nothing for any other line. #include_next and #import
// include a file as #include does.
std::optional<std::string> IncludeDirective(const std::string& code) {
  const auto directive = ParseDirective(code);
  if (!directive || (directive->name != "include" && directive->name != "include_next" && directive->name != "import")) {
    return std::nullopt;
  }
  return directive->operand;
}

// The macros an #include may name: FreeType's FT_..._H, which its
// ft2build.h defines to its own headers (#include FT_FREETYPE_H is how
// FreeType is included). Any other macro hides which file it includes.
bool IsAllowedIncludeMacro(const std::string& name) {
  return name.size() > 5 && StartsWith(name, "FT_") && EndsWith(name, "_H") &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return IsIdentifierChar(c) && std::islower(static_cast<unsigned char>(c)) == 0;
         });
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Normal(const fs::path& path) { return path.lexically_normal().generic_string(); }

// One command of a CMakeLists.txt: its name in lower case and its arguments
// (quotes removed; nested parentheses kept as arguments of their own).
struct CMakeCommand {
  std::string name;
  std::vector<std::string> args;
};

std::vector<CMakeCommand> ParseCMake(const std::string& text) {
  std::vector<CMakeCommand> out;
  size_t i = 0;
  const auto skipComment = [&] {
    while (i < text.size() && text[i] != '\n') ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      skipComment();
      continue;
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_')) {
      ++i;
      continue;
    }
    CMakeCommand command;
    while (i < text.size() && IsIdentifierChar(text[i])) {
      command.name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    }
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '(') continue;
    ++i;
    int depth = 1;
    std::string arg;
    const auto endArg = [&] {
      if (!arg.empty()) command.args.push_back(arg);
      arg.clear();
    };
    while (i < text.size() && depth > 0) {
      const char a = text[i];
      if (a == '#') {
        endArg();
        skipComment();
      } else if (a == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) arg += text[i];
        ++i;
      } else if (a == '(') {
        ++depth;
        endArg();
        ++i;
      } else if (a == ')') {
        --depth;
        endArg();
        ++i;
      } else if (std::isspace(static_cast<unsigned char>(a)) != 0) {
        endArg();
        ++i;
      } else {
        arg += a;
        ++i;
      }
    }
    out.push_back(std::move(command));
  }
  return out;
}

// A source argument of a program, relative to the source root, or empty for
// one built from a variable the checker does not know.
std::string SourceArgument(const std::string& folder, std::string arg) {
  const std::string current = "${CMAKE_CURRENT_SOURCE_DIR}/";
  if (StartsWith(arg, current)) arg = arg.substr(current.size());
  if (arg.find("${") != std::string::npos || arg.find("$<") != std::string::npos) return std::string();
  return Normal(fs::path(folder) / arg);
}

bool IsLinkKeyword(const std::string& arg) {
  return arg == "PUBLIC" || arg == "PRIVATE" || arg == "INTERFACE";
}

// The libraries `target` links directly that none of its other links
// reaches: the shortest list with the same reach.
std::vector<std::string> MinimalLinks(const BuildGraph& graph, const BuildTarget& target) {
  std::vector<std::string> out;
  for (const std::string& link : target.links) {
    if (graph.Find(link) == nullptr || std::find(out.begin(), out.end(), link) != out.end()) continue;
    bool covered = false;
    for (const std::string& other : target.links) {
      const BuildTarget* t = graph.Find(other);
      if (other != link && t != nullptr && t->reach.count(link) != 0) covered = true;
    }
    if (!covered) out.push_back(link);
  }
  return out;
}

std::string Join(const std::set<std::string>& names, const char* separator = ", ") {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : separator) + name;
  return out;
}

std::vector<std::string> SplitCells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

std::vector<std::string> Backticked(const std::string& text) {
  std::vector<std::string> out;
  for (size_t open = text.find('`'); open != std::string::npos;) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    out.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return out;
}

}  // namespace

BuildGraph BuildGraph::Parse(const std::map<std::string, std::string>& lists) {
  BuildGraph graph;
  std::map<std::string, std::set<std::string>> pkgModules;  // "PkgConfig::FONTS" -> {"freetype2", ...}
  std::vector<std::pair<std::string, std::vector<std::string>>> extraLinks;
  for (const auto& [folder, text] : lists) {
    for (const CMakeCommand& command : ParseCMake(text)) {
      if (command.args.empty()) continue;
      const std::string& name = command.args[0];
      const std::vector<std::string> rest(command.args.begin() + 1, command.args.end());
      if (command.name == "pkg_check_modules") {
        std::set<std::string>& modules = pkgModules["PkgConfig::" + name];
        for (const std::string& arg : rest) {
          if (arg == "REQUIRED" || arg == "QUIET" || arg == "IMPORTED_TARGET" || arg == "GLOBAL" ||
              StartsWith(arg, "NO_CMAKE_")) {
            continue;
          }
          modules.insert(arg.substr(0, arg.find_first_of("<>=")));
        }
      } else if (command.name == "ostrevan_library" || command.name == "add_library") {
        BuildTarget& target = graph.targets_[name];
        target.name = name;
        target.folder = folder;
        if (command.name == "ostrevan_library") {
          for (const std::string& arg : rest) {
            if (arg != "DEPS" && arg != "SYSTEM_LIBS") target.links.push_back(arg);
          }
        }
      } else if (command.name == "ostrevan_program" || command.name == "add_executable") {
        BuildTarget& target = graph.targets_[name];
        target.name = name;
        target.folder = folder;
        target.program = true;
        bool inDeps = false;
        for (const std::string& arg : rest) {
          if (arg == "SOURCES" || arg == "DEPS") {
            inDeps = arg == "DEPS";
          } else if (inDeps) {
            target.links.push_back(arg);
          } else if (const std::string source = SourceArgument(folder, arg); !source.empty()) {
            target.sources.push_back(source);
          }
        }
      } else if (command.name == "target_link_libraries") {
        std::vector<std::string> links;
        for (const std::string& arg : rest) {
          if (!IsLinkKeyword(arg)) links.push_back(arg);
        }
        extraLinks.emplace_back(name, links);
      }
    }
  }
  for (const auto& [name, links] : extraLinks) {
    const auto found = graph.targets_.find(name);
    if (found == graph.targets_.end()) continue;  // a target of a folder not read (tests)
    found->second.links.insert(found->second.links.end(), links.begin(), links.end());
  }
  // What each links that is none of ours is a third-party library; a
  // PkgConfig:: target stands for its modules.
  for (auto& [name, target] : graph.targets_) {
    for (const std::string& link : target.links) {
      if (graph.targets_.count(link) != 0) continue;
      target.outside.insert(link);
      const auto modules = pkgModules.find(link);
      if (modules != pkgModules.end()) target.outside.insert(modules->second.begin(), modules->second.end());
    }
  }
  // The reach: links of ours, transitively (DEPS are public in CMake).
  for (auto& [name, target] : graph.targets_) {
    std::vector<std::string> pending = target.links;
    while (!pending.empty()) {
      const std::string next = pending.back();
      pending.pop_back();
      const auto found = graph.targets_.find(next);
      if (found == graph.targets_.end() || found->second.program || !target.reach.insert(next).second) continue;
      pending.insert(pending.end(), found->second.links.begin(), found->second.links.end());
    }
  }
  return graph;
}

BuildGraph BuildGraph::Read(const fs::path& root) {
  std::map<std::string, std::string> lists;
  for (const char* top : kCheckedRoots) {
    const fs::path folder = root / top;
    if (!fs::is_directory(folder)) continue;
    if (fs::is_regular_file(folder / "CMakeLists.txt")) lists[top] = ReadText(folder / "CMakeLists.txt");
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() == "CMakeLists.txt") {
        lists[entry.path().parent_path().lexically_relative(root).generic_string()] = ReadText(entry.path());
      }
    }
  }
  return Parse(lists);
}

const BuildTarget* BuildGraph::Find(const std::string& name) const {
  const auto found = targets_.find(name);
  return found == targets_.end() ? nullptr : &found->second;
}

const BuildTarget* BuildGraph::TargetOf(const std::string& relativePath) const {
  const std::string path = Normal(relativePath);
  for (const auto& [name, target] : targets_) {
    if (std::find(target.sources.begin(), target.sources.end(), path) != target.sources.end()) return &target;
  }
  // The library of the nearest folder that makes one; in a folder of
  // programs alone, the first of them by name.
  for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    const std::string f = folder.generic_string();
    const BuildTarget* program = nullptr;
    for (const auto& [name, target] : targets_) {
      if (target.folder != f) continue;
      if (!target.program) return &target;
      if (program == nullptr) program = &target;
    }
    if (program != nullptr) return program;
  }
  return nullptr;
}

std::optional<std::string> CheckLibraryUse(const BuildTarget& from, const BuildTarget& to) {
  if (from.name == to.name || from.folder == to.folder) return std::nullopt;
  if (to.program) {
    return from.folder + " may not use " + to.folder + " (the program " + to.name + "'s own files; move what " +
           "both need into a library)";
  }
  if (from.reach.count(to.name) != 0) return std::nullopt;
  return from.folder + " may not use " + to.folder + " (" + from.name + " does not link " + to.name + ": see " +
         from.CMakeFile() + ")";
}

std::optional<std::string> CheckInclude(const BuildGraph& graph, const std::string& relativePath,
                                        const std::string& directive, const KnownFiles* files) {
  const std::vector<std::string> fromParts = Segments(relativePath);
  if (fromParts.empty() || !IsCheckedRoot(fromParts[0])) return std::nullopt;
  const std::string d = Trim(directive);
  if (d.empty()) return std::nullopt;
  const BuildTarget* from = graph.TargetOf(relativePath);
  if (from == nullptr) {
    return relativePath + " is built by no library or program: put it in a folder whose CMakeLists.txt makes one";
  }

  bool isMacro = false;
  std::string name;
  if (d.front() == '"') {
    const size_t close = d.find('"', 1);
    if (close == std::string::npos) return std::nullopt;
    const std::string target = d.substr(1, close - 1);
    const std::vector<std::string> parts = Segments(target);
    const bool fromRoot = !parts.empty() && IsCheckedRoot(parts[0]);
    const std::string resolved = Normal(fromRoot ? fs::path(target) : fs::path(relativePath).parent_path() / target);
    if (fromRoot || files == nullptr || files->count(resolved) != 0) {
      const BuildTarget* to = graph.TargetOf(resolved);
      if (to == nullptr) {
        const std::vector<std::string> resolvedParts = Segments(resolved);
        if (!resolvedParts.empty() && IsCheckedRoot(resolvedParts[0])) {
          return "\"" + target + "\" is in no library: no CMakeLists.txt of its folder or above makes one";
        }
        return std::nullopt;  // a file beside the checked folders
      }
      return CheckLibraryUse(*from, *to);
    }
    name = target;  // no file of the tree: found in the system's folders
  } else if (d.front() == '<') {
    const size_t close = d.find('>');
    if (close == std::string::npos) return std::nullopt;
    name = d.substr(1, close - 1);
  } else {
    isMacro = true;  // #include FT_FREETYPE_H and the like
    name = d.substr(0, d.find_first_of(" \t"));
    if (!IsAllowedIncludeMacro(name)) {
      return "#include of the macro " + name + " hides which file it includes: write the file's name (in quotes or " +
             "angle brackets); only FreeType's FT_..._H macros may be included";
    }
  }
  return CheckOutsideHeader(graph, *from, IsSourceFile(relativePath), name, isMacro);
}

void CollectClassDefinitions(const std::string& relativePath, const std::string& text, ClassOwners& owners) {
  const std::vector<std::string> parts = Segments(relativePath);
  if (parts.size() < 2 || !IsCheckedRoot(parts[0])) return;
  const std::string path = Normal(relativePath);
  ForEachCodeLine(text, [&](int, const std::string& line) {
    const auto parsed = ParseClassLine(line);
    if (parsed && parsed->definition) owners[parsed->name].insert(path);
  });
}

std::optional<std::string> CheckForwardDeclaration(const BuildGraph& graph, const std::string& relativePath,
                                                   const std::string& name, const ClassOwners& owners) {
  const BuildTarget* from = graph.TargetOf(relativePath);
  const auto found = owners.find(name);
  if (from == nullptr || found == owners.end()) return std::nullopt;
  std::optional<std::string> refusal;
  for (const std::string& header : found->second) {
    const BuildTarget* owner = graph.TargetOf(header);
    if (owner == nullptr) continue;  // its includes are reported
    auto reason = CheckLibraryUse(*from, *owner);
    if (!reason) return std::nullopt;  // one definition within reach is enough
    if (!refusal) refusal = name + " is defined in " + owner->folder + ": " + *reason;
  }
  return refusal;
}

std::vector<Violation> CheckSource(const BuildGraph& graph, const std::string& relativePath, const std::string& text,
                                   const ClassOwners& owners, const KnownFiles* files) {
  std::vector<Violation> out;
  ForEachCodeLine(text, [&](int lineNumber, const std::string& code) {
    const auto parsed = ParseClassLine(code);
    if (parsed && parsed->declaration) {
      if (auto reason = CheckForwardDeclaration(graph, relativePath, parsed->name, owners)) {
        out.push_back({relativePath, lineNumber, code, *reason, true});
      }
      return;
    }
    // FreeType's include macros are FreeType's: one of ours under their
    // name would include what it likes past the check above.
    if (const auto parsed = ParseDirective(code); parsed && (parsed->name == "define" || parsed->name == "undef")) {
      const std::vector<std::string> parts = Segments(relativePath);
      const std::string& operand = parsed->operand;
      const std::string macro = operand.substr(
          0, static_cast<size_t>(std::find_if_not(operand.begin(), operand.end(), IsIdentifierChar) - operand.begin()));
      if (!parts.empty() && IsCheckedRoot(parts[0]) && IsAllowedIncludeMacro(macro)) {
        out.push_back({relativePath, lineNumber, code,
                       "defines FreeType's include macro " + macro + ", which only FreeType's ft2build.h defines", true});
      }
      return;
    }
    const auto directive = IncludeDirective(code);
    if (!directive) return;
    if (auto reason = CheckInclude(graph, relativePath, *directive, files)) {
      out.push_back({relativePath, lineNumber, *directive, *reason});
    }
  });
  return out;
}

std::vector<fs::path> SourceFiles(const fs::path& root) {
  std::vector<fs::path> out;
  for (const char* top : kCheckedRoots) {
    const fs::path folder = root / top;
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && IsScannedExtension(entry.path())) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    out.insert(out.end(), paths.begin(), paths.end());
  }
  return out;
}

// A build folder: one CMake configured (its cache), or one it is configuring
// now (its CMakeFiles come before the cache, with the compiler checks' own
// sources in them), such as a build the test script starts beside the tests.
static bool IsBuildFolder(const fs::path& folder) {
  return fs::exists(folder / "CMakeCache.txt") || fs::exists(folder / "CMakeFiles");
}

std::vector<std::string> UncheckedSourceFolders(const fs::path& root) {
  // The folders of test code: they reach into every library to check it.
  static const std::array<const char*, 3> kTestCodeRoots = {"tests", "fuzz", "bench"};
  const auto isSource = [](const fs::path& path) {
    static const std::array<const char*, 10> kExtensions = {".h",  ".hh",  ".hpp", ".hxx", ".c",
                                                            ".cc", ".cpp", ".cxx", ".inl", ".ipp"};
    const std::string ext = path.extension().string();
    return std::find_if(kExtensions.begin(), kExtensions.end(), [&](const char* e) { return ext == e; }) !=
           kExtensions.end();
  };
  std::string checked;
  for (const char* r : kCheckedRoots) checked += (checked.empty() ? "" : ", ") + std::string(r);
  std::vector<std::string> out;
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(root)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& path : entries) {
    const std::string name = path.filename().string();
    if (name.empty() || name[0] == '.' || IsCheckedRoot(name) ||
        std::find_if(kTestCodeRoots.begin(), kTestCodeRoots.end(), [&](const char* r) { return name == r; }) !=
            kTestCodeRoots.end()) {
      continue;
    }
    std::string found;
    if (fs::is_regular_file(path)) {
      if (isSource(path)) found = name;
    } else if (fs::is_directory(path) && !IsBuildFolder(path)) {
      for (auto it = fs::recursive_directory_iterator(path); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && (it->path().filename().string().rfind('.', 0) == 0 || IsBuildFolder(it->path()))) {
          it.disable_recursion_pending();  // hidden folders and build folders are not the tree's
        } else if (it->is_regular_file() && isSource(it->path())) {
          found = it->path().lexically_relative(root).generic_string();
          break;
        }
      }
    }
    if (found.empty()) continue;
    out.push_back(found + ": a source outside the folders the layering check reads (" + checked +
                  ") and the folders of test code (tests, fuzz, bench), so its includes go unchecked: put it in " +
                  "one of those, or add its folder to kCheckedRoots in tests/structure/IncludeRules.cpp");
  }
  return out;
}

std::vector<Violation> CheckTree(const fs::path& root, const BuildGraph& graph) {
  struct Source {
    std::string relative;
    std::string text;
  };
  std::vector<Source> sources;
  ClassOwners owners;
  KnownFiles files;
  for (const fs::path& file : SourceFiles(root)) {
    Source source{file.lexically_relative(root).generic_string(), ReadText(file)};
    if (IsHeaderFile(file)) CollectClassDefinitions(source.relative, source.text, owners);
    files.insert(source.relative);
    sources.push_back(std::move(source));
  }
  std::vector<Violation> out;
  for (const Source& source : sources) {
    for (Violation& v : CheckSource(graph, source.relative, source.text, owners, &files)) out.push_back(std::move(v));
  }
  return out;
}

std::vector<Violation> CheckTree(const fs::path& root) { return CheckTree(root, BuildGraph::Read(root)); }

std::string Describe(const Violation& violation) {
  return violation.file + ":" + std::to_string(violation.line) + ": " +
         (violation.declaration ? std::string() : std::string("#include ")) + violation.directive + ": " +
         violation.reason;
}

std::vector<std::string> CheckUseTable(const std::string& markdown, const BuildGraph& graph) {
  std::vector<std::string> out;
  const std::string heading = "What each may use:";
  const size_t at = markdown.find("\n" + heading + "\n");
  if (at == std::string::npos) return {"ARCHITECTURE.md has no line \"" + heading + "\" before its table"};
  std::istringstream in(markdown.substr(at + heading.size() + 2));
  std::set<std::string> rowsSeen;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (rows == 0 && !line.empty() && line[0] == '#') break;  // the next section: no table
    if (rows == 0 && (line.empty() || line[0] != '|')) continue;  // what is said before the table
    if (line.empty() || line[0] != '|') break;
    if (++rows <= 2) continue;  // the heading and its rule
    const std::vector<std::string> cells = SplitCells(line);
    const std::vector<std::string> names = cells.empty() ? std::vector<std::string>() : Backticked(cells[0]);
    if (cells.size() < 3 || names.empty()) {
      out.push_back("row \"" + line + "\": write | `library` (folder) | `library`, ... | outside libraries |");
      continue;
    }
    for (const std::string& rowName : names) {
      const BuildTarget* target = graph.Find(rowName);
      if (target == nullptr) {
        out.push_back("row of `" + rowName + "`: no CMakeLists.txt makes " + rowName);
        continue;
      }
      if (!rowsSeen.insert(target->name).second) out.push_back("`" + target->name + "` has two rows");
      // What the row lets it use: each library named and all that one reaches.
      std::set<std::string> reach;
      bool named = true;
      for (const std::string& use : Backticked(cells[1])) {
        const BuildTarget* used = graph.Find(use);
        if (used == nullptr || used->program) {
          out.push_back("row of `" + target->name + "`: `" + use + "` is no library that CMake makes");
          named = false;
          continue;
        }
        reach.insert(use);
        reach.insert(used->reach.begin(), used->reach.end());
      }
      if (named && reach != target->reach) {
        std::set<std::string> extra;
        std::set<std::string> missing;
        std::set_difference(reach.begin(), reach.end(), target->reach.begin(), target->reach.end(),
                            std::inserter(extra, extra.end()));
        std::set_difference(target->reach.begin(), target->reach.end(), reach.begin(), reach.end(),
                            std::inserter(missing, missing.end()));
        std::string minimal;
        for (const std::string& link : MinimalLinks(graph, *target)) {
          minimal += (minimal.empty() ? "`" : ", `") + link + "`";
        }
        out.push_back("row of `" + target->name + "` differs from what " + target->CMakeFile() + " links" +
                      (extra.empty() ? std::string() : "; it lets it use " + Join(extra) + ", which it does not link") +
                      (missing.empty() ? std::string() : "; it leaves out " + Join(missing) + ", which it links") +
                      ": write " + (minimal.empty() ? std::string("nothing") : minimal) + " in its second column");
      }
      // The third-party libraries it links itself, by the names of kOutsideLibraries.
      std::set<std::string> written;
      std::istringstream outside(cells[2]);
      for (std::string name; std::getline(outside, name, ',');) {
        if (!Trim(name).empty()) written.insert(Trim(name));
      }
      std::set<std::string> linked;
      for (const std::string& link : target->outside) {
        if (const OutsideLibrary* library = OutsideLibraryLinkedAs(link)) {
          linked.insert(library->name);
        } else if (!StartsWith(link, "PkgConfig::")) {
          out.push_back("`" + target->name + "` links " + link + ", which tests/structure/IncludeRules.cpp has no " +
                        "name for: add it to kOutsideLibraries");
        }
      }
      if (written != linked) {
        out.push_back("row of `" + target->name + "` names the outside libraries \"" + Join(written) + "\"; " +
                      target->CMakeFile() + " links \"" + Join(linked) + "\": write those in its third column");
      }
    }
  }
  for (const auto& [name, target] : graph.Targets()) {
    if (!target.program && rowsSeen.count(name) == 0) {
      out.push_back("library `" + name + "` (" + target.folder + ") has no row in the table \"" + heading +
                    "\" of ARCHITECTURE.md: add one");
    }
  }
  return out;
}

}  // namespace structure
