// Test support: archives built with the program's archive tool
// (ostrevan-tool archive build), which has the picture and font conversions
// that the engine's builder leaves to it. A fixture builds its interface
// archive that way for every test, and the tool takes a second or more
// under the sanitizers to make it (most of it the picture fonts). The same
// script over the same sources makes the same archive: within one test
// program the tool runs once for each, and a later build of an equal script
// (the test's own folder aside) over sources of equal bytes gets a copy of
// the archive the first one made.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/Subprocess.h"

namespace testsupport {

namespace archive_tool_detail {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the archive is made of: the script with its folder's name taken out,
// then the name and bytes of every file in each folder that a quoted name
// of the script names a file in (a picture of numbered frames names only
// its first frame file; the tool reads the others beside it).
inline std::string Ingredients(const std::string& script, const std::string& folder) {
  const std::string text = FileBytes(script);
  const auto withoutFolder = [&folder](std::string name) {
    for (size_t at; (at = name.find(folder)) != std::string::npos;) name.erase(at, folder.size());
    return name;
  };
  std::string key = withoutFolder(text);
  std::set<std::filesystem::path> sourceFolders;
  for (size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    std::filesystem::path name = text.substr(open + 1, close - open - 1);
    if (name.is_relative()) name = std::filesystem::path(folder) / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error)) sourceFolders.insert(name.parent_path());
    open = close;
  }
  for (const std::filesystem::path& sources : sourceFolders) {
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(sources)) {
      if (entry.is_regular_file()) files.insert(entry.path());
    }
    for (const std::filesystem::path& file : files) {
      key += '\0';
      key += withoutFolder(file.string());
      key += '\0';
      key += FileBytes(file.string());
    }
  }
  return key;
}

inline std::map<std::string, std::string>& MadeArchives() {
  static std::map<std::string, std::string> archives;
  return archives;
}

}  // namespace archive_tool_detail

// Builds `archive` from the build script `script` (both full paths; the
// script's names of sources are full paths or relative to its folder) with
// the archive tool and the extra environment `env` ("NAME=value" each).
// Returns "" when the archive was made, else what the tool said and its
// status.
inline std::string BuildArchiveWithTool(const std::string& script, const std::string& archive,
                                        const std::vector<std::string>& env = {}) {
  namespace detail = archive_tool_detail;
  const std::string folder = std::filesystem::path(script).parent_path().string() + "/";
  const std::string key = detail::Ingredients(script, folder);
  std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
  std::map<std::string, std::string>& made = detail::MadeArchives();
  if (const auto it = made.find(key); it != made.end()) {
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << it->second;
    return detail::FileBytes(archive) == it->second ? "" : "could not copy the archive made before to " + archive;
  }
  std::string command = "env";
  for (const std::string& variable : env) command += " '" + variable + "'";
  command += " timeout 300 '" + OSTREVAN_TOOL_BIN + "' archive build '" + script + "' '" + archive +
             "' 2>&1; echo \"exit=$?\"";
  const std::string out = Capture(command);
  if (out.size() < 7 || out.compare(out.size() - 7, 7, "exit=0\n") != 0) return out;
  made[key] = detail::FileBytes(archive);
  return "";
}

// The media the archive tool makes of the build script `script` (its text;
// its names of sources full paths), as the tool's extract names them
// ("Media0504.mf", "Media0504_2.mf") with their bytes: a font line's media,
// for one, which the tool alone makes and which cost most of a build. The
// tool builds the script and extracts its archive in `folder` once in the
// test program for each script; a later call gets the media made then.
// Empty when the tool failed, and `said` then holds what it said.
inline const std::map<std::string, std::string>& ToolMadeMedia(const std::string& script, const std::string& folder,
                                                               std::string& said) {
  static std::map<std::string, std::map<std::string, std::string>> made;
  static const std::map<std::string, std::string> none;
  if (const auto it = made.find(script); it != made.end()) return it->second;
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/media.txt", std::ios::binary | std::ios::trunc) << script;
  const std::string tool = "'" + OSTREVAN_TOOL_BIN + "'";
  said = Capture(tool + " archive build '" + folder + "/media.txt' '" + folder + "/media.msf' 2>&1 && " + tool +
                 " archive extract '" + folder + "/media.msf' '" + folder + "/media' 2>&1; echo \"exit=$?\"");
  if (said.find("exit=0") == std::string::npos) return none;
  std::map<std::string, std::string> media;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/media")) {
    media[entry.path().filename().string()] = archive_tool_detail::FileBytes(entry.path().string());
  }
  return made[script] = std::move(media);
}

}  // namespace testsupport
