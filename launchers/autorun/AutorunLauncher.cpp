// The autorun menu's start-up checks and starts.
#include "launchers/autorun/AutorunLauncher.h"

#include <cctype>
#include <cerrno>
#include <utility>

#include "launchers/common/LauncherDirectory.h"
#include "launchers/common/LauncherFiles.h"
#include "launchers/common/Registry.h"
#include "launchers/common/WhiteSpace.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/ProfileFile.h"
#include "platform/ShellExecute.h"
#include "platform/WindowsFolder.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Replaces every "%s" of pattern with value.
std::string Format(const std::string& pattern, const std::string& value) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      out += value;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

CAutorunLauncher::CAutorunLauncher(std::vector<std::string> args, const std::string& windowsDir, Hooks hooks)
    : args_(std::move(args)), hooks_(std::move(hooks)), windowsDir_(windowsDir) {
  if (!args_.empty()) launcherDir_ = LauncherDirectory(args_[0]);
  if (!windowsDir_.empty() && windowsDir_.back() != '\\') windowsDir_ += '\\';
}

void CAutorunLauncher::ShowError(const std::string& text) {
  message_ = text;
  if (hooks_.showError) hooks_.showError(text);
}

bool CAutorunLauncher::ReadConfig() {
  const std::string ini = AutorunIniPath(launcherDir_);
  if (!FileExists(ini)) {
    ShowError(Format("%s konnte nicht gefunden werden!?", ini));
    return false;
  }
  // Read once for the fifteen keys, and never more than a profile file
  // holds: an endless file (a link to a device) is refused.
  platform::ProfileFile file;
  const platform::ProfileFile::State state = file.Load(ini);
  if (state == platform::ProfileFile::State::kTooLarge) {
    ShowError(Format("%s ist zu gro\xDF f\xFCr eine Einstellungsdatei und wird nicht gelesen!?", ini));
    return false;
  }
  if (state != platform::ProfileFile::State::kLoaded) {
    // There, but no file to read (a named pipe, a device, no read right).
    ShowError(Format("%s ist keine lesbare Einstellungsdatei und wird nicht gelesen!?", ini));
    return false;
  }
  settings_ = ReadAutorunSettings(file, launcherDir_);
  std::string splash;
  // Without a key name there is nothing of ours to open (and nothing to
  // create at the root).
  if (!settings_.RegKey.empty()) {
    CRegistry key;
    if (key.Open(platform::RegistryRoot::kLocalMachine, settings_.RegKey, true)) key.ReadString("DisableSplash", splash);
  }
  disableSplash_ = splash == "1";
  return true;
}

bool CAutorunLauncher::IsProgramInstalled(std::string& programPath) {
  programPath.clear();
  if (settings_.RegKey.empty()) return false;
  CRegistry key;
  if (!key.Open(platform::RegistryRoot::kLocalMachine, settings_.RegKey, true)) return false;
  if (!key.ReadString(settings_.RegEntry, programPath)) return false;
  if (settings_.RunParam.empty() && !key.ReadString(settings_.RegParam, settings_.RunParam)) settings_.RunParam.clear();
  key.Close();
  programPath = TrimWhiteSpace(programPath);
  if (!programPath.empty() && programPath.front() == '"') programPath.erase(0, 1);
  if (!programPath.empty() && programPath.back() == '"') programPath.pop_back();
  if (FileExists(programPath)) return true;
  if (!programPath.empty() && programPath.back() != '\\') programPath += '\\';
  programPath += settings_.Run;
  return FileExists(programPath);
}

AutorunStart CAutorunLauncher::StartUp() {
  if (!ReadConfig()) return AutorunStart::kFailed;
  if (!settings_.Title.empty() && hooks_.windowExists && hooks_.windowExists(settings_.Title)) {
    return AutorunStart::kAlreadyRunning;
  }
  installed_ = IsProgramInstalled(programPath_);
  if (!installed_ && NamesNoSetup()) {
    ShowError(Format("In %s ist kein Installationsprogramm angegeben !?", AutorunIniPath(launcherDir_)));
    return AutorunStart::kFailed;
  }
  if (!installed_ && !FileExists(settings_.Setup)) {
    ShowError(Format("Installationsprogramm %s konnte nicht gefunden werden !?", settings_.Setup));
    return AutorunStart::kFailed;
  }
  for (const char* suffix : {"_n.bmp", "_h.bmp", "_c.bmp"}) {
    if (!FileExists(settings_.Cover + suffix)) {
      ShowError(Format("Eines der Bilder\n\n%s_n.bmp\n%s_h.bmp\n\nund/oder\n\n%s_c.bmp\n\nkonnte nicht gefunden werden !?",
                       settings_.Cover));
      return AutorunStart::kFailed;
    }
  }
  if (!FileExists(settings_.Catalog)) {
    ShowError(Format("Der Katalog %s konnte nicht gefunden werden !?", settings_.Catalog));
    return AutorunStart::kFailed;
  }
  if (!FileExists(settings_.Readme)) {
    ShowError(Format("Die Textdatei %s konnte nicht gefunden werden !?", settings_.Readme));
    return AutorunStart::kFailed;
  }
  const std::string option = args_.size() > 1 ? Upper(args_[1]) : std::string();
  const bool startNow = disableSplash_ && option != "/FORCE";
  // A menu no one could see ends the run before it writes anything.
  if (!startNow && hooks_.hasDesktop && !hooks_.hasDesktop()) return AutorunStart::kNoDesktop;
  if (!WriteQuickTimeOptimize()) return AutorunStart::kFailed;
  return startNow ? AutorunStart::kStartNow : AutorunStart::kShowMenu;
}

bool CAutorunLauncher::Start() { return installed_ ? StartProgram() : StartSetup(); }

bool CAutorunLauncher::StartProgram() {
  const std::string dir = LauncherDirectory(programPath_);
  if (!dir.empty()) platform::SetCurrentDirectory(dir);
  // A document the opener cannot show is a start that failed, too.
  const int result = platform::ShellExecuteConfirmed("open", programPath_, settings_.RunParam, "");
  if (result <= 32) {
    // A start that fails is said, as for the setup program.
    ShowError(Format("Das Programm %s konnte nicht gestartet werden !?", programPath_));
    return false;
  }
  return true;
}

bool CAutorunLauncher::NamesNoSetup() const {
  // An empty value reads as the launcher's folder itself.
  return settings_.Setup == launcherDir_;
}

bool CAutorunLauncher::StartSetup() {
  if (NamesNoSetup()) {
    ShowError(Format("In %s ist kein Installationsprogramm angegeben !?", AutorunIniPath(launcherDir_)));
    return false;
  }
  if (!FileExists(settings_.Setup)) {
    ShowError(Format("Das Installationsprogramm %s konnte nicht gefunden werden?", settings_.Setup));
    return false;
  }
  if (platform::ShellExecuteConfirmed("open", settings_.Setup, "", "") <= 32) {
    // Shown to nobody, as the menu's documents that do not open, but the run
    // failed: the text is kept for the launcher's status line.
    message_ = Format("Das Installationsprogramm %s konnte nicht gestartet werden !?", settings_.Setup);
    return false;
  }
  return true;
}

void CAutorunLauncher::SaveDisableSplash(bool flag) {
  if (settings_.RegKey.empty()) return;
  CRegistry key;
  if (key.Open(platform::RegistryRoot::kLocalMachine, settings_.RegKey, false)) {
    key.WriteString("DisableSplash", flag ? "1" : "0");
  }
}

bool CAutorunLauncher::WriteQuickTimeOptimize() {
  if (settings_.QTOptimize.empty()) return true;
  const std::string ini = windowsDir_ + "qtw.ini";
  // The Windows folder is made by its first file.
  platform::CreateDirectories(windowsDir_);
  if (platform::WritePrivateProfileString("Video", "Optimize", settings_.QTOptimize, ini)) return true;
  // A qtw.ini that holds no settings (a link to a picture, a program) is
  // kept as it is, said on stderr by the settings store: the menu still
  // runs, and the launcher's end tells that the setting was not kept.
  if (errno == platform::kNotASettingsFile) {
    settingNotKept_ = true;
    return true;
  }
  // A qtw.ini that is a file the launcher reads (a link to the disc's
  // settings or pictures, the registry's lock) is never written into: said,
  // and the start fails. Any other failure leaves the player's settings as
  // they were.
  if (errno != platform::kFileOfTheRun) return true;
  ShowError(Format("%s ist eine Datei, die dieses Programm liest, und wird nicht \xFC" "berschrieben!?", ini));
  return false;
}
