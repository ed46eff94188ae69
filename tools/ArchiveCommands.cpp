// Building, listing and extracting Devid Uvedud archives.
#include "tools/ArchiveCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/archive/MediaArchive.h"
#include "engine/archive/MediaArchiveBuilder.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VTextFile.h"
#include "engine/graphics/VColorTable.h"
#include "platform/File.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/PictureConversions.h"
#include "tools/ToolCommands.h"

namespace {

// Printable ASCII as it is, anything else as \xNN.
std::string Printable(const uint8_t* bytes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    uint8_t c = bytes[i];
    if (c >= 32 && c < 127 && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      text += buf;
    }
  }
  return text;
}

std::string TypeText(uint32_t type) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(type >> (8 * i));
  return Printable(bytes, 4);
}

std::string NameText(const MediaEntry& entry) {
  char name[9];
  archive_format::ShortNameText(entry, name);
  return Printable(reinterpret_cast<const uint8_t*>(name), static_cast<int>(std::strlen(name)));
}

void PrintFields(std::ostream& out, const MediaEntry& e) {
  out << e.id << '\t' << TypeText(e.type) << '\t' << e.offset << '\t' << e.size << '\t' << NameText(e) << '\n';
}

// Opens the archive named on the command line (as it is spelt) into
// `archive`; `named` holds it open while the archive is read.
bool OpenForTool(MediaArchive& archive, EngineNamed& named, std::ostream& err) {
  const std::string& path = named.Path();
  if (!named.Open(EngineNamed::Kind::kFile)) {
    if (errno == EISDIR) {
      err << "ostrevan-tool: '" << path << "' is a folder, not an archive\n";
    } else if (errno == ENOENT || errno == ENOTDIR) {
      err << "ostrevan-tool: '" << path << "': no such file\n";
    } else if (errno == EINVAL) {
      err << "ostrevan-tool: '" << path << "' is no regular file (a pipe or a device), which no archive is\n";
    } else {
      err << "ostrevan-tool: '" << path << "' cannot be read: " << std::strerror(errno) << "\n";
    }
    return false;
  }
  // The reader opens only a whole archive: the builder's version, a count
  // of 0 or more, every entry in order and inside the file.
  if (archive.OpenArchive(VFileSpec(named.EngineName().c_str()), false)) return true;
  switch (archive.GetOpenFailure()) {
    case MediaArchive::OpenFailure::kMissing:
      err << "ostrevan-tool: '" << path << "': no such file\n";
      break;
    case MediaArchive::OpenFailure::kUnreadable:
      err << "ostrevan-tool: '" << path << "' " << archive.GetOpenProblem() << "\n";
      break;
    default:
      err << "ostrevan-tool: '" << path << "' is not a Devid Uvedud archive (or it is damaged): "
          << archive.GetOpenProblem() << "\n";
      break;
  }
  return false;
}

// Why the build stopped, from its log: the log's last line that is not
// empty, without the "Build aborted: " the builder starts it with; "" when
// there is no log.
std::string AbortReason(const std::string& logPath) {
  std::ifstream log(logPath, std::ios::binary);
  std::string line, last;
  while (std::getline(log, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) last = line;
  }
  const std::string prefix = "Build aborted: ";
  if (last.compare(0, prefix.size(), prefix) == 0) last.erase(0, prefix.size());
  return last;
}

// An entry of the table as list and extract read it: a variant table's
// entry with its variants.
struct ReadEntry {
  MediaEntry entry;
  std::vector<MediaEntry> variants;  // none for a variant table that cannot be read
};

// The one reading of an open archive's whole entry table, every variant
// table read and checked, for list and extract alike: an archive one of
// them refuses, the other refuses too, in the same words. Each table that
// cannot be read is said on `err` ("ostrevan-tool: entry 8 (id 300):
// unreadable variant table"); false when any is.
bool ReadWholeTable(MediaArchive& archive, std::vector<ReadEntry>& entries, std::ostream& err) {
  bool whole = true;
  entries.clear();
  MediaEntry entry;
  for (int32_t i = 0; archive.EntryAt(i, entry); ++i) {
    ReadEntry& read = entries.emplace_back();
    read.entry = entry;
    if (entry.type != archive_format::kVariantTableType) continue;
    if (!archive.ReadVariants(entry, read.variants)) {
      err << "ostrevan-tool: entry " << i << " (id " << entry.id << "): unreadable variant table\n";
      whole = false;
    }
  }
  return whole;
}

}  // namespace

int ListArchive(const std::string& path, std::ostream& out, std::ostream& err) {
  MediaArchive archive;
  EngineNamed named(path);
  if (!OpenForTool(archive, named, err)) return 1;
  // Every entry is listed, a variant table that cannot be read without its
  // variants; the archive is refused all the same.
  std::vector<ReadEntry> entries;
  const bool whole = ReadWholeTable(archive, entries, err);
  for (size_t i = 0; i < entries.size(); ++i) {
    out << i << '\t';
    PrintFields(out, entries[i].entry);
    for (const MediaEntry& v : entries[i].variants) {
      out << "\tvariant\t";
      PrintFields(out, v);
    }
  }
  return whole ? 0 : 1;
}

int ExtractArchive(const std::string& path, const std::string& directory, std::ostream& out, std::ostream& err) {
  MediaArchive archive;
  EngineNamed named(path);
  if (!OpenForTool(archive, named, err)) return 1;
  // An archive list refuses is refused here in the same words, before the
  // folder is made: its shifted bytes would be written out as media.
  std::vector<ReadEntry> entries;
  if (!ReadWholeTable(archive, entries, err)) return 1;
  // The folder is the one named, as it is spelt; the media's names in it are
  // matched as the engine matches names from an archive.
  EngineNamed folderNamed(directory);
  if (!platform::CreateHostDirectories(directory) || !folderNamed.Open(EngineNamed::Kind::kFolder)) {
    err << "ostrevan-tool: cannot make folder '" << directory << "'\n";
    return 1;
  }
  int32_t total = archive.GetCount() > 0 ? archive.GetCount() : 0;
  VFileSpec folder(folderNamed.EngineName().c_str());
  std::string problem;
  int32_t written = archive.ExtractAllMedia(folder, &problem);
  if (!problem.empty()) {
    // The problem names a medium by the folder's name given to the engine.
    const std::string engineFolder = folderNamed.EngineName();
    if (engineFolder != directory && problem.find(engineFolder) != std::string::npos) {
      problem.replace(problem.find(engineFolder), engineFolder.size(), directory);
    }
    err << "ostrevan-tool: cannot extract '" << path << "' into '" << directory << "': " << problem
        << "; it would be destroyed, nothing was written\n";
    return 1;
  }
  out << "extracted " << written << " of " << total << " media\n";
  if (written != total) {
    err << "ostrevan-tool: entry " << written << " of '" << path << "' could not be extracted\n";
    return 1;
  }
  return 0;
}

std::string DefaultBuildLogPath(const std::string& archive) {
  // A Linux name as written: the folder ends at the last '/' ("\\" is a
  // character of the name).
  std::string folder, name;
  platform::SplitPath(archive, &folder, &name);
  const size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  return folder + (hasExtension ? name.substr(0, dot) : name) + ".log";
}

namespace {

// How far the build's log got.
enum class LogProgress {
  kNone,           // none named, and the archive has no folder beside it
  kNotOpened,      // begun, but it would not open for the builder's lines
  kOpen,           // taking the builder's lines
  kShort,          // some of its lines did not land: discarded
  kWhole,          // every line landed; not yet put in place
  kNotPutInPlace,  // whole, but putting it in place failed (said on err)
  kKept,           // put in place
};

// One "archive build": the names it was given, the outputs it writes
// through, the script as read, and how far the build got.
struct ArchiveBuild {
  ArchiveBuild(const std::string& scriptName, const std::string& archiveName)
      : script(scriptName), archive(archiveName) {}

  const std::string& script;
  const std::string& archive;
  // The log's name: the one given, else the archive's beside it; "" for none.
  std::string logName;
  // Whether the log is read back for the reason a build stopped (not a
  // device or a stream: reading a terminal would wait for the user).
  bool logReadBack = false;
  // Written beside their names and put in place when whole.
  OutputFile archiveOut, logOut;
  HeldInput heldScript;
  // The script's name as the builder is given it (ScriptForBuilder), and
  // the script's folder, held open while the builder names files in it.
  std::string scriptForBuilder;
  std::unique_ptr<EngineNamed> scriptFolder;
  // The file the script names (or the origin file it writes) that is one of
  // the outputs, and that output.
  std::string refusedSource, refusedOutput;
  bool refusedOrigin = false;
  // The sources stored as far as their data go (cut short or damaged).
  std::vector<DamagedSource> damaged;
  bool built = false;           // the builder reached the script's end
  bool archiveWritten = false;  // every byte of the archive landed
  LogProgress log = LogProgress::kNone;
};

// Refuses a name that can be no archive, and begins the archive's
// replacement: it is written beside its name and put in place when whole
// (a failed build leaves no empty or partial archive, and an earlier
// archive of that name stays as it was); it may not be the script (read
// before: the write helper refuses it).
bool BeginArchive(ArchiveBuild& build, std::ostream& err) {
  struct stat info {};
  if (build.archive.empty() || (::stat(build.archive.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    err << "ostrevan-tool: '" << build.archive << "' cannot be written as an archive\n";
    return false;
  }
  if (!build.archiveOut.Begin(build.archive, err)) return false;
  if (!build.archiveOut.TakesWritesAtOffsets()) {
    err << "ostrevan-tool: cannot write the archive to '" << build.archive
        << "': an archive is written at offsets from its start, which a pipe, a file opened for appending "
           "('>>') or a stream that holds bytes before or after where it stands cannot take; nothing was written\n";
    return false;
  }
  return true;
}

// Decides where the log goes and begins it. Without a name given, the log
// goes beside the archive when the archive is a file put in place in a
// folder (a link found in the log's place is replaced, never followed: the
// name was not chosen). An archive written to a device or a stream has no
// folder beside it that is the user's (no "/dev/null.log"), and standard
// error would be a poor stand-in (the log is written at offsets, which a
// terminal or a pipe does not take): such a build has no log unless one is
// named. The log may be neither the archive nor the script (which the write
// helper refuses, the script being read before).
bool BeginLog(ArchiveBuild& build, const std::string& logPath, std::ostream& err) {
  const bool named = !logPath.empty();
  build.logName = named ? logPath : build.archiveOut.IsDirect() ? std::string() : DefaultBuildLogPath(build.archive);
  if (build.logName.empty()) return true;
  if (!OutputsDistinct({build.archive, build.logName}, err)) return false;
  // A log that cannot be begun (a folder that is not there, a standard
  // stream that was closed) refuses the build before anything is written:
  // the user asked for it, or for an archive beside which it cannot be made.
  const auto kind = named ? platform::FileReplacement::Name::kChosen : platform::FileReplacement::Name::kFromInput;
  if (!build.logOut.Begin(build.logName, err, kind)) {
    err << "ostrevan-tool: cannot write the log '" << build.logName << "'; nothing was written\n";
    return false;
  }
  build.logReadBack = !build.logOut.IsDirect();
  return true;
}

// Names the script for the builder. The builder finds the media the script
// names in the folder of the script's name, and writes origin files there,
// by the engine's lookup ("\\" a separator, "X:" a drive). The script's
// folder is the one named up to its last '/', as written: a name without "\\"
// or ":" is the same to the lookup and is given as it is. Else the folder is
// given through a name the lookup takes as it is (EngineNamed), followed by
// the script's own name when the lookup takes that as it is too; a name
// holding "\\" or ":" is left out (the folder alone, ending in '/'): no file
// the builder names in that folder can be the script.
bool ScriptForBuilder(ArchiveBuild& build, std::ostream& err) {
  const std::string& script = build.script;
  if (script.find_first_of("\\:") == std::string::npos) {
    build.scriptForBuilder = script;
    return true;
  }
  std::string folder, name;
  platform::SplitPath(script, &folder, &name);
  build.scriptFolder = std::make_unique<EngineNamed>(folder.empty() ? std::string("./") : folder);
  if (!build.scriptFolder->Open(EngineNamed::Kind::kFolder)) {
    err << "ostrevan-tool: cannot read the folder of the script '" << script << "': " << std::strerror(errno)
        << "\n";
    return false;
  }
  build.scriptForBuilder = build.scriptFolder->EngineName();
  if (build.scriptForBuilder.back() != '/') build.scriptForBuilder += '/';
  if (name.find_first_of("\\:") == std::string::npos) build.scriptForBuilder += name;
  return true;
}

// Runs the builder on the script as read into the archive and `log` (null
// for none). Neither a file the script names nor a file the build writes
// beside the script (an origin file) may be one of the outputs (the names
// are found as the title finds them, without regard to case; the files are
// compared by what the names reach): the first such file refuses the build.
void RunBuilder(ArchiveBuild& build, VTextFile* log) {
  const std::string& archive = build.archive;
  const std::string& logName = build.logName;
  const auto notAnOutput = [&](const std::string& path, bool origin) {
    for (const std::string& output : {archive, logName}) {
      if (!output.empty() && platform::IsSameWrittenFile(platform::ResolvePath(path), output)) {
        build.refusedSource = path;
        build.refusedOutput = output;
        build.refusedOrigin = origin;
        return false;
      }
    }
    return true;
  };
  const BuildSourceCheck mayRead = [&](const std::string& source) { return notAnOutput(source, false); };
  const BuildSourceCheck mayWrite = [&](const std::string& origin) { return notAnOutput(origin, true); };
  // A colour-table line makes its table current for the rest of the build;
  // the program's current table comes back afterwards.
  VColorTable* previousTable = GetCurrentColorTable();
  {
    VTextFile scriptFile(VFileSpec(build.scriptForBuilder.c_str()), MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
    OpenHeldInput(scriptFile, build.scriptForBuilder, build.heldScript);
    VFile archiveFile(VFileSpec(archive.c_str()), MakeTypeCode("MSF "), kUnknownFileType);
    AttachOutput(archiveFile, build.archiveOut);
    build.built = BuildMediaArchive(scriptFile, archiveFile, log, mayRead, &mayWrite, &build.damaged);
    scriptFile.Close();
    build.archiveWritten = archiveFile.Close();
  }
  SetCurrentColorTable(previousTable);
  if (previousTable != nullptr) previousTable->Release();
}

// Opens the log, builds, and closes the log. A log that does not open, or
// whose bytes did not all land, is a failure of the command, said here; the
// build itself goes on to its end.
void BuildWithLog(ArchiveBuild& build, std::ostream& err) {
  RegisterToolConversions();
  VTextFile log(VFileSpec(build.logName.c_str()), MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
  if (!build.logName.empty()) {
    AttachOutput(log, build.logOut);
    if (log.Open(VFileObject::kWrite)) {
      build.log = LogProgress::kOpen;
    } else {
      err << "ostrevan-tool: cannot write the log '" << build.logName << "'\n";
      build.log = LogProgress::kNotOpened;
    }
  }
  RunBuilder(build, build.log == LogProgress::kOpen ? &log : nullptr);
  if (build.log != LogProgress::kOpen) return;
  if (log.Close()) {
    build.log = LogProgress::kWhole;
  } else {
    err << "ostrevan-tool: cannot write the log '" << build.logName << "': some of its lines were not written\n";
    build.logOut.Discard();
    build.log = LogProgress::kShort;
  }
}

// Puts the outputs in place, in the one order that leaves nothing half
// written, and says how the build ended: nothing when the script read an
// output; else the whole log first, since it says why a build stopped; the
// archive only when the build finished and every byte landed. The exit
// status as RunTool.
int CommitOutputs(ArchiveBuild& build, std::ostream& out, std::ostream& err) {
  if (!build.refusedOutput.empty()) {
    err << "ostrevan-tool: the output '" << build.refusedOutput << "' is the "
        << (build.refusedOrigin ? "origin file '" : "file '") << build.refusedSource
        << (build.refusedOrigin ? "' that the build writes beside the script; one would be lost under the other"
                                : "' that the script reads; it would be destroyed")
        << ", nothing was written\n";
    return 1;
  }
  if (build.log == LogProgress::kWhole) {
    build.log = build.logOut.Commit(err) ? LogProgress::kKept : LogProgress::kNotPutInPlace;
  }
  if (!build.built) {
    const bool kept = build.log == LogProgress::kKept;
    const std::string reason = kept && build.logReadBack ? AbortReason(build.logName) : std::string();
    err << "ostrevan-tool: the build of '" << build.archive << "' was aborted";
    if (!reason.empty()) err << ": " << reason;
    if (kept) err << " (see '" << build.logName << "')";
    if (build.log == LogProgress::kNone) err << " (name a log file to see why)";
    err << "\n";
    return 1;
  }
  if (!build.archiveWritten) {
    err << "ostrevan-tool: writing '" << build.archive << "' failed; the archive was not replaced\n";
    return 1;
  }
  if (!build.archiveOut.Commit(err)) return 1;
  // The media were stored from what their files hold: said once the archive
  // is in place, whatever the log says.
  for (const DamagedSource& source : build.damaged) {
    err << "ostrevan-tool: '" << source.file << "': " << source.damage << "; medium " << source.entryId << " of '"
        << build.archive << "' holds " << source.held << "\n";
  }
  const int finished = build.damaged.empty() ? 0 : kExitDamagedInput;
  switch (build.log) {
    case LogProgress::kNotOpened:
    case LogProgress::kShort:
    case LogProgress::kNotPutInPlace:  // Commit said why
      out << "built '" << build.archive << "' (without its log)\n";
      return 1;
    case LogProgress::kNone:
      out << "built '" << build.archive << "'\n";
      return finished;
    default:  // kept
      out << "built '" << build.archive << "' (log '" << build.logName << "')\n";
      return finished;
  }
}

}  // namespace

int BuildArchive(const std::string& script, const std::string& archive, const std::string& logPath, std::ostream& out,
                 std::ostream& err) {
  // One build is one run: no output lands on a file it reads or wrote.
  const platform::RunFiles runFiles;
  ArchiveBuild build(script, archive);
  // The script is read once, whole: the build reads these bytes. Then the
  // outputs are begun: an output that is the script, or both the same file,
  // is refused before anything is written.
  build.heldScript = ReadInputWithin(script, input_bound::kText, err);
  if (!build.heldScript) return 1;
  if (!BeginArchive(build, err) || !BeginLog(build, logPath, err)) return 1;
  if (!ScriptForBuilder(build, err)) return 1;
  BuildWithLog(build, err);
  return CommitOutputs(build, out, err);
}

namespace {

// The archive commands and the names each takes.
const std::vector<Subcommand> kArchiveCommands{
    {"build", {{"SCRIPT", "ARCHIVE"}, {"LOG"}}}, {"list", {{"ARCHIVE"}}}, {"extract", {{"ARCHIVE", "DIR"}}}};

}  // namespace

int RunArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Subcommand* command = ChooseSubcommand(args, "archive", kArchiveCommands, err);
  if (command == nullptr) return 2;
  // The archive commands take no options.
  platform::CommandLine line;
  if (!ReadCommandArguments({args.begin() + 1, args.end()}, {}, command->names, "archive " + args[0], line, err)) {
    return 2;
  }
  const std::vector<std::string>& names = line.positional;
  if (command->word == "list") return ListArchive(names[0], out, err);
  if (command->word == "extract") return ExtractArchive(names[0], names[1], out, err);
  if (names.size() == 3 && names[2].empty()) {
    err << "ostrevan-tool: archive build: the log's name is empty\n";
    return 2;
  }
  return BuildArchive(names[0], names[1], names.size() == 3 ? names[2] : std::string(), out, err);
}
