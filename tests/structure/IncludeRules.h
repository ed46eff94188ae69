// The layering rules of the source tree: which library may include which,
// where third-party and operating-system headers may appear, and which
// classes a library may name in a forward declaration. Which library may use
// which is what the folders' CMakeLists.txt link: the checker reads them, and
// the sources, as text; it compiles nothing.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace structure {

// A library or program as its folder's CMakeLists.txt makes it
// (ostrevan_library, add_library, ostrevan_program, add_executable, with the
// target_link_libraries of the same folder).
struct BuildTarget {
  std::string name;       // "title_tour", "ostrevan-haus"
  std::string folder;     // "title/tour", relative to the source root
  bool program = false;
  std::vector<std::string> sources;  // a program's own sources, relative to the source root
  std::vector<std::string> links;    // what it links, as written (ours and third-party)
  std::set<std::string> reach;       // our libraries it may use: its links and theirs, transitively
  std::set<std::string> outside;     // the third-party libraries it links itself (imported targets and
                                     // pkg-config modules: "SDL2::SDL2", "cairo")

  std::string CMakeFile() const { return folder + "/CMakeLists.txt"; }
};

// Every library and program of the checked folders, from their CMakeLists.txt.
class BuildGraph {
 public:
  // `lists`: the text of each CMakeLists.txt, by its folder relative to the
  // source root ("title/tour").
  static BuildGraph Parse(const std::map<std::string, std::string>& lists);
  // Reads every CMakeLists.txt under the checked folders of root.
  static BuildGraph Read(const std::filesystem::path& root);

  const std::map<std::string, BuildTarget>& Targets() const { return targets_; }
  const BuildTarget* Find(const std::string& name) const;
  // The target that builds the file at `relativePath`: the program that
  // lists it among its sources, else the library of the nearest folder above
  // it that makes one (in a folder of programs alone, the first of them by
  // name); null for a file of no target.
  const BuildTarget* TargetOf(const std::string& relativePath) const;

 private:
  std::map<std::string, BuildTarget> targets_;
};

// Why `from` may not use the library `to`, or nothing when it may.
std::optional<std::string> CheckLibraryUse(const BuildTarget& from, const BuildTarget& to);

// The files of the tree, relative to the source root: a quoted include that
// names none of them is a header from outside the tree.
using KnownFiles = std::set<std::string>;

// Why `relativePath` may not contain the include directive `directive` (the
// text after "#include", e.g. "\"engine/windows/VWindow.h\"" or "<SDL.h>"), or
// nothing when it may. Quoted includes are taken from the source root when
// they start with a checked folder, else from the including file's folder;
// with `files`, one that names none of them (and does not start with a
// checked folder) is an outside header and held against the outside
// headers' rules by its name. Without `files` every quoted name is taken as
// a file of the tree.
std::optional<std::string> CheckInclude(const BuildGraph& graph, const std::string& relativePath,
                                        const std::string& directive, const KnownFiles* files = nullptr);

// The classes and structs defined at namespace scope in the headers of the
// tree: each name with the headers (relative paths) that define a class of
// that name.
using ClassOwners = std::map<std::string, std::set<std::string>>;

// Adds the classes the header `relativePath` defines. A definition starts a
// line ("class X {", "struct X : Base", "class X final", or the name alone
// with its brace on the next line); nested classes are indented and not
// taken. Headers outside the checked folders are not taken.
void CollectClassDefinitions(const std::string& relativePath, const std::string& text, ClassOwners& owners);

// Why `relativePath` may not forward-declare the class `name`, or nothing
// when it may: a library names only classes of its own or of libraries it
// may use. A name no library defines is not this check's business.
std::optional<std::string> CheckForwardDeclaration(const BuildGraph& graph, const std::string& relativePath,
                                                   const std::string& name, const ClassOwners& owners);

struct Violation {
  std::string file;  // relative to the scanned root
  int line = 0;
  std::string directive;     // the text after "#include", or the whole declaration
  std::string reason;
  bool declaration = false;  // a forward declaration rather than an include
};

// Every include directive of one source text that breaks a rule, and every
// forward declaration at namespace scope ("class X;", "struct X;" starting a
// line) of a class that `owners` places in a library out of reach.
// Directives and declarations inside block comments are skipped.
std::vector<Violation> CheckSource(const BuildGraph& graph, const std::string& relativePath, const std::string& text,
                                   const ClassOwners& owners = {}, const KnownFiles* files = nullptr);

// Every source (.h .hpp .cpp .c .inl) under the checked folders of root that
// exist (platform, engine, title, launchers, tools), sorted within each.
std::vector<std::filesystem::path> SourceFiles(const std::filesystem::path& root);

// Each top-level folder of root (or file at its top) that holds a source
// (.h .hh .hpp .hxx .c .cc .cpp .cxx .inl .ipp) and is neither a checked
// folder nor a folder of test code (tests, fuzz, bench, which may include
// anything), one message each naming a source in it: the checks above do
// not read it, so its includes would go unchecked. Hidden folders and build
// folders (those holding a CMakeCache.txt) are not the tree's.
std::vector<std::string> UncheckedSourceFolders(const std::filesystem::path& root);

// Scans every source (.h .hpp .cpp .c .inl) under the checked folders of root
// that exist (platform, engine, title, launchers, tools), with the classes
// defined in their headers, against `graph` (by default the one root's
// CMakeLists.txt make).
std::vector<Violation> CheckTree(const std::filesystem::path& root, const BuildGraph& graph);
std::vector<Violation> CheckTree(const std::filesystem::path& root);

// "file:line: #include directive: reason", or "file:line: class X;: reason".
std::string Describe(const Violation& violation);

// Each disagreement between the table "What each may use" of
// ARCHITECTURE.md (`markdown`) and the graph: the libraries of a row (the
// names backticked in its first column) may use the libraries backticked in
// its second column and every library those use; the third column names
// the third-party libraries each links itself. Every library of the graph
// has a row; a program may have one.
std::vector<std::string> CheckUseTable(const std::string& markdown, const BuildGraph& graph);

}  // namespace structure
