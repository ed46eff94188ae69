// The largest input of each kind ostrevan-tool reads, and the check that
// refuses a larger one before the command reads it: no real picture, script
// or sound comes near these sizes, and an endless input (a link to a device
// such as /dev/zero, whose size is 0) would otherwise be read without end.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace input_bound {

constexpr int64_t kPicture = int64_t{256} << 20;  // a panorama of 8192 x 4096 as uncompressed 32 bits is 128 MB
constexpr int64_t kText = int64_t{16} << 20;      // mark-up, lists of texts, build scripts
constexpr int64_t kSound = int64_t{1} << 30;      // an hour of CD-quality WAVE is 635 MB
constexpr int64_t kMovie = int64_t{4} << 30;      // an archive entry holds at most 4 GB
constexpr int64_t kRarArchive = int64_t{1} << 30;

}  // namespace input_bound

// True when the input holds at most `limit` bytes (or cannot be opened: the
// command then says what is wrong with it); otherwise one line on `err`
// naming the kind ("picture") and the bound, and false.
bool InputWithinBound(const std::string& path, int64_t limit, const char* kind, std::ostream& err);
