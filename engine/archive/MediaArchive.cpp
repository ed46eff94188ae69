// Opening archives, finding media and handing out windows onto them.
#include "engine/archive/MediaArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/archive/ArchiveServices.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"

using archive_format::kEntrySize;
using archive_format::kHeaderSize;
using archive_format::kSecondHandleType;
using archive_format::kVariantTableType;

MediaArchive::MediaArchive() = default;

MediaArchive::MediaArchive(const VFileSpec& spec) { OpenArchive(spec, false); }

MediaArchive::~MediaArchive() {
  CloseArchive();
  ForgetMediaArchive(this);
}

bool MediaArchive::IsOpen() const { return primary_.IsOpen(); }

void MediaArchive::CloseArchive() {
  if (primary_.IsOpen()) {
    primary_.Close();
    second_.Close();
  }
  // Media windows still out keep their (shared) file object alive and open;
  // the archive itself lets go of it either way.
  primary_.SetFileObject(nullptr);
  second_.SetFileObject(nullptr);
  entries_.clear();
  entries_.shrink_to_fit();
  loaded_ = false;
  archiveLength_ = 0;
}

void MediaArchive::Fail(const VFileSpec& spec, OpenFailure failure, const std::string& problem) {
  CloseArchive();
  openFailure_ = failure;
  openProblem_ = problem;
  // A failed open or read: the file may be missing or unreadable rather than
  // short or damaged.
  if (failure == OpenFailure::kUnreadable) {
    // Whether the file is missing or there but unreadable, and why: asked of
    // the system directly, so the reason is its own (errno), not a guess.
    VFileSpec copy = spec;
    VString path;
    copy.GetPathWithSlashes(path);
    const std::string host = platform::ResolvePath(path.GetChars() != nullptr ? path.GetChars() : "");
    errno = 0;
    // Asked as the archive was opened: a pipe or a device is refused, never waited for.
    const int fd = platform::OpenFile(host, platform::kFileRead | platform::kFileRegularOnly);
    int error = errno;
    if (fd >= 0) {
      char byte = 0;
      errno = 0;
      const int64_t got = platform::ReadAt(fd, &byte, 1, 0);
      error = got < 0 ? errno : 0;
      platform::CloseFile(fd);
    }
    if (fd < 0 && (error == ENOENT || error == ENOTDIR)) {  // no such file, or a folder on the way is a file
      openFailure_ = OpenFailure::kMissing;
      openProblem_ = "no such file";
    } else if (fd < 0 && error == EINVAL) {
      openFailure_ = OpenFailure::kUnreadable;
      openProblem_ = "is no regular file (a pipe or a device), which no archive is";
    } else if (error != 0) {
      openFailure_ = OpenFailure::kUnreadable;
      openProblem_ = std::string("cannot be read: ") + std::strerror(error);
    } else {
      // It reads: what failed was a read past its end, a file too short.
      openFailure_ = OpenFailure::kNotArchive;
    }
  }
}

bool MediaArchive::CheckWholeArchive(std::string* problem) const {
  const auto say = [problem](const std::string& text) {
    if (problem != nullptr) *problem = text;
    return false;
  };
  if (!loaded_) return say("no table");
  if (version_ != archive_format::kVersion) {
    return say("version " + std::to_string(version_) + " (" + std::to_string(archive_format::kVersion) + " expected)");
  }
  if (count_ < 0) return say("entry count " + std::to_string(count_));
  // The media lie behind the table; an entry that points into the header or
  // the table, or past the end, is not one the builder wrote.
  const uint64_t dataStart = kHeaderSize + static_cast<uint64_t>(entries_.size()) * kEntrySize;
  const uint64_t length = static_cast<uint64_t>(archiveLength_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const MediaEntry& e = entries_[i];
    if (i > 0 && e.id < entries_[i - 1].id) {
      return say("entry " + std::to_string(i) + " (id " + std::to_string(e.id) +
                 ") is out of order after id " + std::to_string(entries_[i - 1].id));
    }
    if (!archive_format::RangeInside(e.offset, e.size, length)) {
      return say("entry " + std::to_string(i) + " (id " + std::to_string(e.id) +
                 ") lies past the end of the file");
    }
    if (e.offset < dataStart) {
      return say("entry " + std::to_string(i) + " (id " + std::to_string(e.id) +
                 ") lies inside the header or the table");
    }
  }
  return true;
}

bool MediaArchive::OpenArchive(const VFileSpec& spec, bool embedded) {
  if (IsOpen()) return true;
  if (!LoadArchiveTable(spec, embedded)) return false;
  std::string problem;
  if (!CheckWholeArchive(&problem)) {
    Fail(spec, version_ != archive_format::kVersion ? OpenFailure::kNotArchive : OpenFailure::kDamaged, problem);
    return false;
  }
  return true;
}

bool MediaArchive::LoadArchiveTable(const VFileSpec& spec, bool embedded) {
  if (IsOpen()) return true;
  openFailure_ = OpenFailure::kNone;
  openProblem_.clear();
  primary_.SetFileSpec(spec);
  if (!primary_.Open(VFileObject::kRead)) {
    Fail(spec, OpenFailure::kUnreadable, "cannot be opened");
    return false;
  }
  entries_.clear();
  loaded_ = false;

  if (embedded) {
    int64_t hostLength = primary_.GetLength();
    int32_t n = 0;
    if (hostLength < 4) {
      Fail(spec, OpenFailure::kUnreadable, "too short for the trailer of an embedded archive");
      return false;
    }
    primary_.Seek(hostLength - 4, true);
    // The trailer must fit in front of itself: 0 <= N <= L - 4.
    if (primary_.ReadLong(n) != 4 || n < 0 || n > hostLength - 4) {
      Fail(spec, OpenFailure::kNotArchive, "the trailer of an embedded archive gives no length inside the file");
      return false;
    }
    primary_.SetStart(hostLength - 4 - n);
    primary_.SetLength(n);
  }
  archiveLength_ = primary_.GetLength();

  uint8_t header[kHeaderSize];
  primary_.Seek(0, true);
  if (primary_.Read(header, kHeaderSize) != kHeaderSize) {
    Fail(spec, OpenFailure::kUnreadable, "too short for its header");
    return false;
  }
  count_ = archive_format::DecodeCount(header);
  version_ = archive_format::DecodeVersion(header);
  if (count_ > 0) {
    int64_t tableBytes = static_cast<int64_t>(count_) * kEntrySize;
    if (tableBytes > archiveLength_ - kHeaderSize) {  // the count runs past the file
      Fail(spec, version_ != archive_format::kVersion ? OpenFailure::kNotArchive : OpenFailure::kDamaged,
           version_ != archive_format::kVersion
               ? "version " + std::to_string(version_)
               : "the table of " + std::to_string(count_) + " entries runs past the end of the file");
      return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (primary_.Read(table.data(), static_cast<int32_t>(tableBytes)) != tableBytes) {
      Fail(spec, OpenFailure::kUnreadable, "the table cannot be read");
      return false;
    }
    entries_.resize(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i) entries_[i] = archive_format::DecodeEntry(&table[i * kEntrySize]);
  }
  loaded_ = true;

  VFileSpec same = spec;
  second_.SetFileSpec(same);
  second_.Open(VFileObject::kRead);
  return true;
}

int32_t MediaArchive::FindEntry(uint16_t id, uint32_t type) const {
  if (!IsOpen() || !loaded_) return -1;
  return archive_format::FindEntryIndex(entries_.data(), static_cast<int32_t>(entries_.size()), id, type);
}

bool MediaArchive::EntryAt(int32_t index, MediaEntry& out) const {
  if (!IsOpen() || !loaded_ || index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
  out = entries_[index];
  return true;
}

bool MediaArchive::EntryInside(const MediaEntry& entry) const {
  return archive_format::RangeInside(entry.offset, entry.size, static_cast<uint64_t>(archiveLength_));
}

uint32_t MediaArchive::ChooseVariant(const MediaEntry* variants, uint32_t count) {
  for (uint32_t i = 0; variants != nullptr && i < count; ++i) {
    if (variants[i].id == variantSelector_) return i;
  }
  return 0;
}

bool MediaArchive::ReadVariants(const MediaEntry& entry, std::vector<MediaEntry>& out) {
  out.clear();
  if (!IsOpen() || !EntryInside(entry) || entry.size < 4) return false;
  // A window of our own on the shared file: concurrent look-ups never move
  // each other's position.
  VFile table(primary_);
  table.SetLength(archiveLength_);
  table.Seek(entry.offset, true);
  uint8_t countBytes[4];
  if (table.Read(countBytes, 4) != 4) return false;
  uint32_t count = archive_format::DecodeVariantCount(countBytes);
  if (!archive_format::IsValidVariantTable(entry.size, count)) return false;
  // The size check above bounds count by the entry's size, which lies inside the file.
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kEntrySize);
  int64_t done = 0;
  while (done < static_cast<int64_t>(bytes.size())) {
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(bytes.size()) - done, 1 << 30));
    int32_t got = table.Read(bytes.data() + done, chunk);
    if (got != chunk) return false;
    done += got;
  }
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = archive_format::DecodeEntry(&bytes[size_t{i} * kEntrySize]);
  return true;
}

bool MediaArchive::ResolveEntry(uint16_t id, MediaEntry& out, uint32_t type) {
  int32_t index = FindEntry(id, type);
  if (index < 0) return false;
  const MediaEntry& entry = entries_[index];
  if (entry.type == kVariantTableType && type != kVariantTableType) {
    std::vector<MediaEntry> variants;
    if (!ReadVariants(entry, variants)) return false;
    uint32_t count = static_cast<uint32_t>(variants.size());
    uint32_t k = ChooseVariant(variants.data(), count);
    if (k >= count) k = 0;
    if (!EntryInside(variants[k])) return false;
    out = variants[k];
    return true;
  }
  if (!EntryInside(entry)) return false;
  out = entry;
  return true;
}

MediaArchive* MediaArchive::ServingArchive(uint16_t id, uint32_t type) {
  return type == MakeTypeCode("MPG ") ? GetCurrentArchive() : GetArchiveForMedia(id);
}

bool MediaArchive::GetEntry(uint16_t id, MediaEntry& out, uint32_t type) {
  MediaArchive* serving = ServingArchive(id, type);
  return serving != nullptr && serving->ResolveEntry(id, out, type);
}

void MediaArchive::PointAt(const MediaEntry& entry, VFile& out) {
  out.DropPreload();
  out.ShareFileObject(entry.type == kSecondHandleType ? second_ : primary_);
  out.SetStart(primary_.GetStart() + entry.offset);
  out.SetLength(entry.size);
  out.Seek(0, true);
}

bool MediaArchive::OpenMedia(uint16_t id, VFile& out, uint32_t& type, MediaEntry* entry) {
  MediaArchive* serving = ServingArchive(id, type);
  MediaEntry found;
  if (serving == nullptr || !serving->ResolveEntry(id, found, type)) {
    ReportMissingMedia(id, type);
    return false;
  }
  type = found.type;
  serving->PointAt(found, out);
  if (entry != nullptr) *entry = found;
  return true;
}

bool MediaArchive::ReadMedia(uint16_t id, VString& out) {
  VFile window;
  uint32_t type = 0;  // not "MPG ": served by GetArchiveForMedia
  if (!OpenMedia(id, window, type)) return false;
  return window.ReadIntoString(out, window.GetLength()) > 0;
}

bool MediaArchive::OpenEntryAt(int32_t index, VFile& out, uint32_t& type, MediaEntry* entry) {
  MediaEntry found;
  if (!EntryAt(index, found) || !EntryInside(found)) return false;
  type = found.type;
  PointAt(found, out);
  if (entry != nullptr) *entry = found;
  return true;
}

int32_t MediaArchive::SaveArchiveHeader() {
  VFileObject* object = primary_.GetFileObject();
  if (!loaded_ || object == nullptr || !primary_.IsOpen()) return -1;
  // Sorted by id; a stable sort, so equal ids keep their order (the same
  // result as swapping neighbours only when the later id is smaller).
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const MediaEntry& a, const MediaEntry& b) { return a.id < b.id; });
  std::vector<uint8_t> table(kHeaderSize + entries_.size() * kEntrySize);
  archive_format::EncodeHeader(count_, table.data());
  for (size_t i = 0; i < entries_.size(); ++i) {
    archive_format::EncodeEntry(entries_[i], &table[kHeaderSize + i * kEntrySize]);
  }
  // The file is written whole through the write helper, never in place by
  // name: its bytes as the archive reads them (through the descriptor it is
  // open on), the header and table at the archive's start, put in place
  // when whole, so a failure at any moment leaves the old file. The rest
  // (media, and a host file's bytes around an embedded archive) is copied
  // as it is, so offsets and stored files stay as they were.
  VFileSpec spec;
  primary_.GetFileSpec(spec);
  platform::FileReplacement out;
  if (!out.Begin(platform::ResolvePath(spec.GetPath().GetChars())) || out.IsDirect()) return -1;
  const int64_t size = object->GetSize();
  const int64_t tableStart = primary_.GetStart();
  const int64_t tableEnd = tableStart + static_cast<int64_t>(table.size());
  if (tableEnd > size) return -1;
  constexpr int64_t kChunk = int64_t{1} << 20;
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(size, kChunk)));
  for (int64_t done = 0; done < size;) {
    const auto n = static_cast<int32_t>(std::min(size - done, kChunk));
    if (object->Read(chunk.data(), done, n) != n) return -1;
    // The part of the new table in this chunk.
    const int64_t from = std::max(done, tableStart), to = std::min(done + n, tableEnd);
    if (from < to) {
      std::memcpy(chunk.data() + (from - done), table.data() + (from - tableStart), static_cast<size_t>(to - from));
    }
    if (!platform::WriteAll(out.Descriptor(), chunk.data(), static_cast<size_t>(n))) return -1;
    done += n;
  }
  // The archive reads the new file from now on, open for reading and
  // writing through the helper's descriptor (its window unchanged).
  auto* written = new VFileObject(spec, out.Descriptor());
  auto* second = new VFileObject(spec, out.Descriptor());
  const bool saved =
      written->IsOpen() && second->IsOpen() && out.Commit(platform::FileReplacement::Sync::kData);
  if (saved) {
    primary_.SetFileObject(written);
    second_.SetFileObject(second);
  }
  written->Release();
  second->Release();
  if (!saved) return -1;
  return static_cast<int32_t>(entries_.size() * kEntrySize);
}
