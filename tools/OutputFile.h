// An output file of an ostrevan-tool command, written whole or not at all
// through platform::FileReplacement, which decides what the name reaches
// (links, devices and standard streams written directly, the old file's
// mode): the command writes through the descriptor Begin opened and the
// output appears under its name only when Commit is called after the last
// byte; an output that was never committed is removed with the object.
// The write helper refuses an output that reaches a file the command reads
// or wrote (however it is named: through links, another spelling of the
// path, a hard link): a command opens its inputs before it begins its
// outputs, so that the refusal comes before anything is written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/FolderIndex.h"

class VFile;

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens what `path` is written through. `path` is a Linux name, written
  // as it is spelt (no name's case looked up; "\\" and ":" are characters
  // of the name). `name` tells whether the user named it or it comes from
  // the input (a numbered frame: a link there is replaced, never followed).
  // False with one line on `err` when the output is a file the command
  // reads or wrote, or a folder, or nothing can be written there.
  bool Begin(const std::string& path, std::ostream& err,
             platform::FileReplacement::Name name = platform::FileReplacement::Name::kChosen);
  // The same for one of many files a command writes into one folder under
  // names from its input (`path` is the folder's path, '/', then the name):
  // the name is looked up in `folder`, the folder's index read once for all
  // of them, so no file reads the folder again.
  bool BeginInFolder(const std::string& path, const platform::FolderIndex& folder, std::ostream& err);
  // Whether BeginInFolder would refuse `path` as a file the command reads or
  // wrote (saying so on `err` as it does): for a command that checks every
  // name it may write before it writes the first.
  static bool IsFileOfTheRunInFolder(const std::string& path, const platform::FolderIndex& folder,
                                     std::ostream& err);
  // The descriptor the command writes through, valid after Begin (-1 before).
  int Descriptor() const { return replacement_.Descriptor(); }
  // Whether the output is a device or a stream, written as it comes.
  bool IsDirect() const { return replacement_.IsDirect(); }
  // Whether the output can be written at offsets from its start, as an
  // archive is (its table last, at the front): a replaced file can, a file
  // written directly through '>>' (every write lands at its end), a pipe or
  // a device that cannot seek cannot, nor a stream that stands past its start
  // (what was written to it before would be overwritten) or a stream into a
  // file that holds bytes after where it stands (they would stay behind the
  // archive).
  bool TakesWritesAtOffsets() const;
  // The output's name as the command was given it.
  const std::string& Path() const { return path_; }
  // Puts the new file in place (closing the descriptor). False with one line
  // on `err`, naming the file and the reason, when that fails (the new file
  // is removed, the old one stays).
  bool Commit(std::ostream& err);
  // Removes the new file (also done by the destructor when not committed).
  void Discard();

 private:
  // Opens the host path `host` for the output `path_`.
  bool BeginHost(const std::string& host, std::ostream& err, platform::FileReplacement::Name name);

  std::string path_;
  platform::FileReplacement replacement_;
};

// Whether an output of this process is written to the file its standard
// output goes to ('> file', a pipe): the command's report lines must not go
// there then, as they would land among the output's bytes.
bool StandardOutputCarriesAnOutput();

// Refuses, with one line on `err`, when any two of the outputs are the same
// file (platform::IsSameWrittenFile), for example OUT and --alpha, before
// either is begun: neither exists yet, so the write helper cannot tell.
bool OutputsDistinct(const std::vector<std::string>& outputs, std::ostream& err);

// Lets `file` write through the output's descriptor (never opening a name).
// An output written directly that cannot take writes at offsets
// (TakesWritesAtOffsets: a pipe, a terminal, '>>', a stream that stands past
// its start) is written as a stream: the file's writes go out in order at
// the descriptor's position, and a write that is not the next byte is lost
// (the file's Close says so), never put elsewhere. A log is written so; an
// archive, written at offsets, is refused such an output beforehand.
void AttachOutput(VFile& file, const OutputFile& output);
