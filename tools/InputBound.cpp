#include "tools/InputBound.h"

#include "platform/File.h"

bool InputWithinBound(const std::string& path, int64_t limit, const char* kind, std::ostream& err) {
  if (platform::CheckFileWithin(path, limit) != platform::BoundedRead::kTooLarge) return true;
  err << "ostrevan-tool: '" << path << "' holds more than " << (limit >> 20) << " MB, more than any " << kind
      << " this tool reads; it was not read\n";
  return false;
}
