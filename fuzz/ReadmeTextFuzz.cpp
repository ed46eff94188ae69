// Fuzz target: the readme file of the autorun menu, of any content: read as
// text only when it is one, never more than the dialog shows.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "launchers/autorun/ReadmeText.h"
#include "launchers/common/LauncherFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ostrevan-fuzz-readme-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string text;
  const ReadmeStatus status = ReadReadmeText(path, text);
  if (status == ReadmeStatus::kUnreadable) std::abort();
  if (status != ReadmeStatus::kText && !text.empty()) std::abort();
  if (status == ReadmeStatus::kText && (text.size() > 65535 || text.find('\0') != std::string::npos)) std::abort();
  std::string plain;
  if (!ReadTextFile(path, plain)) std::abort();
  if (plain.size() > 65535 || plain.find('\0') != std::string::npos) std::abort();
  std::remove(path.c_str());
  return 0;
}
