#include "tools/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"

namespace {

bool gStandardOutputCarriesAnOutput = false;

// Whether the descriptor writes the data file or pipe standard output goes to
// (a terminal or a device such as /dev/null takes report lines as it is).
bool IsStandardOutput(int fd) {
  struct stat output {}, standard {};
  return ::fstat(fd, &output) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
         (S_ISREG(output.st_mode) || S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode)) &&
         output.st_dev == standard.st_dev && output.st_ino == standard.st_ino;
}

// Whether the output `path` is one of the inputs, as `isInput` tells; says
// so on `err` when it is.
template <typename IsInput>
bool IsAnInput(const std::string& path, const std::vector<std::string>& inputs, std::ostream& err, IsInput isInput) {
  for (const std::string& input : inputs) {
    if (!input.empty() && isInput(input)) {
      err << "ostrevan-tool: the output '" << path << "' is the input '" << input
          << "'; it would be destroyed, nothing was written\n";
      return true;
    }
  }
  return false;
}

// The host path a file of the folder under `path`'s name is written to.
std::string HostPathInFolder(const std::string& path, const platform::FolderIndex& folder) {
  std::string folderPart, name;
  platform::SplitPath(path, &folderPart, &name);
  // The index spells the name as on disc: what is not there is a new file,
  // which no existing input can be.
  return folder.HostPath(name);
}

}  // namespace

bool StandardOutputCarriesAnOutput() { return gStandardOutputCarriesAnOutput; }

bool OutputsDistinct(const std::vector<std::string>& outputs, std::ostream& err) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (platform::IsSameWrittenFile(outputs[i], outputs[j])) {
        err << "ostrevan-tool: '" << outputs[i] << "' and '" << outputs[j]
            << "' are the same file; each output needs its own\n";
        return false;
      }
    }
  }
  return true;
}

OutputFile::~OutputFile() { Discard(); }

template <typename IsInput>
bool OutputFile::BeginChecked(const std::string& host, const std::vector<std::string>& inputs, std::ostream& err,
                              platform::FileReplacement::Name name, IsInput isInput) {
  if (IsAnInput(path_, inputs, err, isInput)) return false;
  if (!replacement_.Begin(host, name)) {
    if (errno == EISDIR) {
      err << "ostrevan-tool: cannot write '" << path_ << "': it is a folder\n";
    } else if ((errno == ENOTDIR || errno == ENOENT) && !path_.empty() && path_.back() == '/') {
      err << "ostrevan-tool: cannot write '" << path_ << "': " << std::strerror(errno)
          << " (a name ending in '/' names a folder, not a file)\n";
    } else {
      err << "ostrevan-tool: cannot write '" << path_ << "': " << std::strerror(errno) << "\n";
    }
    return false;
  }
  if (replacement_.IsDirect() && IsStandardOutput(replacement_.Descriptor())) gStandardOutputCarriesAnOutput = true;
  return true;
}

bool OutputFile::Begin(const std::string& path, const std::vector<std::string>& inputs, std::ostream& err,
                       platform::FileReplacement::Name name) {
  Discard();
  path_ = path;
  if (path.empty()) {
    err << "ostrevan-tool: no output file named\n";
    return false;
  }
  // A name on the command line is written as it is spelt (no name's case
  // looked up, "\\" and ":" characters of the name).
  return BeginChecked(path, inputs, err, name,
                      [&](const std::string& input) { return platform::IsSameWrittenFile(path, input); });
}

bool OutputFile::BeginInFolder(const std::string& path, const platform::FolderIndex& folder,
                               const std::vector<std::string>& inputs, std::ostream& err) {
  Discard();
  path_ = path;
  const std::string host = HostPathInFolder(path, folder);
  return BeginChecked(host, inputs, err, platform::FileReplacement::Name::kFromInput, [&](const std::string& input) {
    return platform::IsSameExistingHostFile(host, input);
  });
}

bool OutputFile::IsInputInFolder(const std::string& path, const platform::FolderIndex& folder,
                                 const std::vector<std::string>& inputs, std::ostream& err) {
  const std::string host = HostPathInFolder(path, folder);
  return IsAnInput(path, inputs, err,
                   [&](const std::string& input) { return platform::IsSameExistingHostFile(host, input); });
}

bool OutputFile::Commit(std::ostream& err) {
  if (replacement_.Descriptor() < 0) {
    err << "ostrevan-tool: cannot write '" << path_ << "': nothing was begun\n";
    return false;
  }
  if (!replacement_.Commit(platform::FileReplacement::Sync::kNone)) {
    err << "ostrevan-tool: cannot write '" << path_ << "': " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

void OutputFile::Discard() { replacement_.Discard(); }

bool OutputFile::TakesWritesAtOffsets() const {
  const int fd = replacement_.Descriptor();
  if (fd < 0) return false;
  if (!replacement_.IsDirect()) return true;
  // A stream that stands past its start (bytes written to it before, as in
  // '{ echo HEAD; ostrevan-tool ...; } > file') would have them overwritten;
  // one that holds bytes after where it stands ('1<> file' onto a file that
  // has some) would keep the old tail behind the archive.
  const int flags = ::fcntl(fd, F_GETFL);
  struct stat info {};
  return flags >= 0 && (flags & O_APPEND) == 0 && ::lseek(fd, 0, SEEK_CUR) == 0 && ::fstat(fd, &info) == 0 &&
         (!S_ISREG(info.st_mode) || info.st_size == 0);
}

void AttachOutput(VFile& file, const OutputFile& output) {
  auto* object = new VFileObject(VFileSpec(output.Path().c_str()), output.Descriptor());
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
}
