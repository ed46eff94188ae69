// Tesselby, the disc's autorun menu: checks the disc, then starts the
// installed title (or its setup) at once or after the menu.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "launchers/autorun/AutorunDialogs.h"
#include "launchers/autorun/AutorunLauncher.h"
#include "launchers/autorun/AutorunResources.h"
#include "launchers/common/CommandLine.h"
#include "launchers/common/KitApp.h"
#include "launchers/common/ErrorBox.h"
#include "platform/CommandLine.h"
#include "platform/Registry.h"
#include "platform/RunFiles.h"
#include "platform/WindowsFolder.h"

int main() {
  // Every file the launcher reads or writes is noted: none is written over
  // another (qtw.ini over the disc's files).
  const platform::RunFiles runFiles;
  kit::InitializeKit();
  RegisterAutorunResources();
  CAutorunLauncher::Hooks hooks;
  hooks.showError = [](const std::string& text) {
    ShowLauncherError(nullptr, text);
  };
  hooks.windowExists = [](const std::string& title) { return kit::FindWindow(title).has_value(); };
  hooks.hasDesktop = [] { return LauncherHasDesktop(); };
  // The Windows folder is made when qtw.ini is written into it: a run that
  // cannot go on leaves no folder behind.
  CAutorunLauncher launcher(SplitCommandLine(), platform::WindowsFormPath(platform::WindowsDirectoryPath()), hooks);

  const AutorunStart start = launcher.StartUp();
  // Asked to end while the start-up waited (for the registry's lock): no
  // menu and no start.
  const bool ended = kit::TerminationRequested();
  bool startProgram = start == AutorunStart::kStartNow && !ended;
  const bool showMenu = start == AutorunStart::kShowMenu && !ended;
  // A start-up that ended on an error message is a failure for whoever
  // started the launcher, too.
  int status = start == AutorunStart::kFailed ? 1 : 0;
  if (start == AutorunStart::kNoDesktop && !ended) {
    // Nobody could answer the menu: say so and end (the start-up wrote
    // nothing).
    ShowLauncherError(nullptr, "Das Startmen\xfc braucht einen Bildschirm.");
    status = 1;
  } else if (showMenu) {
    CLauncherMenuDlg menu(launcher);
    // Start (1) and Escape (2) start; Quit (0), an ended session and a
    // request to end (SIGTERM) do not.
    const int32_t choice = menu.DoModal();
    startProgram = choice >= 1 && !kit::TerminationRequested();
    if (choice < 0 && !kit::TerminationRequested()) {
      // The menu could not be made: no choice was offered, which is no Quit.
      std::fprintf(stderr, "Tesselby: Das Startmen\xfc konnte nicht ge\xf6" "ffnet werden.\n");
      status = 1;
    }
  }
  if (startProgram && !launcher.Start()) {
    // Whoever started the launcher learns it too.
    std::fprintf(stderr, "Tesselby: %s\n", launcher.LastMessage().c_str());
    status = 1;
  }
  // A registry store that could not be used, or a change it could not write
  // (the menu's "do not show again"), said on stderr: whether the title is
  // installed, and the splash switch, were not read or kept. Likewise a
  // qtw.ini that holds no settings (said by the settings store).
  if (platform::RegistryStoreRefused() || launcher.SettingNotKept()) status = 1;
  kit::ShutdownKit();
  // Ended from outside: what the signal's own end would report (128 + the signal).
  if (const int signal = kit::TerminationSignal(); signal != 0) return 128 + signal;
  return status;
}
