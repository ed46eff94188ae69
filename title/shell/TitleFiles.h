// The title's own files, where its lookup finds them, and whether an output
// of the run (the --log file, a demo-tour recording) reaches one of them.
//
// The title finds its files by its own names, blind to case
// (platform::ResolvePath): the program's archive Media/QV_GUI.msf and the
// visit history history.log in the current folder, and the language's three
// archives in the first of the CD-ROM's Media folders that holds each
// (FindMediaOnCdRom, which searches CdRomMediaFolders). An output is decided
// against every name that lookup could open: every folder it searches, every
// file's name in every case it matches, the file there or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The folder of the program's archive, in the current folder.
inline constexpr const char* kProgramMediaFolder = "Media";

// A file of the title: the folder its lookup searches, as the title names it
// ("" the current folder; found blind to case, as the lookup finds it), and
// the file's name there as the title spells it.
struct TitleFile {
  std::string folder;
  std::string name;
  const char* what = "";  // what the file is, for a message ("the visit history")
};

// The CD-ROM's Media folders as the title names them, in the order the
// lookup searches them: "<stand-in>/Media" for each folder of OSTREVAN_CD,
// then for each optical mount.
std::vector<std::string> CdRomMediaFolders();

// The title's files in a run of `language` (as GetArchiveFileName numbers
// them): the program's archive, the visit history, and the CD-ROM's three
// archives in each of CdRomMediaFolders.
std::vector<TitleFile> GetTitleFiles(int32_t language);

// Whether a write to `path` (a user's name, taken as written) reaches `file`
// as the title's lookup finds it: `path` is the same existing file as one of
// the names the lookup matches in the file's folder (any spelling, a link, a
// hard link), or its last name, as written or where its links lead, lies in
// that folder (the same existing folder, however named) and equals the
// file's name without regard to case. The title opens its files blind to
// case, so such a name is the title's file whether it is there or not and
// whatever else the folder holds: the same name gets the same answer in
// every run.
bool ReachesTitleFile(const std::string& path, const TitleFile& file);

// The demo tours a run that plays `played` (the user's name of a tour) goes
// on to (DemoTourPlayer::ChainedTour, each found in the current folder as
// the title finds its files), in the order they play; the chain is followed
// until it ends, comes back to a tour already listed, or holds
// kMostChainedDemoTours. Each is a file the run reads, there or not: a tour
// the run's own outputs made would be played after the first.
inline constexpr size_t kMostChainedDemoTours = 8;
std::vector<TitleFile> ChainedDemoTours(const std::string& played);

// What of the title's files of this run (GetTitleFiles of the language the
// title runs in, MuseumApplication::kLanguageIndex, whatever the engine's
// language is when asked: the program asks before the title's start sets
// it) `path` reaches, as its TitleFile::what; nullptr for none.
const char* TitleFileReachedBy(const std::string& path);
