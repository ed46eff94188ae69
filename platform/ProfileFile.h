// Profile files (.ini) read and written with the Windows rules the launchers
// rely on: sections and keys match without case, lines starting with ";" are
// comments, values are trimmed and lose one pair of enclosing quotes, and a
// value is cut to the caller's buffer size less one.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A profile file read once for many look-ups (a launcher reads fifteen keys
// of one file). Files larger than kMaxBytes are not read: no real profile
// file comes near, and an endless one (a link to a device) would otherwise be
// read without end.
class ProfileFile {
 public:
  static constexpr int64_t kMaxBytes = int64_t{1} << 20;

  // kUnreadable: there, but no regular file (a named pipe, a device: never
  // waited for) or not readable.
  enum class State { kEmpty, kLoaded, kMissing, kTooLarge, kUnreadable };

  // Reads the file (path through ResolvePath). kLoaded, or why not; the
  // look-ups then answer their defaults.
  State Load(const std::string& path);
  State GetState() const { return state_; }
  // The value of key in section, or defaultValue; cut to bufferSize - 1
  // characters (nothing for a size of 0).
  std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue,
                        size_t bufferSize) const;

 private:
  std::vector<std::string> lines_;
  State state_ = State::kEmpty;
};

// The value of key in section of the file (path through ResolvePath), or
// defaultValue when the file, section or key is missing or the file is too
// large (ProfileFile::kMaxBytes); cut to bufferSize - 1 characters (nothing
// for a size of 0). Reads the file for this one key: ProfileFile reads it
// once for many.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize, const std::string& path);

// What WritePrivateProfileString fails with (errno) for a file that holds no
// settings.
inline constexpr int kNotASettingsFile = EILSEQ;

// Sets key in section to value, keeping the rest of the file byte for byte
// (every other line and its own end, CR LF or LF); the section is appended
// when missing and the file created. The file is replaced whole (written
// beside it, then renamed). False when it cannot be written, or when the file
// is too large to be read (it is left as it is). A file that is not a
// settings file (not text: it holds a NUL byte, as a picture or a program
// does), named or reached through a link, is kept as it is: false with errno
// kNotASettingsFile, and stderr says so once a process for each file.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

}  // namespace platform
