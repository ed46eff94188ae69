// Reading autorun.ini through the profile-file rules.
#include "launchers/autorun/AutorunSettings.h"

#include "launchers/common/WhiteSpace.h"
#include "platform/ProfileFile.h"

namespace {

// Values are read whole, however long: a path cut short would name some
// other file. A buffer one larger than the largest profile file read
// (ProfileFile::kMaxBytes) holds any value it can give.
constexpr size_t kValueBuffer = static_cast<size_t>(platform::ProfileFile::kMaxBytes) + 1;

}  // namespace

std::string AutorunIniPath(const std::string& launcherDir) { return launcherDir + "autorun.ini"; }

std::string ReadAutorunValue(const std::string& launcherDir, const std::string& section, const std::string& key,
                             bool isPath) {
  platform::ProfileFile file;
  file.Load(AutorunIniPath(launcherDir));
  return ReadAutorunValue(file, launcherDir, section, key, isPath);
}

std::string ReadAutorunValue(const platform::ProfileFile& file, const std::string& launcherDir,
                             const std::string& section, const std::string& key, bool isPath) {
  std::string value = file.GetString(section, key, "", kValueBuffer);
  // Only the first ";" is looked for, and only when it is past the first character: "setup.exe
  // ;old" keeps "setup.exe ", while ";x" stays whole.
  const size_t semicolon = value.find(';');
  if (semicolon != std::string::npos && semicolon > 0) value.resize(semicolon);
  // The TAB is looked for in what the ";" cut left: "a\tb;c" becomes "a\tb", then "a".
  const size_t tab = value.find('\t');
  if (tab != std::string::npos && tab > 0) value.resize(tab);
  value = TrimWhiteSpace(value);
  // The prefix is added after trimming, so an empty or all-blank path value gives launcherDir
  // itself, which is what CAutorunLauncher::NamesNoSetup compares Setup against.
  return isPath ? launcherDir + value : value;
}

AutorunSettings ReadAutorunSettings(const std::string& dir) {
  platform::ProfileFile file;
  file.Load(AutorunIniPath(dir));
  return ReadAutorunSettings(file, dir);
}

AutorunSettings ReadAutorunSettings(const platform::ProfileFile& file, const std::string& dir) {
  // The lambda takes the free function's name so each of the fifteen reads below uses the one
  // loaded file; the "::" inside reaches the global overload that takes the file, not the lambda
  // itself.
  const auto ReadAutorunValue = [&file](const std::string& d, const char* section, const char* key, bool isPath) {
    return ::ReadAutorunValue(file, d, section, key, isPath);
  };
  AutorunSettings s;
  s.RegKey = ReadAutorunValue(dir, "Config", "RegKey", false);
  s.RegEntry = ReadAutorunValue(dir, "Config", "RegEntry", false);
  s.RegParam = ReadAutorunValue(dir, "Config", "RegParam", false);
  s.Run = ReadAutorunValue(dir, "Config", "Run", false);
  s.RunParam = ReadAutorunValue(dir, "Config", "RunParam", false);
  s.Title = ReadAutorunValue(dir, "Config", "Title", false);
  // Only the [Files] values, Screen and Form are paths; registry names, Run, RunParam, Title,
  // QTOptimize, Enable and URL stay as written.
  s.Setup = ReadAutorunValue(dir, "Files", "Setup", true);
  s.Cover = ReadAutorunValue(dir, "Files", "Cover", true);
  s.Catalog = ReadAutorunValue(dir, "Files", "Catalog", true);
  s.Readme = ReadAutorunValue(dir, "Files", "Readme", true);
  s.QTOptimize = ReadAutorunValue(dir, "Setup", "QTOptimize", false);
  s.Enable = ReadAutorunValue(dir, "Upgrade", "Enable", false);
  s.Screen = ReadAutorunValue(dir, "Upgrade", "Screen", true);
  s.URL = ReadAutorunValue(dir, "Upgrade", "URL", false);
  s.Form = ReadAutorunValue(dir, "Upgrade", "Form", true);
  return s;
}
