// The one reader of the programs' command lines (ostrevan-tool's commands,
// the title). A program declares its options; the reader sorts the
// arguments into the options given, in their order, and the positional
// arguments, with one rule for every program:
//   - an argument that begins with '-' and is longer than "-" is an option;
//     one not declared is refused ("unknown option '-x'");
//   - an option that takes a value takes the next argument, whatever it is;
//     none left is refused ("option '--x' needs a value");
//   - an option given a second time is refused ("option '--x' given twice")
//     unless it is declared repeatable;
//   - every other argument ("-" included) is positional, wherever it stands.
// What the values mean is the program's to check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OptionDeclaration {
  std::string_view name;  // as written on the command line: "--depth", "-h"
  bool takesValue = false;
  bool repeatable = false;
};

// Shorthands for the declarations.
constexpr OptionDeclaration Flag(std::string_view name) { return {name, false, false}; }
constexpr OptionDeclaration Valued(std::string_view name) { return {name, true, false}; }
constexpr OptionDeclaration Repeatable(std::string_view name) { return {name, true, true}; }

struct GivenOption {
  std::string name;
  std::string value;  // empty for an option that takes none
};

struct CommandLine {
  // Empty when the line was understood; otherwise the one line that says
  // what was not (without the program's name), and what was read before it.
  std::string problem;
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> positional;
  // The argument the reading stopped at, when it was not understood.
  std::string stoppedAt;

  bool Understood() const { return problem.empty(); }
  bool Has(std::string_view name) const;
  // The value of `name`; empty when it was not given (Has tells the two
  // apart). For a repeatable option, the last one given.
  std::string Value(std::string_view name) const;
};

// Reads `args` (without the program's name) against `declared`. Stops at
// the first argument not understood.
CommandLine ReadCommandLine(const std::vector<std::string>& args, const std::vector<OptionDeclaration>& declared);

// Refuses a program's command line: "PROGRAM: PROBLEM" and the usage on
// standard error. Returns 2, the status of a command line not understood.
int RefuseCommandLine(const char* program, const std::string& problem, const char* usage);

// Reads the command line of a program that takes options only (the title,
// the demos). Returns -1 with `line` filled to go on; else the exit status:
// 0 after "--help" or "-h" (when declared, and given before anything not
// understood), the usage printed on standard output; 2 for a line not
// understood or a positional argument, refused as RefuseCommandLine does.
// Help given twice is an option given twice, refused as every other.
int ReadProgramOptions(const char* program, const char* usage, int argc, char** argv,
                       const std::vector<OptionDeclaration>& declared, CommandLine& line);

}  // namespace platform
