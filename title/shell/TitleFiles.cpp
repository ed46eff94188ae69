#include "title/shell/TitleFiles.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "platform/CdRomDrives.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "title/shell/DemoTourPlayer.h"
#include "title/shell/HistoryLog.h"
#include "title/shell/MuseumApplication.h"
#include "title/shell/MuseumArchives.h"

std::vector<std::string> CdRomMediaFolders() {
  std::vector<std::string> folders;
  for (const std::string& root : platform::CdRomRoots()) folders.push_back(root + "/Media");
  return folders;
}

std::vector<TitleFile> GetTitleFiles(int32_t language) {
  std::vector<TitleFile> files = {
      {kProgramMediaFolder, GetArchiveFileName(ArchiveSlot::kGui, language), "the program's archive"},
      {"", HistoryLog::kFileName, "the visit history"},
  };
  for (const std::string& folder : CdRomMediaFolders()) {
    for (const ArchiveSlot slot : {ArchiveSlot::kExtra, ArchiveSlot::kLanguage, ArchiveSlot::kLanguageVideo}) {
      files.push_back({folder, GetArchiveFileName(slot, language), "one of the CD-ROM's archives"});
    }
  }
  return files;
}

bool ReachesTitleFile(const std::string& path, const TitleFile& file) {
  if (path.empty() || file.name.empty()) return false;
  // The folder the lookup searches, found as it finds it. Where it is
  // missing no name can be made either.
  const std::string folder = file.folder.empty() ? std::string(".") : platform::ResolvePath(file.folder);
  if (!platform::DirectoryExists(folder)) return false;
  // The names there that the lookup matches: the same file under any name.
  for (const std::string& name : platform::NamesAlike(folder, file.name)) {
    if (platform::IsSameExistingHostFile(path, folder + "/" + name)) return true;
  }
  // A name of that folder that the title's own open of the file matches,
  // blind to case, is the file, there or not, whatever else is there: the
  // answer never hangs on what an earlier run left in the folder.
  const auto matchedThere = [&](const std::string& name) {
    std::string nameFolder, last;
    platform::SplitPath(name, &nameFolder, &last);
    return platform::SameNoCase(last, file.name) &&
           platform::IsSameExistingHostFile(nameFolder.empty() ? "." : nameFolder, folder);
  };
  // The name as written, and where a write through its links lands.
  return matchedThere(path) || matchedThere(platform::WrittenFile(path));
}

std::vector<TitleFile> ChainedDemoTours(const std::string& played) {
  std::vector<TitleFile> tours;
  for (std::string next = DemoTourPlayer::ChainedTour(played);
       !next.empty() && tours.size() < kMostChainedDemoTours; next = DemoTourPlayer::ChainedTour(next)) {
    const bool again = std::any_of(tours.begin(), tours.end(), [&](const TitleFile& t) { return t.name == next; });
    if (again) break;
    tours.push_back({"", next, "a demo tour this run goes on to"});
  }
  return tours;
}

const char* TitleFileReachedBy(const std::string& path) {
  // The language the title runs in, which the title's services set only
  // later, at its start.
  for (const TitleFile& file : GetTitleFiles(MuseumApplication::kLanguageIndex)) {
    if (ReachesTitleFile(path, file)) return file.what;
  }
  return nullptr;
}
