// The command dispatcher of ostrevan-tool: one entry point per command line,
// writing results to `out` and errors (one line each) to `err`.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/CommandLineOptions.h"

// Runs a command line (the arguments after the program name). Returns the
// process exit code: 0 success (also for --help / -h, which print the usage
// on `out`), 1 failure, 2 a command line not understood (the usage follows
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

// Reads a command's arguments (those after the command's name, `command`:
// "image decode") against the options it declares, by the one rule of every
// command line (platform::ReadCommandLine). A line not understood is said on
// `err` ("ostrevan-tool: image decode: option '--depth' given twice") and
// gives false: the command then ends with 2, and the usage follows.
bool ReadCommandArguments(const std::vector<std::string>& args, const std::vector<platform::OptionDeclaration>& declared,
                          const std::string& command, platform::CommandLine& line, std::ostream& err);
