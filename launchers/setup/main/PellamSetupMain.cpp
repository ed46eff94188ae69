// Pellam Setup: asks for express or custom setup, starts the disc's
// installer and, for the express setup, follows its progress.
#include <cstdio>
#include <vector>

#include "launchers/common/CommandLine.h"
#include "launchers/common/ErrorBox.h"
#include "launchers/common/KitApp.h"
#include "launchers/common/KitLoop.h"
#include "launchers/common/LauncherDirectory.h"
#include "launchers/common/Window.h"
#include "launchers/setup/SetupDialogs.h"
#include "launchers/setup/SetupResources.h"
#include "platform/RunFiles.h"
#include "platform/devices/Window.h"

namespace {

// Shows a created dialog and runs messages until it ends; its result, or -1
// when the quit message ended it.
int32_t RunDialog(kit::CDialog& dialog) {
  if (!dialog.IsEnded() && !LauncherHasDesktop()) {
    // Nobody could answer the dialog: say so and end.
    ShowLauncherError(nullptr, "Pellam Setup braucht einen Bildschirm.");
    return -1;
  }
  if (!dialog.IsEnded()) {
    dialog.Show(true);
    if (dialog.Native() != nullptr) dialog.Native()->Raise();
    dialog.UpdateWindow();
    int32_t quitCode = 0;
    if (!kit::RunLoopUntil([&dialog] { return dialog.IsEnded() || !dialog.IsCreated(); }, &quitCode)) return -1;
  }
  return dialog.GetResult();
}

}  // namespace

int main() {
  // Every file the setup reads or writes is noted: none is written over
  // another.
  const platform::RunFiles runFiles;
  kit::InitializeKit();
  RegisterSetupResources();
  SetupSession session;
  const std::vector<std::string> args = SplitCommandLine();
  if (!args.empty()) session.launcherDir = LauncherDirectory(args[0]);

  // The launcher's place in the task bar while the dialogs run, off the screen.
  kit::CWindow taskBarWindow;
  kit::TopLevelOptions options;
  options.title = "Pellam";
  options.bounds = platform::Rect{-500, -500, -400, -400};
  taskBarWindow.CreateTopLevel(options);

  int exitCode = 0;
  CSetupTypeDlg typeDialog(session);
  const int32_t choice = typeDialog.Create() ? RunDialog(typeDialog) : -1;
  if (choice == -1) exitCode = -1;
  if (choice == 0) {
    // The progress dialog exists before the choice's window goes, so a report
    // on its way to either is taken.
    CInstallProgressDlg progressDialog(session);
    const bool created = progressDialog.Create();
    kit::PumpPending();
    typeDialog.DestroyWindow();
    const int32_t result = created ? RunDialog(progressDialog) : -1;
    if (result == -1) exitCode = -1;
    progressDialog.DestroyWindow();
    if (result == 0 && !session.progress.Complete()) {
      // The installer ended before it reported completion: the title is not
      // installed, which whoever started the launcher learns.
      if (session.progress.HasReport()) {
        std::fprintf(stderr, "Pellam Setup: Die Installationsroutine endete bei %d %% vor ihrem Abschluss; "
                     "die Installation ist nicht abgeschlossen.\n", static_cast<int>(session.progress.Position()));
      } else {
        std::fprintf(stderr, "Pellam Setup: Die Installationsroutine endete ohne Meldung; "
                     "die Installation ist nicht abgeschlossen.\n");
      }
      exitCode = 1;
    }
  } else {
    typeDialog.DestroyWindow();
  }
  if (!session.unstartedInstaller.empty()) {
    // The box said it to the user; whoever started the launcher learns it too.
    std::fprintf(stderr, "Pellam Setup: Die Installationsroutine %s konnte nicht gestartet werden; "
                 "die Installation ist nicht erfolgt.\n", session.unstartedInstaller.c_str());
    exitCode = 1;
  }
  taskBarWindow.DestroyWindow();
  kit::ShutdownKit();
  // Ended from outside (SIGTERM, SIGINT): an orderly end that takes the
  // installer it started along and reports what the signal's own end would
  // (128 + the signal), so whoever ended it sees no success.
  if (const int signal = kit::TerminationSignal(); signal != 0) {
    session.progress.EndInstaller();
    return 128 + signal;
  }
  return exitCode;
}
