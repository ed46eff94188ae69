// Temporaries: the files a replacement is written into beside its final
// name before the rename puts it in place (platform/FileReplacement.h), and
// the signals that would leave them behind.
//
// Temporaries are named ".ostrevan.part-" and 16 hexadecimal digits, a
// length that does not depend on the final name (so every name the file
// system takes can be written). A temporary belongs to whoever holds a lock
// (flock) on it: its writer locks it from its making to its rename. A
// temporary no one holds is stale (its writer was killed, in whatever pid
// namespace), and the next temporary made in a folder removes the stale
// ones there. A folder of more than a few dozen entries is read again only
// after this process has begun a quarter as many files there as it held, so
// writing many files stays linear beside other writers. Nothing but that
// exact pattern is ever removed.
//
// A process ended by SIGTERM, SIGINT or SIGHUP removes its own once
// RemoveTemporariesOnTerminationSignals was called. SIGPIPE and SIGXFSZ
// never end a program that links this file: from its start (a constructor
// of high priority), a write into a pipe or a socket whose reader has gone
// fails with EPIPE and a write past the file size limit (ulimit -f) with
// EFBIG, so the writer says so and removes its temporary as for any failed
// write. The programs it starts get the signals' default action.
//
// Plain POSIX and C++.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// A temporary made and held by this process.
struct Temporary {
  std::string name;  // in its folder
  int fd = -1;       // open to read and write
  int lock = -1;     // holds the temporary's lock until it is renamed or removed
  int slot = -1;     // in the list removed on a termination signal
};

// Makes a new, empty temporary in the folder open on `folder` (which stays
// open until the temporary is renamed or removed: the clean-up on a
// termination signal removes it through that descriptor), with the
// permission `mode` (before the umask) and readable and writable by its
// owner, so that any writer of the same user can tell whether it is held;
// locked and listed for the termination signals. The stale temporaries in
// the folder are removed first. False with errno set when none can be made.
bool MakeTemporary(int folder, mode_t mode, Temporary* made);

// Takes the temporary listed in `slot` off the list the termination signals
// remove (it was renamed or removed); -1 is no slot.
void WithdrawTemporary(int slot);

// Installs handlers of SIGTERM, SIGINT and SIGHUP that remove the process's
// uncommitted temporaries and then end it as the signal's default action
// would (the status shows the signal). For programs that write files and
// own no other handling of those signals.
void RemoveTemporariesOnTerminationSignals();

}  // namespace platform
