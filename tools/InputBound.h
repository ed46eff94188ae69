// The largest input of each kind ostrevan-tool reads, and the one read of an
// input through that bound: no real picture, script or sound comes near these
// sizes, and an endless input (a link to a device such as /dev/zero, whose
// size is 0, or a pipe that never ends) would otherwise be read without end.
//
// A command reads its input once, whole, and decodes from what was read: a
// named pipe can be read only once, and a file checked first and opened again
// afterwards could be another file by then.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

class VFile;

namespace input_bound {

constexpr int64_t kPicture = int64_t{256} << 20;  // a panorama of 8192 x 4096 as uncompressed 32 bits is 128 MB
constexpr int64_t kText = int64_t{16} << 20;      // mark-up, lists of texts, build scripts
constexpr int64_t kSound = int64_t{1} << 30;      // an hour of CD-quality WAVE is 635 MB
constexpr int64_t kMovie = int64_t{4} << 30;      // an archive entry holds at most 4 GB
constexpr int64_t kRarArchive = int64_t{1} << 30;

}  // namespace input_bound

// An input as read: its bytes, or why it was not read.
struct HeldInput {
  std::shared_ptr<const std::string> bytes;  // null when not read
  // "no such file", "it is a folder" or the system's reason; empty when it
  // was not read for its size (said on `err` already) or was read.
  std::string why;
  int error = 0;  // the system's reason (errno: ENOENT, EISDIR...) when not read but for its size
  bool tooLarge = false;  // not read: it holds more than the bound
  explicit operator bool() const { return bytes != nullptr; }
};

// Reads the whole input (a file, a named pipe, a device) once, never more
// than `limit` bytes. What holds more is refused with one line on `err`
// naming the kind ("picture") and the bound; what cannot be read is left to
// the caller to say (`why`).
HeldInput ReadInputWithin(const std::string& path, int64_t limit, const char* kind, std::ostream& err);
// The same without a word: a refusal for the size shows as `tooLarge`.
HeldInput ReadInput(const std::string& path, int64_t limit);

// Makes `file` a window onto the bytes read, under the input's name (whose
// extension tells the kind of file), open for reading.
void OpenHeldInput(VFile& file, const std::string& path, const HeldInput& input);
