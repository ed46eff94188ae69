// Windows folder stand-in and current folder.
#include "platform/WindowsFolder.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/File.h"

namespace platform {

std::string WindowsDirectoryPath() {
  std::string folder;
  // An empty OSTREVAN_WINDOWS_DIR counts as unset, so the choice falls through to XDG_DATA_HOME
  // and then to HOME.
  if (const char* configured = std::getenv(kWindowsFolderVariable); configured != nullptr && configured[0] != 0) {
    folder = configured;
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] != 0) {
    folder = std::string(data) + "/ostrevan/windows";
  } else {
    const char* home = std::getenv("HOME");
    // Without HOME the folder lands under /tmp, as "/tmp/.local/share/ostrevan/windows".
    folder = std::string(home != nullptr ? home : "/tmp") + "/.local/share/ostrevan/windows";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing separators are gone by now, but a lone "/" is kept, so the root stays a path.
  return folder;
}

std::string GetWindowsDirectory() {
  const std::string folder = WindowsDirectoryPath();
  CreateDirectories(folder);
  return folder;
}

bool SetCurrentDirectory(const std::string& path) {
  // An empty path is refused before ResolvePath sees it.
  if (path.empty()) return false;
  return ::chdir(ResolvePath(path).c_str()) == 0;
}

std::string GetCurrentDirectory() {
  char buf[PATH_MAX];
  // When getcwd fails (a path longer than PATH_MAX among its causes), the answer is an empty
  // string.
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace platform
