// A file a test writes through the engine's VFile: the engine's files take
// writes only through a descriptor they are given (in the programs, the
// write helper's), never by opening a name, so a test that makes a file
// through the engine's writers opens it here and hands the VFile its
// descriptor.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "engine/core/VFileSpec.h"

namespace testsupport {

// Points `file` at `path`, open for reading and writing through a
// descriptor of its own: made empty, or as it is with `keep`. False when it
// cannot be opened.
inline bool WriteThrough(VFile& file, const std::string& path, bool keep = false) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (keep ? 0 : O_TRUNC), 0644);
  if (fd < 0) return false;
  auto* object = new VFileObject(VFileSpec(path.c_str()), fd);
  ::close(fd);
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
  return file.IsOpen();
}

}  // namespace testsupport
