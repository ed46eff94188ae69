// Building, listing and extracting Devid Uvedud archives.
#include "tools/ArchiveCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/archive/MediaArchive.h"
#include "engine/archive/MediaArchiveBuilder.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VTextFile.h"
#include "engine/graphics/VColorTable.h"
#include "platform/File.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/PictureConversions.h"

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

}  // namespace

int ListArchive(const std::string& path, std::ostream& out, std::ostream& err) {
  MediaArchive archive;
  EngineNamed named(path);
  if (!OpenForTool(archive, named, err)) return 1;
  int result = 0;
  MediaEntry entry;
  for (int32_t i = 0; archive.EntryAt(i, entry); ++i) {
    out << i << '\t';
    PrintFields(out, entry);
    if (entry.type != archive_format::kVariantTableType) continue;
    std::vector<MediaEntry> variants;
    if (!archive.ReadVariants(entry, variants)) {
      err << "ostrevan-tool: entry " << i << " (id " << entry.id << "): unreadable variant table\n";
      result = 1;
      continue;
    }
    for (const MediaEntry& v : variants) {
      out << "\tvariant\t";
      PrintFields(out, v);
    }
  }
  return result;
}

int ExtractArchive(const std::string& path, const std::string& directory, std::ostream& out, std::ostream& err) {
  MediaArchive archive;
  EngineNamed named(path);
  if (!OpenForTool(archive, named, err)) return 1;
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
  size_t sep = archive.find_last_of('/');
  size_t dot = archive.find_last_of('.');
  bool hasExtension = dot != std::string::npos && (sep == std::string::npos || dot > sep + 1);
  return (hasExtension ? archive.substr(0, dot) : archive) + ".log";
}

int BuildArchive(const std::string& script, const std::string& archive, const std::string& logPath, std::ostream& out,
                 std::ostream& err) {
  struct stat info {};
  if (archive.empty() || (::stat(archive.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    err << "ostrevan-tool: '" << archive << "' cannot be written as an archive\n";
    return 1;
  }
  // The archive and the log are written beside their names and put in
  // place when whole (a failed build leaves no empty or partial archive, and
  // an earlier archive of that name stays as it was); neither may be the
  // script or a file the script names, nor the two the same file.
  OutputFile archiveOut, logOut;
  if (!archiveOut.Begin(archive, {script}, err)) return 1;
  if (!archiveOut.TakesWritesAtOffsets()) {
    err << "ostrevan-tool: cannot write the archive to '" << archive
        << "': an archive is written at offsets from its start, which a pipe, a file opened for appending "
           "('>>') or a stream that holds bytes written before it cannot take; nothing was written\n";
    return 1;
  }
  // The log's name when none is given: beside the archive, when the archive
  // is a file put in place in a folder (a link found in the log's place is
  // replaced, never followed: the name was not chosen). An archive written
  // to a device or a stream has no folder beside it that is the user's (no
  // "/dev/null.log"), and standard error would be a poor stand-in (the log is
  // written at offsets, which a terminal or a pipe does not take): such a
  // build has no log unless one is named.
  const bool namedLog = !logPath.empty();
  const std::string logName = namedLog ? logPath : archiveOut.IsDirect() ? std::string() : DefaultBuildLogPath(archive);
  const bool wantLog = !logName.empty();
  if (wantLog && !OutputsDistinct({archive, logName}, err)) return 1;
  if (wantLog && platform::IsSameWrittenFile(logName, script)) {
    err << "ostrevan-tool: the log '" << logName << "' is the script '" << script
        << "'; it would be destroyed, nothing was written\n";
    return 1;
  }
  // A log that cannot be begun (a folder that is not there, a standard
  // stream that was closed) refuses the build before anything is written:
  // the user asked for it, or for an archive beside which it cannot be made.
  if (wantLog && !logOut.Begin(logName, {script}, err,
                               namedLog ? platform::FileReplacement::Name::kChosen
                                        : platform::FileReplacement::Name::kFromInput)) {
    err << "ostrevan-tool: cannot write the log '" << logName << "'; nothing was written\n";
    return 1;
  }
  // A log written to a device or a stream is not read back for the reason a
  // build stopped (reading a terminal would wait for the user).
  const bool logReadBack = wantLog && !logOut.IsDirect();
  // Set when a file the script names is one of the outputs. The script's
  // names are found as the title finds them (without regard to case).
  std::string refusedSource, refusedOutput;
  const BuildSourceCheck mayRead = [&](const std::string& source) {
    for (const std::string& output : {archive, logName}) {
      if (!output.empty() && platform::IsSameWrittenFile(platform::ResolvePath(source), output)) {
        refusedSource = source;
        refusedOutput = output;
        return false;
      }
    }
    return true;
  };
  // A file the build writes beside the script is neither output.
  const BuildSourceCheck mayWrite = [&](const std::string& path) {
    const std::string host = platform::ResolvePath(path);
    return !platform::IsSameWrittenFile(host, archive) &&
           (!wantLog || !platform::IsSameWrittenFile(host, logName));
  };
  // The script is read once, whole: the build reads these bytes.
  const HeldInput heldScript = ReadInputWithin(script, input_bound::kText, err);
  if (!heldScript) return 1;
  RegisterToolConversions();
  VTextFile log(VFileSpec(logName.c_str()), MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
  VTextFile* logFile = wantLog ? &log : nullptr;
  if (wantLog) AttachOutput(log, logOut);
  if (wantLog && !log.Open(VFileObject::kWrite)) {
    err << "ostrevan-tool: cannot write the log '" << logName << "'\n";
    logFile = nullptr;
  }
  const bool logBegun = !wantLog || logFile != nullptr;
  bool built = false;
  bool archiveWritten = true;
  // A colour-table line makes its table current for the rest of the build;
  // the program's current table comes back afterwards.
  VColorTable* previousTable = GetCurrentColorTable();
  {
    VTextFile scriptFile(VFileSpec(script.c_str()), MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
    OpenHeldInput(scriptFile, script, heldScript);
    VFile archiveFile(VFileSpec(archive.c_str()), MakeTypeCode("MSF "), kUnknownFileType);
    AttachOutput(archiveFile, archiveOut);
    built = BuildMediaArchive(scriptFile, archiveFile, logFile, mayRead, &mayWrite);
    scriptFile.Close();
    archiveWritten = archiveFile.Close();
  }
  SetCurrentColorTable(previousTable);
  if (previousTable != nullptr) previousTable->Release();
  // A log whose bytes did not all land is a failure of the command, said
  // here; the build itself goes on to its end.
  const bool logWritten = logFile == nullptr || log.Close();
  if (!logWritten) {
    err << "ostrevan-tool: cannot write the log '" << logName << "': some of its lines were not written\n";
    logOut.Discard();
    logFile = nullptr;
  }
  if (!refusedOutput.empty()) {
    err << "ostrevan-tool: the output '" << refusedOutput << "' is the file '" << refusedSource
        << "' that the script reads; it would be destroyed, nothing was written\n";
    return 1;
  }
  // The log says why a build stopped: it is kept either way.
  if (logFile != nullptr && !logOut.Commit(err)) logFile = nullptr;
  if (!built) {
    const std::string reason = logFile != nullptr && logReadBack ? AbortReason(logName) : std::string();
    err << "ostrevan-tool: the build of '" << archive << "' was aborted";
    if (!reason.empty()) err << ": " << reason;
    if (logFile != nullptr) err << " (see '" << logName << "')";
    if (!wantLog) err << " (name a log file to see why)";
    err << "\n";
    return 1;
  }
  if (!archiveWritten) {
    err << "ostrevan-tool: writing '" << archive << "' failed; the archive was not replaced\n";
    return 1;
  }
  if (!archiveOut.Commit(err)) return 1;
  if (!logBegun || !logWritten) {
    out << "built '" << archive << "' (without its log)\n";
    return 1;
  }
  if (!wantLog) {
    out << "built '" << archive << "'\n";
  } else {
    out << "built '" << archive << "' (log '" << logName << "')\n";
  }
  return 0;
}

int RunArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].size() > 1 && args[i][0] == '-') {
      err << "ostrevan-tool: unknown option '" << args[i] << "'\n";
      return 2;
    }
  }
  if ((args.size() == 3 || args.size() == 4) && args[0] == "build") {
    return BuildArchive(args[1], args[2], args.size() == 4 ? args[3] : std::string(), out, err);
  }
  if (args.size() == 2 && args[0] == "list") return ListArchive(args[1], out, err);
  if (args.size() == 3 && args[0] == "extract") return ExtractArchive(args[1], args[2], out, err);
  err << "ostrevan-tool: archive: expected 'build SCRIPT ARCHIVE [LOG]', 'list ARCHIVE' or 'extract ARCHIVE DIR'\n";
  return 2;
}
