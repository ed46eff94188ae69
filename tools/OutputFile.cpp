#include "tools/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/File.h"
#include "platform/FileReplacement.h"

namespace {

// The folder part ("" for the current folder) and the name of a path.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its folder resolved through links ("" when the folder does
// not exist): two spellings of one place compare equal.
std::string CanonicalName(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  char resolved[PATH_MAX];
  if (::realpath(folder.empty() ? "." : folder.c_str(), resolved) == nullptr) return std::string();
  return std::string(resolved) + "/" + name;
}

// Where writing to a host path that names no existing file lands: a link
// (also one whose file does not exist yet) is followed to the name it
// gives, link after link.
std::string FinalName(const std::string& host) {
  std::string path = host;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = 0;
    std::string folder, name;
    SplitPath(path, &folder, &name);
    path = target[0] == '/' ? std::string(target) : folder + target;
  }
  return CanonicalName(path);
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::string hostA = platform::ResolvePath(a), hostB = platform::ResolvePath(b);
  struct stat sa {}, sb {};
  const bool hasA = ::stat(hostA.c_str(), &sa) == 0, hasB = ::stat(hostB.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  return OutputTarget(a) == OutputTarget(b) && !OutputTarget(a).empty();
}

std::string OutputTarget(const std::string& path) { return FinalName(platform::ResolvePath(path)); }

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

bool OutputFile::Begin(const std::string& path, const std::vector<std::string>& inputs, std::ostream& err) {
  Discard();
  path_ = path;
  if (path.empty()) {
    err << "ostrevan-tool: no output file named\n";
    return false;
  }
  for (const std::string& input : inputs) {
    if (!input.empty() && IsSameFile(path, input)) {
      err << "ostrevan-tool: the output '" << path << "' is the input '" << input
          << "'; it would be destroyed, nothing was written\n";
      return false;
    }
  }
  if (platform::DirectoryExists(path)) {
    err << "ostrevan-tool: cannot write '" << path << "': it is a folder\n";
    return false;
  }
  // An output that is a link is replaced where the link points, so the link
  // stays and names the new file. A device or a pipe (/dev/stdout,
  // /dev/null, a FIFO) is written as it is: it cannot be replaced, and what
  // goes through it is never half a file on disc.
  target_ = platform::ReplacedFile(platform::ResolvePath(path));
  if (platform::IsSpecialFile(target_)) {
    temporary_ = target_;
    direct_ = true;
    return true;
  }
  if (!replacement_.Begin(target_)) {
    err << "ostrevan-tool: cannot write '" << path << "': " << std::strerror(errno) << "\n";
    return false;
  }
  temporary_ = replacement_.TemporaryPath();
  return true;
}

bool OutputFile::Commit(std::ostream& err) {
  if (temporary_.empty()) {
    err << "ostrevan-tool: cannot write '" << path_ << "': nothing was begun\n";
    return false;
  }
  if (direct_) {
    temporary_.clear();
    direct_ = false;
    return true;
  }
  temporary_.clear();
  if (!replacement_.Commit(platform::FileReplacement::Sync::kNone)) {
    err << "ostrevan-tool: cannot replace '" << path_ << "': " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  replacement_.Discard();
  temporary_.clear();
  direct_ = false;
}
