// Fuzz target: profile files (autorun.ini, qtw.ini) of any content. Every
// look-up answers, and a value written is read back as written whatever text
// the file held before; a file that is no text is never written.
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
  // A file that holds a NUL byte is no settings file: kept as it is.
  if (std::string(reinterpret_cast<const char*>(data), size).find('\0') != std::string::npos) {
    if (platform::WritePrivateProfileString("Video", "Optimize", "Hardware", path)) std::abort();
    return 0;
  }
  if (!platform::WritePrivateProfileString("Video", "Optimize", "Hardware", path)) std::abort();
  if (platform::GetPrivateProfileString("Video", "Optimize", "", 128, path) != "Hardware") std::abort();
  return 0;
}
