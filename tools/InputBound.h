// The one read of an input of ostrevan-tool, through the largest size of its
// kind: no real picture, script or sound comes near these sizes, and an
// endless input (a link to a device such as /dev/zero, whose size is 0, or a
// pipe that never ends) would otherwise be read without end.
//
// A command reads its input once and decodes from what was read: a named
// pipe can be read only once, and a file checked first and opened again
// afterwards could be another file by then. A name given on the command line
// is a Linux name, taken as written: no name's case is looked up, and "\"
// and "X:" are characters of names (the engine's lookup of the names the
// title's scripts give is not used). An input that cannot be read is refused
// with one line, the same for every command: "ostrevan-tool: cannot read
// 'NAME': WHY".
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

class VFile;

// A kind of input and the most of it this tool reads.
struct InputKind {
  const char* name;  // for the size line: "more than any picture this tool reads"
  int64_t bound;     // in bytes
};

namespace input_bound {

inline constexpr InputKind kPicture{"picture", int64_t{256} << 20};  // 8192 x 4096 at 32 bits is 128 MB
inline constexpr InputKind kText{"text", int64_t{16} << 20};         // mark-up, lists of texts, build scripts
inline constexpr InputKind kSound{"sound", int64_t{1} << 30};        // an hour of CD-quality WAVE is 635 MB
inline constexpr InputKind kRarArchive{"RAR archive", int64_t{1} << 30};

}  // namespace input_bound

// An input opened once and read as it is needed: its first bytes (to tell
// what it holds, or to refuse it early), then the rest, never more than the
// bound of its kind, from a file, a device or a pipe alike.
class BoundedInput {
 public:
  BoundedInput(std::string path, InputKind kind);
  ~BoundedInput();
  BoundedInput(const BoundedInput&) = delete;
  BoundedInput& operator=(const BoundedInput&) = delete;

  // Opens the input; false when it cannot be opened or holds more than the
  // bound by its size (Why() says which).
  bool Open();
  // At least `count` of the first bytes (fewer at the input's end), read
  // once and given again by Read and ReadAll.
  const std::string& Head(size_t count);
  // The next bytes: what is left of the head, then the input's; 0 at its
  // end, on an error (Failed) and once more than the bound came (TooLarge).
  size_t Read(void* destination, size_t count);
  // Everything not yet read by Read, whole; false (bytes empty) when it
  // cannot be read or holds more than the bound.
  bool ReadAll(std::string& bytes);
  // Makes `file` read the input at offsets from its start through the
  // descriptor Open opened (never its name again), for a reader that takes
  // what it needs where it needs it, so that the input is never held whole:
  // only a regular file, whose size Open found within the bound. False for a
  // pipe or a device, which can only be read as they come (Read, ReadAll).
  bool OpenAtOffsets(VFile& file) const;

  bool Failed() const { return error_ != 0; }
  bool TooLarge() const { return tooLarge_; }
  // Why the input was not read ("no such file", "it is a folder", "it holds
  // more than 16 MB, more than any text this tool reads", the system's
  // reason); empty while nothing went wrong.
  std::string Why() const;
  // The refusal's line on `err`.
  void SayWhy(std::ostream& err) const;
  const std::string& Path() const { return path_; }

 private:
  size_t ReadFile(void* destination, size_t count);

  std::string path_;
  InputKind kind_;
  int fd_ = -1;
  int error_ = 0;  // errno of the failed open or read
  bool tooLarge_ = false;
  int64_t total_ = 0;
  std::string head_;
  size_t headUsed_ = 0;
};

// An input as read whole: its bytes, or why it was not read.
struct HeldInput {
  std::shared_ptr<const std::string> bytes;  // null when not read
  std::string why;                           // empty when read
  bool tooLarge = false;                     // not read: it holds more than the bound
  explicit operator bool() const { return bytes != nullptr; }
};

// Reads the whole input once; a refusal is said on `err` in the one line.
HeldInput ReadInputWithin(const std::string& path, InputKind kind, std::ostream& err);
// The same without a word (the caller says `why` where it wants).
HeldInput ReadInput(const std::string& path, InputKind kind);

// Makes `file` a window onto the bytes read, under the input's name (whose
// extension tells the kind of file), open for reading.
void OpenHeldInput(VFile& file, const std::string& path, const HeldInput& input);

// A file or folder named on the command line that the engine opens by name
// itself (an archive, a movie read at offsets, the folder media are
// extracted into). The engine looks names up as the title's scripts give
// them ("\" a separator, "X:" a drive, a missing name matched without regard
// to case); so the name is opened here as written and held open while the
// engine works, and the engine is given EngineName(): a name its lookup
// takes as it is and that reaches this very file or folder.
class EngineNamed {
 public:
  enum class Kind {
    kFile,    // a regular file: a folder is refused (EISDIR), a pipe or a device too (EINVAL), never waited for
    kFolder,  // a folder (ENOTDIR for anything else)
  };
  explicit EngineNamed(std::string path) : path_(std::move(path)) {}
  ~EngineNamed();
  EngineNamed(const EngineNamed&) = delete;
  EngineNamed& operator=(const EngineNamed&) = delete;

  // Opens the name as written; false with errno set when it cannot be.
  bool Open(Kind kind);
  // The name itself when it holds no "\" or ":" (it exists as written, so
  // the lookup changes nothing), else "/proc/self/fd/N" of the descriptor
  // held; "" before Open.
  const std::string& EngineName() const { return engineName_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string engineName_;
  int fd_ = -1;
};
