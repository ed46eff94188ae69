// Progress reports and the installer's process.
#include "launchers/setup/SetupProgress.h"

#include "platform/ShellExecute.h"

void CSetupProgress::Report(intptr_t percent) {
  reported_ = true;
  position_ = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int32_t>(percent);
  if (percent >= 100) complete_ = true;
}

bool CSetupProgress::PollInstallerEnded() {
  if (exited_) return true;
  if (installer_ <= 0) return false;
  exited_ = platform::HasChildEnded(installer_);
  return exited_;
}

void CSetupProgress::EndInstaller() {
  if (installer_ <= 0 || exited_) return;
  // A short grace: the launcher, asked to end, ends within two seconds.
  platform::EndChild(installer_, 1000);
  exited_ = true;
}
