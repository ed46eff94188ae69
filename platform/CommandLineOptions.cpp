// The one reader of the programs' command lines.
#include "platform/CommandLineOptions.h"

#include <algorithm>
#include <cstdio>

namespace platform {

bool CommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [name](const GivenOption& o) { return o.name == name; });
}

std::string CommandLine::Value(std::string_view name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  return {};
}

CommandLine ReadCommandLine(const std::vector<std::string>& args, const std::vector<OptionDeclaration>& declared) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      line.positional.push_back(arg);
      continue;
    }
    const auto found =
        std::find_if(declared.begin(), declared.end(), [&arg](const OptionDeclaration& d) { return d.name == arg; });
    if (found == declared.end()) {
      line.problem = "unknown option '" + arg + "'";
      line.stoppedAt = arg;
      return line;
    }
    // A second value would silently replace the first (or a second flag
    // would say nothing more): refused, so that no option's meaning hangs on
    // its order.
    if (!found->repeatable && line.Has(arg)) {
      line.problem = "option '" + arg + "' given twice";
      line.stoppedAt = arg;
      return line;
    }
    if (!found->takesValue) {
      line.options.push_back({arg, {}});
      continue;
    }
    if (i + 1 >= args.size()) {
      line.problem = "option '" + arg + "' needs a value";
      line.stoppedAt = arg;
      return line;
    }
    line.options.push_back({arg, args[++i]});
  }
  return line;
}

int RefuseCommandLine(const char* program, const std::string& problem, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", program, problem.c_str(), usage);
  return 2;
}

int ReadProgramOptions(const char* program, const char* usage, int argc, char** argv,
                       const std::vector<OptionDeclaration>& declared, CommandLine& line) {
  line = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), declared);
  // Help asked for before anything not understood is given; help given a
  // second time is itself what was not understood.
  const bool helpAgain = (line.stoppedAt == "--help" || line.stoppedAt == "-h") && line.Has(line.stoppedAt);
  if (!helpAgain && (line.Has("--help") || line.Has("-h"))) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!line.Understood()) return RefuseCommandLine(program, line.problem, usage);
  if (!line.positional.empty()) return RefuseCommandLine(program, "unexpected argument '" + line.positional[0] + "'", usage);
  return -1;
}

}  // namespace platform
