// MediaArchive: the reader of one Devid Uvedud file. It keeps the entry table
// in memory and hands out media by id and preferred type as VFile windows onto
// the archive's bytes; it also writes the table back and extracts media.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive/MediaEntry.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileSpec.h"
#include "engine/core/VString.h"

class MediaArchive {
 public:
  // Why the last OpenArchive failed.
  enum class OpenFailure {
    kNone,
    kMissing,     // no file of that name
    kUnreadable,  // the file is there but cannot be read (permissions, a folder, an I/O error)
    kNotArchive,  // too short for a header, or not a version this reader knows
    kDamaged,     // a header of ours, but the table is cut short or its entries are out of order or outside
  };

  MediaArchive();
  // MediaArchive(), then OpenArchive(spec, not embedded).
  explicit MediaArchive(const VFileSpec& spec);
  MediaArchive(const MediaArchive&) = delete;
  MediaArchive& operator=(const MediaArchive&) = delete;
  virtual ~MediaArchive();

  // Opens the archive file (embedded: the archive that ends 4 bytes before the
  // end of a host file, whose last 4 bytes give its length) and loads the
  // entry table. Only a whole archive opens: the version the builder writes,
  // a count of 0 or more whose table fits, and every entry's data inside the
  // data area behind the table, the entries sorted by id (CheckWholeArchive).
  // True at once when already open. Every failure leaves the archive closed
  // and says why (GetOpenFailure, GetOpenProblem).
  bool OpenArchive(const VFileSpec& spec, bool embedded);
  // Like OpenArchive, without the whole-archive check: only the header and a
  // table that fits in the file are needed. For mending a table
  // (SaveArchiveHeader sorts it); nothing that reads media opens so.
  bool LoadArchiveTable(const VFileSpec& spec, bool embedded);
  // Whether the loaded table is a whole archive's: version, count >= 0, ids
  // in ascending order, every entry's data inside the data area. Otherwise
  // false with the problem in `problem` ("entry 12 (id 900) lies past the end
  // of the file"). The check OpenArchive makes.
  bool CheckWholeArchive(std::string* problem) const;
  OpenFailure GetOpenFailure() const { return openFailure_; }
  // The last failure as text ("" after a success): "no such file", "cannot
  // be read: Permission denied", "version 0 (5 expected)", "entry 3 (id 7)
  // lies past the end of the file".
  const std::string& GetOpenProblem() const { return openProblem_; }
  bool IsOpen() const;
  // Closes both files and frees the table; harmless when closed.
  void CloseArchive();

  // The header's entry count (below 1 for an empty archive).
  int16_t GetCount() const { return count_; }
  // The header's version field, as stored (the builder writes
  // archive_format::kVersion); opening does not check it.
  uint16_t GetVersion() const { return version_; }
  // Length of the archive's bytes (the window of an embedded archive).
  int64_t GetArchiveLength() const { return archiveLength_; }

  // The index for (id, type) in this archive's own table by the lookup rule:
  // leftmost entry with the id, a later one of the wanted type, else the
  // leftmost. -1 when closed, empty or the id is missing.
  int32_t FindEntry(uint16_t id, uint32_t type) const;
  // Copies the entry at an index; false when closed or out of range.
  bool EntryAt(int32_t index, MediaEntry& out) const;

  // The entry to use for (id, type), routed to the archive that serves the
  // request (the current archive for "MPG ", else GetArchiveForMedia) and with
  // "MSF " variant tables resolved through ChooseVariant. A request for "MSF "
  // returns the table's own entry. False when nothing serves the id, the id is
  // missing, or the entry (or its chosen variant) lies outside the archive.
  bool GetEntry(uint16_t id, MediaEntry& out, uint32_t type);
  // The variant whose key equals the selector; 0 when none does.
  virtual uint32_t ChooseVariant(const MediaEntry* variants, uint32_t count);
  uint16_t GetVariantSelector() const { return variantSelector_; }
  void SetVariantSelector(uint16_t selector) { variantSelector_ = selector; }

  // The media access point: routes like GetEntry, then points `out` (which
  // shares the serving archive's file object) at the medium's bytes, position
  // 0; `type` becomes the entry's actual type. On failure `out` and `type` are
  // untouched. The window is the caller's, independent of the archive but for
  // the shared (locked) file object.
  bool OpenMedia(uint16_t id, VFile& out, uint32_t& type, MediaEntry* entry = nullptr);
  // Appends the whole medium (type 0: the id's leftmost entry or its variant)
  // of the archive that holds the id to `out`, up to its first zero byte.
  // True when bytes were read.
  bool ReadMedia(uint16_t id, VString& out);
  // Like OpenMedia for the entry at an index of this archive, without routing
  // and without resolving variant tables.
  bool OpenEntryAt(int32_t index, VFile& out, uint32_t& type, MediaEntry* entry = nullptr);
  // Reads and checks the variant table of an "MSF " entry of this archive:
  // the table inside the archive, count >= 1, size exactly 4 + 22 x count.
  // The variants' own ranges are checked when one is chosen.
  bool ReadVariants(const MediaEntry& entry, std::vector<MediaEntry>& out);

  // Writes the header {5, count, 0} and the table, sorted by id (equal ids
  // keep their order), at the archive's start: the file is written anew
  // through the write helper (the rest of its bytes as they were) and put in
  // place whole, never changed in place. The bytes of table written, or -1
  // (the file as it was). The archive then reads the new file, open for
  // reading and writing.
  int32_t SaveArchiveHeader();
  // Writes every entry as an extracted medium ("MediaNNNN.mf") into the
  // folder; a repeated NNNN gets a suffix ("Media0007_2.mf") instead of
  // replacing the earlier file. Each file is written beside its name and put
  // in place when whole. Returns how many were written completely; it stops
  // at the first failure. A name that is the archive itself (in any case of
  // its letters, or through a link) writes nothing: 0, and `problem` says so.
  int32_t ExtractAllMedia(const VFileSpec& directory, std::string* problem = nullptr);

 private:
  MediaArchive* ServingArchive(uint16_t id, uint32_t type);
  bool ResolveEntry(uint16_t id, MediaEntry& out, uint32_t type);
  bool EntryInside(const MediaEntry& entry) const;
  void PointAt(const MediaEntry& entry, VFile& out);
  void Fail(const VFileSpec& spec, OpenFailure failure, const std::string& problem);

  VFile primary_;
  VFile second_;
  std::vector<MediaEntry> entries_;
  bool loaded_ = false;  // a table is loaded (possibly empty)
  int16_t count_ = 0;
  uint16_t version_ = 0;
  uint16_t variantSelector_ = 0;
  int64_t archiveLength_ = 0;
  OpenFailure openFailure_ = OpenFailure::kNone;
  std::string openProblem_;
};
