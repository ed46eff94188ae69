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

// The path with its folder named by its device and inode ("" when the
// folder does not exist): two spellings of one place, through links or not,
// compare equal.
std::string CanonicalName(const std::string& path) {
  std::string folder, name;
  platform::SplitPath(path, &folder, &name);
  struct stat info {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" + name;
}

bool gStandardOutputCarriesAnOutput = false;

// Whether the descriptor writes the data file or pipe standard output goes to
// (a terminal or a device such as /dev/null takes report lines as it is).
bool IsStandardOutput(int fd) {
  struct stat output {}, standard {};
  return ::fstat(fd, &output) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
         (S_ISREG(output.st_mode) || S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode)) &&
         output.st_dev == standard.st_dev && output.st_ino == standard.st_ino;
}

}  // namespace

bool StandardOutputCarriesAnOutput() { return gStandardOutputCarriesAnOutput; }

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::string hostA = platform::ResolvePath(a), hostB = platform::ResolvePath(b);
  struct stat sa {}, sb {};
  const bool hasA = ::stat(hostA.c_str(), &sa) == 0, hasB = ::stat(hostB.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  return OutputTarget(a) == OutputTarget(b) && !OutputTarget(a).empty();
}

std::string OutputTarget(const std::string& path) {
  return CanonicalName(platform::WrittenFile(platform::ResolvePath(path)));
}

bool OutputsDistinct(const std::vector<std::string>& outputs, std::ostream& err) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (IsSameFile(outputs[i], outputs[j])) {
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
  for (const std::string& input : inputs) {
    if (!input.empty() && isInput(input)) {
      err << "ostrevan-tool: the output '" << path_ << "' is the input '" << input
          << "'; it would be destroyed, nothing was written\n";
      return false;
    }
  }
  if (!replacement_.Begin(host, name)) {
    if (errno == EISDIR) {
      err << "ostrevan-tool: cannot write '" << path_ << "': it is a folder\n";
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
  return BeginChecked(platform::ResolvePath(path), inputs, err, name,
                      [&](const std::string& input) { return IsSameFile(path, input); });
}

bool OutputFile::BeginInFolder(const std::string& path, const platform::FolderIndex& folder,
                               const std::vector<std::string>& inputs, std::ostream& err) {
  Discard();
  path_ = path;
  std::string folderPart, name;
  platform::SplitPath(path, &folderPart, &name);
  // The index spells the name as on disc: what is not there is a new file,
  // which no existing input can be.
  const std::string host = folder.HostPath(name);
  return BeginChecked(host, inputs, err, platform::FileReplacement::Name::kFromInput, [&](const std::string& input) {
    return platform::IsSameExistingHostFile(host, platform::ResolvePath(input));
  });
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
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0 && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

void AttachOutput(VFile& file, const OutputFile& output) {
  auto* object = new VFileObject(VFileSpec(output.Path().c_str()), output.Descriptor());
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
}
