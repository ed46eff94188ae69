// Fuzz target: the readme file of the autorun menu, of any content: read as
// text only when it is one, never more than the dialog shows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/driver/FuzzScratchFile.h"
#include "launchers/autorun/ReadmeText.h"
#include "launchers/common/LauncherFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratchFile scratch("readme");
  if (!scratch.Write(data, size)) return 0;
  const std::string path = scratch.Path();
  std::string text;
  const ReadmeStatus status = ReadReadmeText(path, text);
  if (status == ReadmeStatus::kUnreadable) std::abort();
  if (status != ReadmeStatus::kText && !text.empty()) std::abort();
  if (status == ReadmeStatus::kText && (text.size() > 65535 || text.find('\0') != std::string::npos)) std::abort();
  std::string plain;
  if (!ReadTextFile(path, plain)) std::abort();
  if (plain.size() > 65535 || plain.find('\0') != std::string::npos) std::abort();
  return 0;
}
