// Extracted media: every entry of an archive copied out with its entry in front.
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/archive/MediaArchive.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/FolderIndex.h"

namespace {

// The name an entry is extracted under: "MediaNNNN.mf" from the id's last
// four digits, and for a repeated NNNN "MediaNNNN_2.mf" and so on.
std::string ExtractedName(uint16_t id, std::map<int, int>& uses) {
  const int digits = id % 10000;
  const int use = ++uses[digits];
  char name[32];
  if (use == 1) {
    std::snprintf(name, sizeof name, "Media%04d.mf", digits);
  } else {
    std::snprintf(name, sizeof name, "Media%04d_%d.mf", digits, use);
  }
  return name;
}

}  // namespace

int32_t MediaArchive::ExtractAllMedia(const VFileSpec& directory, std::string* problem) {
  if (problem != nullptr) problem->clear();
  int32_t count = IsOpen() && loaded_ ? static_cast<int32_t>(entries_.size()) : 0;
  if (count == 0) return 0;
  // The folder is read once: every name below is looked up in this index (the
  // existing file of that name, in any case, is replaced) and the files made
  // are added to it, so no file costs another read of the folder.
  const char* folderPath = directory.GetStoredPath().GetChars();
  platform::FolderIndex folder(folderPath != nullptr ? folderPath : "");
  std::vector<std::string> names;
  {
    std::map<int, int> uses;  // how often each four-digit name came up so far
    for (const MediaEntry& entry : entries_) names.push_back(ExtractedName(entry.id, uses));
  }
  // No medium is written over the archive being read (however its name is
  // spelt in the folder, or through a link there): refused before anything
  // is written.
  VFileSpec archiveSpec;
  primary_.GetFileSpec(archiveSpec);
  const char* archivePath = archiveSpec.GetStoredPath().GetChars();
  // Each name's host path is already spelt as on disc (the index): no folder
  // is read again for the names not there yet.
  const std::string archiveHost = archivePath != nullptr ? platform::ResolvePath(archivePath) : std::string();
  for (const std::string& name : names) {
    if (!archiveHost.empty() && platform::IsSameExistingHostFile(folder.HostPath(name), archiveHost)) {
      if (problem != nullptr) *problem = "'" + folder.HostPath(name) + "' is the archive itself";
      return 0;
    }
  }
  std::vector<uint8_t> chunk;
  for (int32_t i = 0; i < count; ++i) {
    VFile medium;
    uint32_t type = 0;
    MediaEntry entry;
    if (!OpenEntryAt(i, medium, type, &entry)) return i;
    int64_t size = medium.GetLength();

    // Each medium is written beside its name and put in place when whole.
    // The name comes from the archive: a link in its place is replaced,
    // never followed out of the folder.
    const std::string& name = names[static_cast<size_t>(i)];
    platform::FileReplacement out;
    if (!out.Begin(folder.HostPath(name), platform::FileReplacement::Name::kFromInput)) return i;

    uint8_t header[archive_format::kEntrySize];
    MediaEntry stored = entry;
    stored.offset = archive_format::kEntrySize;
    stored.size = static_cast<uint32_t>(size);
    archive_format::EncodeEntry(stored, header);
    if (platform::WriteAt(out.Descriptor(), header, archive_format::kEntrySize, 0) != archive_format::kEntrySize) {
      return i;
    }

    constexpr int32_t kChunk = 1 << 20;
    if (size > 0) chunk.resize(static_cast<size_t>(std::min<int64_t>(size, kChunk)));
    for (int64_t done = 0; done < size;) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(size - done, kChunk));
      if (medium.Read(chunk.data(), n) != n) return i;
      if (platform::WriteAt(out.Descriptor(), chunk.data(), n, archive_format::kEntrySize + done) != n) return i;
      done += n;
    }
    if (!out.Commit(platform::FileReplacement::Sync::kNone)) return i;
    folder.Add(folder.Resolve(name));
  }
  return count;
}
