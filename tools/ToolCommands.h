// The command dispatcher of ostrevan-tool: one entry point per command line,
// writing results to `out` and errors (one line each) to `err`.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandLineOptions.h"

// Runs a command line (the arguments after the program name). Returns the
// process exit code: 0 success (also for help: "help", "--help" or "-h" as
// the first word, in the place of a group's command, or read as an option
// by the command's reader; the usage is printed on `out`), 1 failure, 2 a command line not understood (the usage follows
// the message on `err`), kExitDamagedInput an output written from an input
// that was cut short or damaged (a line on `err` says what). Never throws: an exception of any kind, running out
// of memory included, becomes a message on `err` and exit code 1.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The exit code of a command that wrote its output from what there was of a
// cut or damaged input (as djpeg's warning exit code, which 2 cannot be
// here: that is a command line not understood).
inline constexpr int kExitDamagedInput = 3;

// Runs the command and turns any exception it throws into one line on `err`
// and the result 1; otherwise the command's own result.
int RunCatchingEverything(const std::function<int()>& command, std::ostream& err);

// The names (positional arguments) a command takes, as its usage spells
// them: those it needs, in order, then those that may follow them
// (archive build's LOG).
struct CommandNames {
  std::vector<std::string_view> needed;
  std::vector<std::string_view> optional = {};
};

// A command of a group ("decode" of "sound") and the names it takes.
struct Subcommand {
  std::string_view word;
  CommandNames names;
};

// The sub-command the first of `args` (those after the group's name,
// `group`: "sound") names among the group's `subcommands`. None given, or
// one not among them, is said on `err` ("ostrevan-tool: sound: expected
// 'decode FILE OUT.wav'", "ostrevan-tool: sound: unknown command 'x'") and
// gives nullptr: the command then ends with 2, and the usage follows.
// "--help" or "-h" in the command's place asks for help: nullptr as well,
// nothing said, and the run prints the usage on standard output, status 0.
const Subcommand* ChooseSubcommand(const std::vector<std::string>& args, std::string_view group,
                                   const std::vector<Subcommand>& subcommands, std::ostream& err);
// The sub-command given points into the table: a table that ends with the
// call is refused.
const Subcommand* ChooseSubcommand(const std::vector<std::string>& args, std::string_view group,
                                   const std::vector<Subcommand>&& subcommands, std::ostream& err) = delete;

// Reads a command's arguments (those after the command's name, `command`:
// "image decode") against the options and the names it declares, by the one
// rule of every command line (platform::ReadCommandLine). A line not
// understood is said on `err` ("ostrevan-tool: image decode: option
// '--depth' given twice"; too few names: "ostrevan-tool: sound decode:
// expected FILE and OUT.wav, got 1 name"; too many: "ostrevan-tool: sound
// decode: unexpected argument 'c'") and gives false: the command then ends
// with 2, and the usage follows. Every command takes "--help" and "-h" as
// flags: read so (never as an option's value, never after an argument not
// understood), they ask for help and give false with nothing said; the run
// then prints the usage on standard output and ends with 0. Given true,
// `line.positional` holds the needed names and as many of the optional ones
// as were given.
bool ReadCommandArguments(const std::vector<std::string>& args, const std::vector<platform::OptionDeclaration>& declared,
                          const CommandNames& names, const std::string& command, platform::CommandLine& line,
                          std::ostream& err);
