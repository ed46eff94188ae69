// StartingDescriptors: the descriptors the program was started with. A name
// that reaches the process's own descriptor table (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N and every other spelling: platform/FileReplacement.h) is
// written only through one of them, never into whatever the program opened
// there itself.
//
// The descriptors open at start are noted in every program that links this
// file, before its own constructors and main run (a constructor of high
// priority here); a standard stream closed at start is given /dev/null
// opened the other way round (reading and writing it fail as on a closed
// descriptor) so no file the program opens later takes its number.
//
// Plain POSIX.
#pragma once

namespace platform {

// Whether the descriptor was open when the program started and still
// reaches the same file. Names that reach the process's descriptors are
// written only through such a descriptor.
bool IsStartingDescriptor(int fd);

}  // namespace platform
