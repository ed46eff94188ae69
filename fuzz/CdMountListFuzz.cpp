// Fuzz target: the system's mount table as the CD-ROM search reads it: any
// text gives a list of mount points, each decoded from the table's escapes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/CdRomDrives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string table(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> mounts = platform::ParseOpticalMounts(table);
  size_t total = 0;
  for (const std::string& mount : mounts) {
    if (mount.empty()) std::abort();
    total += mount.size();
  }
  if (total > size) std::abort();
  return 0;
}
