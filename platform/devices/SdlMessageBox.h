// Message boxes on the screen: SDL's simple message box. Programs that show
// windows install it at start (engine/windowed's start-up, the launchers'
// InitializeKit), before their first box; until then, and in programs
// without it (the command-line tool, the test programs), boxes go to stderr
// (platform/MessageBox.h). Starting the window system does not install it.
#pragma once

namespace platform {

// Makes SDL's box the screen of platform/MessageBox.h. Idempotent.
void InstallSdlMessageBoxes();

}  // namespace platform
