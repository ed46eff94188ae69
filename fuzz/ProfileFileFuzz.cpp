// Fuzz target: profile files (autorun.ini, qtw.ini) of any content. Every
// look-up answers, and a value written is read back as written whatever the
// file held before.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/driver/FuzzScratchFile.h"
#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratchFile scratch("profile");
  if (!scratch.Write(data, size)) return 0;
  const std::string path = scratch.Path();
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
  return 0;
}
