#include "tools/InputBound.h"

#include <cerrno>
#include <cstring>

#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "engine/core/VFileSpec.h"
#include "platform/File.h"

namespace {

// The line of an input refused for its size.
std::string TooLargeLine(const std::string& path, int64_t limit, const char* kind) {
  return "ostrevan-tool: '" + path + "' holds more than " + std::to_string(limit >> 20) + " MB, more than any " +
         kind + " this tool reads; it was not read\n";
}

}  // namespace

HeldInput ReadInput(const std::string& path, int64_t limit) {
  HeldInput input;
  auto bytes = std::make_shared<std::string>();
  errno = 0;
  switch (platform::ReadFileWithin(path, limit, *bytes)) {
    case platform::BoundedRead::kRead:
      input.bytes = std::move(bytes);
      break;
    case platform::BoundedRead::kTooLarge:
      input.tooLarge = true;
      break;
    case platform::BoundedRead::kUnreadable:
      input.error = errno != 0 ? errno : EIO;
      input.why = input.error == ENOENT || input.error == ENOTDIR ? "no such file"
                  : input.error == EISDIR                         ? "it is a folder"
                                                                  : "it cannot be opened for reading";
      break;
  }
  return input;
}

HeldInput ReadInputWithin(const std::string& path, int64_t limit, const char* kind, std::ostream& err) {
  HeldInput input = ReadInput(path, limit);
  if (input.tooLarge) err << TooLargeLine(path, limit, kind);
  return input;
}

void OpenHeldInput(VFile& file, const std::string& path, const HeldInput& input) {
  auto* object = new VFileObject(VFileSpec(path.c_str()), input.bytes);
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
  file.Open(VFileObject::kRead);
}
