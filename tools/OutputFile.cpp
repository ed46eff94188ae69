#include "tools/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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

// The host path a file of the folder under `path`'s name is written to.
std::string HostPathInFolder(const std::string& path, const platform::FolderIndex& folder) {
  std::string folderPart, name;
  platform::SplitPath(path, &folderPart, &name);
  // The index spells the name as on disc: what is not there is a new file,
  // which no existing input can be.
  return folder.HostPath(name);
}

// The refusal of an output that reaches a file the command reads or wrote.
void SayFileOfTheRun(std::ostream& err, const std::string& path) {
  err << "ostrevan-tool: the output '" << path << "' is a file this command reads or writes"
      << "; it would be destroyed, nothing was written\n";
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

bool OutputFile::BeginHost(const std::string& host, std::ostream& err, platform::FileReplacement::Name name) {
  if (!replacement_.Begin(host, name)) {
    if (errno == platform::kFileOfTheRun) {
      SayFileOfTheRun(err, path_);
    } else if (errno == EISDIR) {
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

bool OutputFile::Begin(const std::string& path, std::ostream& err, platform::FileReplacement::Name name) {
  Discard();
  path_ = path;
  if (path.empty()) {
    err << "ostrevan-tool: no output file named\n";
    return false;
  }
  // A name on the command line is written as it is spelt (no name's case
  // looked up, "\\" and ":" characters of the name).
  return BeginHost(path, err, name);
}

bool OutputFile::BeginInFolder(const std::string& path, const platform::FolderIndex& folder, std::ostream& err) {
  Discard();
  path_ = path;
  return BeginHost(HostPathInFolder(path, folder), err, platform::FileReplacement::Name::kFromInput);
}

bool OutputFile::IsFileOfTheRunInFolder(const std::string& path, const platform::FolderIndex& folder,
                                        std::ostream& err) {
  if (platform::FileReplacement::CanBegin(HostPathInFolder(path, folder), platform::FileReplacement::Name::kFromInput) ||
      errno != platform::kFileOfTheRun) {
    return false;
  }
  SayFileOfTheRun(err, path);
  return true;
}

bool OutputFile::Commit(std::ostream& err) {
  if (replacement_.Descriptor() < 0) {
    err << "ostrevan-tool: cannot write '" << path_ << "': nothing was begun\n";
    return false;
  }
  if (!replacement_.Commit(platform::FileReplacement::Sync::kNone)) {
    if (errno == platform::kFileOfTheRun) {
      // A file the command read after the output was begun (a picture the
      // mark-up shows, a medium of the script).
      SayFileOfTheRun(err, path_);
    } else {
      err << "ostrevan-tool: cannot write '" << path_ << "': " << std::strerror(errno) << "\n";
    }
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

namespace {

// An output written as a stream: each write goes out whole at the
// descriptor's own position, in the order written (a pipe, a terminal or
// '>>' takes nothing at an offset). A write that is not the next byte (a
// writer going back to fill in what it left) cannot be taken: it is a lost
// write, which the file's Close reports.
class StreamObject : public VFileObject {
 public:
  StreamObject(const VFileSpec& spec, int descriptor)
      : VFileObject(spec, descriptor), fd_(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)) {}

  int32_t Write(const void* buffer, int64_t offset, int32_t count) override {
    if (buffer == nullptr || count < 1) return 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || !IsOpen() || offset != next_ || !platform::WriteAll(fd_, buffer, static_cast<size_t>(count))) {
      SetWriteError();
      return 0;
    }
    next_ += count;
    return count;
  }

 protected:
  ~StreamObject() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  std::mutex mutex_;
  int fd_;
  int64_t next_ = 0;  // the offset the next write must have
};

}  // namespace

void AttachOutput(VFile& file, const OutputFile& output) {
  const VFileSpec spec(output.Path().c_str());
  VFileObject* object = output.IsDirect() && !output.TakesWritesAtOffsets()
                            ? new StreamObject(spec, output.Descriptor())
                            : new VFileObject(spec, output.Descriptor());
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
}
