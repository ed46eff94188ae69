// Subcommand dispatch of ostrevan-tool.
#include "tools/ToolCommands.h"

#include <exception>
#include <new>

#include "tools/ArchiveCommands.h"
#include "tools/ImageDecodeCommand.h"
#include "tools/MovieCommands.h"
#include "tools/PanoramaCommands.h"
#include "tools/RarCommands.h"
#include "tools/SoundCommand.h"
#include "tools/TextCommands.h"
#include "platform/RunFiles.h"

namespace {

void PrintUsage(std::ostream& stream) {
  stream << "usage: ostrevan-tool archive build SCRIPT ARCHIVE [LOG]\n"
            "       ostrevan-tool archive list ARCHIVE\n"
            "       ostrevan-tool archive extract ARCHIVE DIR\n"
            "       ostrevan-tool image decode FILE OUT [--depth D] [--alpha ALPHA.pgm] [--libjpeg]\n"
            "       ostrevan-tool sound decode FILE OUT.wav   (WAVE, RSX or MPEG Layer II audio)\n"
            "       ostrevan-tool movie frames FILE DIR [--depth 16|32] [--audio OUT.wav]\n"
            "       ostrevan-tool panorama render PICTURE OUT.ppm [--yaw Y] [--pitch P] [--fast] [--depth 16|32]\n"
            "                     [--size WxH]\n"
            "       ostrevan-tool rar extract ARCHIVE MEMBER OUT\n"
            "       ostrevan-tool text render MARKUP OUT.ppm [--width W] [--height H] [--font FACE,SIZE]\n"
            "       ostrevan-tool text measure TEXTS (--font FACE,SIZE[,bold] | --picture-font ARCHIVE,ID[,METRICS])\n"
            "                     [--wrap W]   (WIDTH HEIGHT for each line of TEXTS)\n"
            "       ostrevan-tool help | --help\n"
            "exit status: 0 success, 1 failure, 2 a command line not understood, "
         << kExitDamagedInput
         << " an output written\n"
            "from an input that is cut short or damaged (image and sound decode, movie frames, panorama render,\n"
            "archive build; a line on stderr says what)\n";
}

// Whether the command line read for this run asked for help: set where a
// command's own reader takes "--help" or "-h" as an option (ReadCommandArguments,
// ChooseSubcommand), which then gives false so that the command ends as a line
// not understood would; Dispatch turns that end into the usage on `out`, 0.
thread_local bool tHelpAsked = false;

bool IsHelpWord(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help is the first word, or an option of the command as its reader takes
  // it: a "-h" that is an option's value ("--font -h") is that value.
  if (!args.empty() && (args[0] == "help" || IsHelpWord(args[0]))) {
    PrintUsage(out);
    return 0;
  }
  tHelpAsked = false;
  if (args.empty()) {
    PrintUsage(err);
    return 2;
  }
  const std::string& group = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  int result = 2;
  if (group == "archive") {
    result = RunArchiveCommand(rest, out, err);
  } else if (group == "image") {
    result = RunImageCommand(rest, out, err);
  } else if (group == "sound") {
    result = RunSoundCommand(rest, out, err);
  } else if (group == "movie") {
    result = RunMovieCommand(rest, out, err);
  } else if (group == "panorama") {
    result = RunPanoramaCommand(rest, out, err);
  } else if (group == "rar") {
    result = RunRarCommand(rest, out, err);
  } else if (group == "text") {
    result = RunTextCommand(rest, out, err);
  } else if (group.size() > 1 && group[0] == '-') {
    err << "ostrevan-tool: unknown option '" << group << "'\n";
  } else {
    err << "ostrevan-tool: unknown command '" << group << "'\n";
  }
  if (tHelpAsked) {
    tHelpAsked = false;
    PrintUsage(out);
    return 0;
  }
  if (result == 2) PrintUsage(err);
  return result;
}

// "FILE and OUT.wav", "ARCHIVE, MEMBER and OUT", "SCRIPT and ARCHIVE [and LOG]".
std::string NamesExpected(const CommandNames& names) {
  std::string text;
  for (size_t i = 0; i < names.needed.size(); ++i) {
    if (i > 0) text += i + 1 == names.needed.size() ? " and " : ", ";
    text += names.needed[i];
  }
  for (const std::string_view optional : names.optional) {
    text += " [and ";
    text += optional;
    text += "]";
  }
  return text;
}

// "decode FILE OUT.wav", "build SCRIPT ARCHIVE [LOG]", as the usage writes it.
std::string SubcommandLine(const Subcommand& subcommand) {
  std::string text(subcommand.word);
  for (const std::string_view name : subcommand.names.needed) (text += " ") += name;
  for (const std::string_view name : subcommand.names.optional) ((text += " [") += name) += "]";
  return text;
}

}  // namespace

const Subcommand* ChooseSubcommand(const std::vector<std::string>& args, std::string_view group,
                                   const std::vector<Subcommand>& subcommands, std::ostream& err) {
  if (!args.empty()) {
    // In the place of the command's word nothing is an option's value.
    if (IsHelpWord(args[0])) {
      tHelpAsked = true;
      return nullptr;
    }
    for (const Subcommand& subcommand : subcommands) {
      if (args[0] == subcommand.word) return &subcommand;
    }
    err << "ostrevan-tool: " << group << ": unknown command '" << args[0] << "'\n";
    return nullptr;
  }
  // "expected 'a'", "expected 'a' or 'b'", "expected 'a', 'b' or 'c'".
  err << "ostrevan-tool: " << group << ": expected ";
  for (size_t i = 0; i < subcommands.size(); ++i) {
    if (i > 0) err << (i + 1 == subcommands.size() ? " or " : ", ");
    err << "'" << SubcommandLine(subcommands[i]) << "'";
  }
  err << "\n";
  return nullptr;
}

bool ReadCommandArguments(const std::vector<std::string>& args, const std::vector<platform::OptionDeclaration>& declared,
                          const CommandNames& names, const std::string& command, platform::CommandLine& line,
                          std::ostream& err) {
  // Every command takes "--help" and "-h" as the reader takes any flag: an
  // option's value is never one, and one after an argument not understood
  // is not reached.
  std::vector<platform::OptionDeclaration> withHelp = declared;
  withHelp.push_back(platform::Flag("--help"));
  withHelp.push_back(platform::Flag("-h"));
  line = platform::ReadCommandLine(args, withHelp);
  if (line.Has("--help") || line.Has("-h")) {
    tHelpAsked = true;
    return false;
  }
  if (!line.Understood()) {
    err << "ostrevan-tool: " << command << ": " << line.problem << "\n";
    return false;
  }
  const size_t given = line.positional.size();
  if (given < names.needed.size()) {
    err << "ostrevan-tool: " << command << ": expected " << NamesExpected(names) << ", got " << given
        << (given == 1 ? " name" : " names") << "\n";
    return false;
  }
  if (const size_t most = names.needed.size() + names.optional.size(); given > most) {
    err << "ostrevan-tool: " << command << ": unexpected argument '" << line.positional[most] << "'\n";
    return false;
  }
  return true;
}

int RunCatchingEverything(const std::function<int()>& command, std::ostream& err) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    err << "ostrevan-tool: out of memory\n";
  } catch (const std::exception& e) {
    err << "ostrevan-tool: unexpected error: " << e.what() << "\n";
  } catch (...) {
    err << "ostrevan-tool: unexpected error\n";
  }
  return 1;
}

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // One command is one run: no output lands on a file it reads or on
  // another of its outputs, whatever name reaches it.
  const platform::RunFiles runFiles;
  return RunCatchingEverything([&] { return Dispatch(args, out, err); }, err);
}
