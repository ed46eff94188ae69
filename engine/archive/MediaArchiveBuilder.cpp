// The two-pass archive builder.
#include "engine/archive/MediaArchiveBuilder.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/archive/BuildLog.h"
#include "engine/archive/BuildScriptLine.h"
#include "engine/archive/BuilderConversions.h"
#include "engine/archive/MediaEntry.h"
#include "engine/core/MediaTypes.h"
#include "platform/File.h"

namespace {

// The type every entry carries until its conversion sets the real one; the builder never changes
// it itself.
constexpr uint32_t kPendingType = MakeTypeCode("????");
// The category mask handed to GetFileTypeFromExtension when a source's type is taken from its
// extension; its six low bits are set.
constexpr uint32_t kAllCategories = 0x3F;
// The header's entry count is written as an int16_t (WriteFullHeader casts counted_), so 32767 is
// the most entries one archive can hold.
constexpr int32_t kMaxEntries = 32767;
// Entry ids are uint16_t, so 65535 is the largest id or option value that survives being stored.
constexpr int64_t kLargestId = 65535;

// What NextLine found: an "#option" line or a line to be read as a media line.
enum class LineKind { kOption, kMedia };

// A variant folder named by an "#option" line: a source's variant is looked up as
// FOLDER\NAME\FILE, and the value becomes that variant's key in the variant table.
struct BuildOption {
  VString name;
  int16_t value = 0;
};

// A file (not a folder) exists at the file spec's path; stores the answer.
bool SourceFileExists(VFileSpec& spec) {
  // Asked first, so a missing path never reaches the folder test.
  if (!spec.Exists()) return false;
  if (platform::DirectoryExists(spec.GetStoredPath().GetChars())) {
    // Marks the spec as not existing, so later Exists calls on this same spec also see no file.
    spec.SetExists(false);
    return false;
  }
  return true;
}

// A null path gives "", so callers can always use std::string operations on the result.
std::string StoredPath(const VFileSpec& spec) {
  const char* chars = spec.GetStoredPath().GetChars();
  return chars != nullptr ? chars : "";
}

// The folder part of a stored path (without its last separator), or "".
std::string FolderOf(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  // A separator at position 0 keeps the root: "/a.bmp" gives "/", "art\\a.bmp" gives "art",
  // "a.bmp" gives "".
  return sep == std::string::npos ? std::string() : path.substr(0, sep == 0 ? 1 : sep);
}

std::string FileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  // "art/a.bmp" gives "a.bmp"; a path without a separator is returned whole.
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Runs one build in five steps that share its state: CheckSources offers every named file to the
// caller's checks, Pass1 counts entries into counted_, WriteEmptyHeader reserves the header and
// table and sizes table_, Pass2 writes each medium and fills table_ through filled_, and
// WriteFullHeader writes the sorted table over the reservation.
class Builder {
 public:
  // mayRead, mayWrite and damaged may each be null; then every source may be read, every origin
  // file may be written, and damaged sources are not collected.
  Builder(VTextFile& script, VFile& archive, VTextFile* log, const BuildSourceCheck* mayRead,
          const BuildSourceCheck* mayWrite, std::vector<DamagedSource>* damaged)
      : script_(script), archive_(archive), log_(log), mayRead_(mayRead), mayWrite_(mayWrite), damaged_(damaged) {}
  bool Run();

 private:
  bool CheckSources();
  bool MayRead(VFileSpec spec);
  bool MayWriteOrigin(const BuildMediaLine& line);
  bool Convert(ConversionContext& context, BuildRecord& record, uint16_t entryId);
  bool NextLine(VString& line, LineKind& kind);
  bool Pass1();
  bool WriteEmptyHeader();
  bool Pass2();
  bool ProcessSource(VFileSpec& slot0, uint16_t entryId, const BuildMediaLine& line);
  bool ProcessNegativeCode(const BuildMediaLine& line);
  bool WriteFullHeader();
  bool ReadMediaLine(const VString& text, BuildMediaLine& line, bool withParams);
  VFileSpec SourceSpec(const VString& source) const;
  bool CheckRoom(int32_t needed);
  void LogCountMismatch(int32_t fileCount);
  void LogPath(VFileSpec spec);

  VTextFile& script_;
  VFile& archive_;
  BuildLog log_;
  const BuildSourceCheck* mayRead_;
  const BuildSourceCheck* mayWrite_;
  std::vector<DamagedSource>* damaged_;
  // Filled by MayRead in CheckSources, including variant paths and the further files of numbered
  // sequences, and handed to every conversion.
  std::vector<std::string> sources_;  // every file the script names
  VFileSpec scriptSpec_;
  std::string scriptFolder_;
  // The script's position once open; CheckSources and Pass2 seek back to it so each pass reads the
  // whole script.
  int64_t scriptStart_ = 0;
  int32_t lineNumber_ = 0;  // of the line NextLine read last
  std::string idText_;      // the digits of the id ReadMediaLine read last
  std::vector<BuildOption> options_;
  // Entries counted by Pass1: the size of table_ and of the reserved table.
  int32_t counted_ = 0;
  // Entries Pass2 has filled so far, and so the index of the next free slot of table_.
  int32_t filled_ = 0;
  std::vector<MediaEntry> table_;
};

// Reads lines up to the next option or media line, skipping empty lines,
// comments and block comments. False at the end of the script.
bool Builder::NextLine(VString& line, LineKind& kind) {
  while (true) {
    // ReadLine returning 0 marks the end of the script.
    if (script_.ReadLine(line, false) == 0) return false;
    ++lineNumber_;
    if (line.IsEmpty()) continue;
    std::string text = line.GetChars() != nullptr ? line.GetChars() : "";
    // A '#' line is a comment unless "#option " appears anywhere in it.
    if (text[0] == '#') {
      if (text.find("#option ") == std::string::npos) continue;
      kind = LineKind::kOption;
      return true;
    }
    // Comment markers count only at the very start of a line; leading blanks make it a media line.
    if (text.compare(0, 2, "//") == 0) continue;
    if (text.compare(0, 2, "/*") == 0) {
      // Everything up to the next "*/" goes, and the rest of its line.
      size_t from = 2;
      while (text.find("*/", from) == std::string::npos) {
        if (script_.ReadLine(line, false) == 0) return false;
        ++lineNumber_;
        text = line.GetChars() != nullptr ? line.GetChars() : "";
        from = 0;
      }
      continue;
    }
    kind = LineKind::kMedia;
    return true;
  }
}

// ID, CODE and SOURCE (an empty SOURCE counts as missing), then with
// withParams P1..P11 up to the end of the line.
bool Builder::ReadMediaLine(const VString& text, BuildMediaLine& line, bool withParams) {
  BuildScriptLine reader(text);
  // idText_ is recorded even when a later field fails, so Pass1 can show the digits as written.
  const bool hasId = reader.ReadNumber(line.id);
  idText_ = reader.LastDigits();
  if (!hasId || !reader.ReadNumber(line.code) || !reader.ReadQuotedString(line.source) ||
      line.source.IsEmpty()) {
    return false;
  }
  // Cleared first, so any parameter the line leaves out reads as 0.
  for (int i = 0; i < BuildMediaLine::kParamCount; ++i) line.params[i] = 0;
  if (withParams) {
    for (int i = 0; i < BuildMediaLine::kParamCount; ++i) {
      // Parameters stop at the first field that is not a number; the rest stay 0.
      if (!reader.ReadNumber(line.params[i])) break;
    }
  }
  return true;
}

VFileSpec Builder::SourceSpec(const VString& source) const {
  // Without a script folder the source path is taken as written; otherwise it is relative to the
  // script's folder.
  if (scriptFolder_.empty()) return VFileSpec(source.GetChars());
  VFileSpec folder(scriptFolder_.c_str());
  return VFileSpec(source.GetChars(), &folder);
}

void Builder::LogPath(VFileSpec spec) {
  VString path;
  spec.GetPathWithSlashes(path);
  log_.Quoted(path);
}

bool Builder::Run() {
  // The script is preloaded from its start position to its end, the part all three readings cover.
  if (!script_.Open(VFileObject::kRead)) {
    log_.Line("Build aborted: Couldn't open Script file.");
    return false;
  }
  script_.GetFileSpec(scriptSpec_);
  scriptFolder_ = FolderOf(StoredPath(scriptSpec_));
  scriptStart_ = script_.GetPosition();
  script_.Preload(scriptStart_, script_.GetLength() - scriptStart_);
  if (!archive_.Open(VFileObject::kReadWrite)) {
    log_.Line("Build aborted: Couldn't open or create Devid Uvedud file.");
    return false;
  }
  VFileSpec archiveSpec;
  archive_.GetFileSpec(archiveSpec);
  log_.Text("Start building Devid Uvedud file ");
  LogPath(archiveSpec);
  log_.LineEnd();
  // Short-circuit order matters: each step needs the state the previous one left (counted_ for the
  // reservation, table_ for Pass2, filled_ for the full header).
  return CheckSources() && Pass1() && WriteEmptyHeader() && Pass2() && WriteFullHeader();
}

bool Builder::MayRead(VFileSpec spec) {
  // Every path offered is recorded, a refused one too, in the order it is checked.
  sources_.push_back(StoredPath(spec));
  // Without a read check every file may be read.
  if (mayRead_ == nullptr || (*mayRead_)(sources_.back())) return true;
  log_.Text("Build aborted: ");
  LogPath(spec);
  log_.Text(" is an output of this build").LineEnd();
  return false;
}

// The origin file a line writes beside the script may not be one of the
// build's outputs, which would be put in place over it.
bool Builder::MayWriteOrigin(const BuildMediaLine& line) {
  // Nothing to check when there is no write check or the line writes no origin file.
  if (mayWrite_ == nullptr || !WritesOriginFile(line)) return true;
  VFileSpec origin = OriginFileSpec(line.source, scriptSpec_);
  VString path;
  origin.GetPathWithSlashes(path);
  // The check sees the origin file's path with slashes; a null path is offered as "".
  if ((*mayWrite_)(path.GetChars() != nullptr ? path.GetChars() : "")) return true;
  log_.Text("Build aborted: origin file ").Quoted(path).Text(" would overwrite an output of this build").LineEnd();
  return false;
}

// Lists every file the script names (for the conversions, whose origin
// files never replace one) and offers each to the caller's check before
// anything is read or written, so that a build refused for it leaves no
// trace, and a build that would stop earlier on another line still never
// writes over a file named later. So are the origin files the build writes
// beside the script. Lines the first pass refuses are left to it.
bool Builder::CheckSources() {
  // Option names in the order they are met, so each media line is checked against the options read
  // before it.
  std::vector<std::string> options;
  VString text;
  LineKind kind;
  while (NextLine(text, kind)) {
    BuildScriptLine reader(text);
    if (kind == LineKind::kOption) {
      VString name;
      if (reader.ReadQuotedString(name) && !name.IsEmpty()) options.push_back(name.GetChars());
      continue;
    }
    BuildMediaLine line;
    // Lines that do not parse are left to Pass1; negative codes read no source file.
    if (!ReadMediaLine(text, line, true) || line.code < 0) continue;
    VFileSpec source = SourceSpec(line.source);
    if (!MayRead(source) || !MayWriteOrigin(line)) return false;
    const std::string base = StoredPath(source);
    const std::string folder = FolderOf(base), name = FileNameOf(base);
    for (const std::string& option : options) {
      // The variant path of each option: source "art\\a.bmp" with option "de" gives
      // "art\\de\\a.bmp".
      if (!MayRead(VFileSpec(((folder.empty() ? std::string() : folder + "\\") + option + "\\" + name).c_str()))) {
        return false;
      }
    }
    // A numbered sequence (or merged frames) reads the files that follow.
    const bool merged = (line.code == kImageCode || line.code == kAlphaChannelCode) && (line.Param(1) & 1) != 0;
    // Only a numbered sequence or merged frames whose first file exists go on to the files that
    // follow.
    if ((line.id >= 0 && !merged) || !SourceFileExists(source)) continue;
    // At most kMaxEntries further files are offered, as long as IncrementNumber moves on to
    // another one.
    for (int32_t n = 0; n < kMaxEntries && source.IncrementNumber(); ++n) {
      if (!MayRead(source)) return false;
    }
  }
  // Rewinds the script and its line count so Pass1 reads it from the start and numbers its
  // messages from 1.
  script_.Seek(scriptStart_, true);
  lineNumber_ = 0;
  return true;
}

bool Builder::Pass1() {
  VString text;
  LineKind kind;
  while (NextLine(text, kind)) {
    if (kind == LineKind::kOption) {
      BuildScriptLine reader(text);
      BuildOption option;
      int32_t value = 0;
      // An option needs room under kMaxBuildOptions, a non-empty quoted name and a number.
      if (static_cast<int>(options_.size()) >= kMaxBuildOptions || !reader.ReadQuotedString(option.name) ||
          option.name.IsEmpty() || !reader.ReadNumber(value)) {
        log_.Text("Error: invalid #option command (").Quoted(text).Text(")").LineEnd();
        return false;
      }
      // A variant is 16 bits: a larger value (or a negative one) would be
      // stored as another variant, 65536 as the base variant's 0.
      const std::string& digits = reader.LastDigits();
      // Accepts "-0" as 0 but refuses any other negative value, values above 65535, and more than
      // five digits: "000012" is refused by its digit count alone.
      if ((reader.LastNegative() && digits != "0") || value > kLargestId || digits.size() > 5) {
        log_.Text(("Build aborted: line " + std::to_string(lineNumber_) + ": option value " +
                   (reader.LastNegative() && digits != "0" ? "-" : "") + digits +
                   " is outside the values an option can take (0 to " + std::to_string(kLargestId) + ") (")
                      .c_str())
            .Quoted(text)
            .Text(")")
            .LineEnd();
        return false;
      }
      // Stored through uint16_t: 65535 becomes int16_t -1 and is turned back into 65535 when
      // ProcessSource makes it a key.
      option.value = static_cast<int16_t>(static_cast<uint16_t>(value));
      options_.push_back(option);
      continue;
    }
    BuildMediaLine line;
    // Pass1 ends the build on a line that does not parse, so Pass2 can treat such a line as the
    // end.
    if (!ReadMediaLine(text, line, true)) {
      log_.Text("Error: unparseable line (").Quoted(text).Text(")").LineEnd();
      return false;
    }
    // An entry's id is 16 bits: a larger one would be stored as another id.
    const int32_t countedBefore = counted_;
    // Logs the refusal and returns true when the last id a line takes is above 65535.
    auto idOutsideRange = [&](int64_t last, const std::string& shown) {
      if (last <= kLargestId) return false;
      log_.Text(("Build aborted: line " + std::to_string(lineNumber_) + ": id " + shown +
                 " is outside the ids an archive can hold (0 to " + std::to_string(kLargestId) + ") (")
                    .c_str())
          .Quoted(text)
          .Text(")")
          .LineEnd();
      return true;
    };
    // Computed in 64 bits, so the magnitude of the most negative int32_t does not overflow.
    const int64_t firstId = line.id < 0 ? -static_cast<int64_t>(line.id) : line.id;
    // Digits past 32 bits wrap as they are read: more than five digits are
    // too many whatever they wrap to.
    if (idOutsideRange(idText_.size() > 5 ? kLargestId + 1 : firstId, idText_)) return false;
    // A font line fills two entries: the conversion's own and the "FONT" entry.
    if (line.code == kFontAlphaCode || line.code == kFontBitmapCode) {
      counted_ += 2;
    } else if (line.code < 0) {
      counted_ += 1;
    } else {
      VFileSpec source = SourceSpec(line.source);
      if (!SourceFileExists(source)) {
        log_.Text("Build aborted: File not found: ").Quoted(line.source).LineEnd();
        return false;
      }
      counted_ += 1;
      bool merged = (line.code == kImageCode || line.code == kAlphaChannelCode) && (line.Param(1) & 1) != 0;
      // A numbered sequence counts one entry per further numbered file; counting stops once past
      // kMaxEntries so the check below reports the overflow. Id -100 with three files counts 3 and
      // takes ids 100 to 102.
      if (line.id < 0 && !merged) {
        while (source.IncrementNumber() && counted_ <= kMaxEntries) ++counted_;
        // A numbered sequence takes the ids that follow its first.
        const int64_t lastId = firstId + (counted_ - countedBefore) - 1;
        // The last id is checked only when the count fits, so an overflow gets the count message
        // instead.
        if (counted_ <= kMaxEntries && idOutsideRange(lastId, std::to_string(lastId))) return false;
      }
    }
    if (counted_ > kMaxEntries) {
      log_.Text("Build aborted: more media than a Devid Uvedud file can hold (at most").Number(kMaxEntries);
      log_.Text(")").LineEnd();
      return false;
    }
  }
  log_.Text("Number of media counted:").Number(counted_).LineEnd();
  return true;
}

bool Builder::WriteEmptyHeader() {
  // The header plus one table entry per counted medium; at most 32767 entries, so this fits in an
  // int32_t.
  int32_t bytes = archive_format::kHeaderSize + archive_format::kEntrySize * counted_;
  std::vector<uint8_t> header;
  // Both allocations grow with the count; failing either ends the build with a message rather than
  // an exception.
  try {
    header.assign(static_cast<size_t>(bytes), 0);
    table_.assign(static_cast<size_t>(counted_), MediaEntry{});
  } catch (const std::bad_alloc&) {
    log_.Line("Build aborted: Couldn't allocate header.");
    return false;
  }
  // The reserved header gives a count of 0; only WriteFullHeader writes the real count, so a build
  // that stops midway leaves an archive of no entries.
  archive_format::EncodeHeader(0, header.data());
  archive_.Seek(0, true);
  // The qualified call writes through VFile's own Write, without virtual dispatch.
  if (archive_.VFile::Write(header.data(), bytes) != bytes) {
    log_.Line("Build aborted: Couldn't write empty header.");
    return false;
  }
  log_.Text("Empty header written of size").Number(bytes).LineEnd().LineEnd();
  return true;
}

// Pass 2 never fills more entries than pass 1 counted (files may appear
// between the passes): the overflow ends the build instead.
bool Builder::CheckRoom(int32_t needed) {
  // With counted_ 10 and filled_ 9, a font line needing 2 gives 11 and ends the build.
  if (filled_ + needed <= counted_) return true;
  LogCountMismatch(filled_ + needed);
  return false;
}

void Builder::LogCountMismatch(int32_t fileCount) {
  log_.Text("Build aborted: number of files processed not the same as the counted number. (File count:");
  log_.Number(fileCount).Text(")").LineEnd();
}

bool Builder::Pass2() {
  // Pass2 reads the script again from the start, with line numbers from 1.
  script_.Seek(scriptStart_, true);
  lineNumber_ = 0;
  VString text;
  LineKind kind;
  while (NextLine(text, kind)) {
    if (kind == LineKind::kOption) continue;
    BuildMediaLine line;
    if (!ReadMediaLine(text, line, true)) return true;  // pass 1 refused such lines already
    if (line.code < 0) {
      if (!ProcessNegativeCode(line)) return false;
      continue;
    }
    VFileSpec slot0 = SourceSpec(line.source);
    bool merged = (line.code == kImageCode || line.code == kAlphaChannelCode) && (line.Param(1) & 1) != 0;
    // A numbered sequence gives its files consecutive ids from the line's magnitude; Pass1 checked
    // that the last one stays within 16 bits.
    uint16_t entryId = line.EntryId();
    while (true) {
      if (!CheckRoom(1)) return false;
      if (!ProcessSource(slot0, entryId, line)) return false;
      ++filled_;
      ++entryId;
      // One file for a non-negative id, one entry for merged frames; otherwise slot0 moves on to
      // the next numbered file and the loop converts it.
      if (line.id >= 0 || merged || !slot0.IncrementNumber()) break;
    }
  }
  return true;
}

// Runs the line's conversion; the sources it stored as far as their data go
// are the medium's.
bool Builder::Convert(ConversionContext& context, BuildRecord& record, uint16_t entryId) {
  // Only entries this conversion adds to the damaged list get this medium's id; earlier ones keep
  // theirs.
  const size_t known = damaged_ != nullptr ? damaged_->size() : 0;
  context.damaged = damaged_;
  if (!RunBuilderConversion(context, record)) return false;
  for (size_t i = known; damaged_ != nullptr && i < damaged_->size(); ++i) (*damaged_)[i].entryId = entryId;
  return true;
}

bool Builder::ProcessNegativeCode(const BuildMediaLine& line) {
  bool font = line.code == kFontAlphaCode || line.code == kFontBitmapCode;
  if (!CheckRoom(font ? 2 : 1)) return false;
  uint16_t entryId = line.EntryId();
  BuildRecord record;
  record.entry.id = entryId;
  // The medium starts at the archive's current position, stored as a 32-bit offset.
  record.entry.offset = static_cast<uint32_t>(archive_.GetPosition());
  record.entry.type = kPendingType;
  BuildRecord fontRecord;
  fontRecord.entry.id = entryId;
  fontRecord.entry.type = kPendingType;
  ConversionContext context;
  context.archive = &archive_;
  context.log = &log_;
  context.line = &line;
  context.scriptSpec = scriptSpec_;
  context.sources = &sources_;
  context.mayWrite = mayWrite_;
  context.shownSource.Assign(line.source);
  // Font conversions set the sizes of both entries themselves, so the size is taken from the bytes
  // written only for other codes.
  context.fontRecord = font ? &fontRecord : nullptr;
  int64_t before = archive_.GetPosition();
  if (!Convert(context, record, entryId)) return false;
  if (!font) record.entry.size = static_cast<uint32_t>(archive_.GetPosition() - before);
  // A font's two entries share the id; the stable sort in WriteFullHeader keeps the conversion's
  // entry before the "FONT" entry.
  table_[static_cast<size_t>(filled_++)] = record.entry;
  if (font) table_[static_cast<size_t>(filled_++)] = fontRecord.entry;
  const MediaEntry& shown = font ? fontRecord.entry : record.entry;
  log_.Number(entryId).Tab().TypeCode(shown.type).Tab().Quoted(context.shownSource).Tab();
  log_.Number(static_cast<int32_t>(shown.size)).Text(record.note).LineEnd();
  return true;
}

bool Builder::ProcessSource(VFileSpec& slot0, uint16_t entryId, const BuildMediaLine& line) {
  // key is the variant's key in the variant table; slot 0, the source itself, is the base variant
  // with key 0.
  struct Slot {
    VFileSpec spec;
    uint16_t key;
  };
  std::vector<Slot> slots;
  slots.push_back({slot0, 0});
  std::string base = StoredPath(slot0);
  std::string folder = FolderOf(base);
  std::string name = FileNameOf(base);
  for (const BuildOption& option : options_) {
    std::string path = (folder.empty() ? std::string() : folder + "\\") + option.name.GetChars() + "\\" + name;
    VFileSpec spec(path.c_str());
    // Only variant files that exist join; a missing one is skipped without a message.
    if (SourceFileExists(spec)) slots.push_back({spec, static_cast<uint16_t>(option.value)});
  }
  const uint32_t variants = static_cast<uint32_t>(slots.size());
  // The table slot for this medium; table_ is never resized during Pass2, so the reference stays
  // valid.
  MediaEntry& top = table_[static_cast<size_t>(filled_)];
  top = MediaEntry{};
  top.id = entryId;
  top.offset = static_cast<uint32_t>(archive_.GetPosition());
  top.type = kPendingType;
  std::vector<uint8_t> variantTable;
  // The sub-header: the variant count, then one entry per variant.
  auto writeSubHeader = [&] {
    int32_t tableBytes = static_cast<int32_t>(variantTable.size());
    return archive_.VFile::WriteLong(static_cast<int32_t>(variants)) == 4 &&
           archive_.VFile::Write(variantTable.data(), tableBytes) == tableBytes;
  };
  // Several variants become one variant-table entry: with 3 variants its size is 4 + 3 x
  // kEntrySize, and the variants' data follow the sub-header.
  if (variants > 1) {
    top.type = archive_format::kVariantTableType;
    top.size = 4 + archive_format::kEntrySize * variants;
    variantTable.assign(static_cast<size_t>(archive_format::kEntrySize) * variants, 0);
    if (!writeSubHeader()) {
      log_.Line("Could not write empty sub-header");
      return false;
    }
  }
  for (uint32_t i = 0; i < variants; ++i) {
    Slot& slot = slots[i];
    BuildRecord record;
    // The entry's type starts as the one the extension gives; the conversion may set another.
    record.entry.type = slot.spec.GetFileTypeFromExtension(kAllCategories);
    VFile source(slot.spec, record.entry.type, kUnknownFileType);
    VString path;
    slot.spec.GetPathWithSlashes(path);
    if (!source.Open(VFileObject::kRead)) {
      // A named pipe or a device (an endless /dev/zero) is no medium: only a
      // regular file opens for reading, and never waits.
      const bool special = errno == EINVAL;
      log_.Text("Build aborted: Couldn't open file ").Quoted(path);
      if (special) log_.Text(" (not a regular file: a pipe or a device)");
      log_.LineEnd();
      return false;
    }
    int64_t length = source.GetLength();
    // Clamped into the 32-bit range as an initial size; it is replaced below by the bytes actually
    // written.
    record.entry.size = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, UINT32_MAX));
    // A single source keeps the medium's id; a variant is stored under its option's key, which
    // ChooseVariant compares with the selector.
    record.entry.id = variants == 1 ? entryId : slot.key;
    int64_t before = archive_.GetPosition();
    record.entry.offset = static_cast<uint32_t>(before);
    std::string fileName = FileNameOf(StoredPath(slot.spec));
    // The entry's name is the file name up to its first '.' or 8 characters, ASCII capitals
    // lowered: "TITLE.BMP" gives "title", "LongFileName.png" gives "longfile".
    for (size_t k = 0; k < 8 && k < fileName.size() && fileName[k] != '.'; ++k) {
      char c = fileName[k];
      record.entry.name[k] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    ConversionContext context;
    context.archive = &archive_;
    context.log = &log_;
    context.line = &line;
    context.source = &source;
    context.sourceSpec = slot.spec;
    context.scriptSpec = scriptSpec_;
    context.sources = &sources_;
    context.mayWrite = mayWrite_;
    if (!Convert(context, record, entryId)) return false;
    // The entry's size is what the conversion wrote, whatever the source's length was.
    record.entry.size = static_cast<uint32_t>(archive_.GetPosition() - before);
    log_.Number(entryId).Tab().TypeCode(record.entry.type).Tab().Text(path).Tab();
    log_.Number(static_cast<int32_t>(record.entry.size)).Text(record.note).LineEnd();
    source.Close();
    if (variants == 1) {
      // A single source's entry becomes the table slot as it is, pointing straight at its data.
      top = record.entry;
    } else {
      archive_format::EncodeEntry(record.entry, variantTable.data() + archive_format::kEntrySize * i);
    }
  }
  if (variants > 1) {
    int64_t end = archive_.GetPosition();
    // Returns to the start of the sub-header to write the finished variant table, then to the end
    // so the next medium follows the data.
    archive_.Seek(top.offset, true);
    if (!writeSubHeader()) {
      log_.Line("Could not write full sub-header");
      return false;
    }
    archive_.Seek(end, true);
    log_.Number(static_cast<int32_t>(variants)).Text(" submedia written").LineEnd();
  }
  return true;
}

bool Builder::WriteFullHeader() {
  // The counts differ when files vanished between the passes, or when Pass2 stopped at a line it
  // could not parse.
  if (filled_ != counted_) {
    LogCountMismatch(filled_);
    return false;
  }
  // Sorted by id; equal ids keep their script order.
  std::stable_sort(table_.begin(), table_.end(), [](const MediaEntry& a, const MediaEntry& b) { return a.id < b.id; });
  std::vector<uint8_t> header(archive_format::kHeaderSize + archive_format::kEntrySize * table_.size());
  // counted_ is at most 32767, so the cast keeps it.
  archive_format::EncodeHeader(static_cast<int16_t>(counted_), header.data());
  for (size_t i = 0; i < table_.size(); ++i) {
    archive_format::EncodeEntry(table_[i], header.data() + archive_format::kHeaderSize + archive_format::kEntrySize * i);
  }
  // The header is written over the reservation at 0; the position then goes back to the end of the
  // data.
  int64_t end = archive_.GetPosition();
  archive_.Seek(0, true);
  int32_t bytes = static_cast<int32_t>(header.size());
  if (archive_.VFile::Write(header.data(), bytes) != bytes) {
    log_.Line("Build aborted: Couldn't write full header.");
    return false;
  }
  archive_.Seek(end, true);
  int64_t length = archive_.GetLength();
  log_.LineEnd().Text("Full header written.").LineEnd();
  // The size in K, rounded up: 1025 bytes shows as 2 K.
  log_.Text("Total file size:").Number(static_cast<int32_t>((length + 1023) / 1024)).Text(" K").LineEnd();
  log_.Line("Finished successfully.");
  return true;
}

}  // namespace

// Builds with no checks: every source may be read, every origin file written, and damaged sources
// are not reported.
bool BuildMediaArchive(VTextFile& script, VFile& archive, VTextFile* log) {
  Builder builder(script, archive, log, nullptr, nullptr, nullptr);
  return builder.Run();
}

// The read check is always given; the write check and the damaged list may be null.
bool BuildMediaArchive(VTextFile& script, VFile& archive, VTextFile* log, const BuildSourceCheck& mayRead,
                       const BuildSourceCheck* mayWrite, std::vector<DamagedSource>* damaged) {
  Builder builder(script, archive, log, &mayRead, mayWrite, damaged);
  return builder.Run();
}
