// The scratch file a fuzz target writes its input to for a reader that opens
// a file by name: made under /tmp on first use (/tmp/ostrevan_fuzz_<tag>_
// followed by mkstemp's letters, so no two processes share one), rewritten
// whole for every input, and removed when the process ends. The code under
// test may write to the file or replace it: the next Write rewrites it all the
// same.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

class FuzzScratchFile {
 public:
  // Path() is empty when the file could not be made.
  explicit FuzzScratchFile(const char* tag) {
    std::string pattern = std::string("/tmp/ostrevan_fuzz_") + tag + "_XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    path_ = pattern;
  }
  ~FuzzScratchFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  FuzzScratchFile(const FuzzScratchFile&) = delete;
  FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

  const char* Path() const { return path_.c_str(); }

  // The file then holds exactly the `size` bytes at `data`; false when they
  // could not all be written (the target then skips the input).
  bool Write(const void* data, size_t size) const {
    if (path_.empty()) return false;
    FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) return false;
    const bool whole = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && whole;
  }

 private:
  std::string path_;
};
