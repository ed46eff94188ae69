// An output file of an ostrevan-tool command, written whole or not at all
// (through platform::FileReplacement): the command writes a new file beside
// the output's name and the output appears under its name only when Commit
// is called after the last byte; an output that was never committed is
// removed with the object. Beginning refuses an output that is
// one of the command's inputs (the same file, however it is named: through
// links, another spelling of the path, a hard link) or a folder, before
// anything is read or written. An output that is a device or a pipe
// (/dev/stdout) is written directly.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks `path` against the inputs and makes the new file beside it. False
  // with one line on `err` when the output is an input or a folder, or no
  // file can be made in its folder.
  bool Begin(const std::string& path, const std::vector<std::string>& inputs, std::ostream& err);
  // Where the command writes (the new file), valid after Begin.
  const std::string& WritePath() const { return temporary_; }
  // The output's name as the command was given it.
  const std::string& Path() const { return path_; }
  // Renames the new file over the output. False with one line on `err` when
  // that fails (the new file is removed).
  bool Commit(std::ostream& err);
  // Removes the new file (also done by the destructor when not committed).
  void Discard();

 private:
  std::string path_;
  std::string target_;     // the host path renamed over: the output, or the file a link names
  std::string temporary_;  // "" when none is pending
  bool direct_ = false;    // a device or pipe, written as it is
  platform::FileReplacement replacement_;
};

// True when both names reach the same file: when both exist, the same device
// and inode (links followed); otherwise the same name in the same folder
// (folders and links resolved, also a link to a file not yet made).
bool IsSameFile(const std::string& a, const std::string& b);

// The host path a file written to `path` ends up at, for a path that names
// no existing file: the platform's spelling (letters' case), its folder and
// any links followed; "" when its folder does not exist.
std::string OutputTarget(const std::string& path);

// Refuses, with one line on `err`, when any two of the outputs are the same
// file (for example OUT and --alpha); outputs that are inputs are refused by
// OutputFile::Begin.
bool OutputsDistinct(const std::vector<std::string>& outputs, std::ostream& err);
