// Message boxes on the screen: SDL's simple message box. Programs that show
// windows install it at start; until then, and in programs without it (the
// command-line tool), boxes go to stderr (platform/MessageBox.h).
#pragma once

namespace platform {

// Makes SDL's box the screen of platform/MessageBox.h. Idempotent.
void InstallSdlMessageBoxes();

}  // namespace platform
