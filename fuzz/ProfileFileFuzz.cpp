// Fuzz target: profile files (autorun.ini, qtw.ini) of any content. Every
// look-up answers, and a value written is read back as written whatever the
// file held before.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ostrevan-fuzz-profile-" + std::to_string(getpid()) + ".ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::ProfileFile file;
  if (file.Load(path) != platform::ProfileFile::State::kLoaded) std::abort();
  for (const char* section : {"Config", "Files", "Setup", "Upgrade", "Video", ""}) {
    for (const char* key : {"RegKey", "Run", "Cover", "Optimize", ""}) {
      const std::string value = file.GetString(section, key, "-", 128);
      if (value.size() > 127) std::abort();
    }
  }
  if (!file.GetString("Config", "Run", "x", 0).empty()) std::abort();
  if (!platform::WritePrivateProfileString("Video", "Optimize", "Hardware", path)) std::abort();
  if (platform::GetPrivateProfileString("Video", "Optimize", "", 128, path) != "Hardware") std::abort();
  std::remove(path.c_str());
  return 0;
}
