// The visit history kept in the text file "history.log" in the current
// folder: twelve lines, one per item category in order, each the category's
// two-letter code, a blank, 1000 flag characters ("1" seen, "0" not) and CR
// LF; 1005 bytes a line, 12060 bytes in all. The history holds open the
// file it read or made and reads and writes flags through that descriptor,
// one byte at a time, so the flags survive a crash at any moment. Every
// access first checks that the name still reaches that file (the same
// device and inode): another file put in its place during the run is left
// as it is (said once on stderr; the flags then read "not seen" and setting
// one fails, until the history's own file is back), and a file removed is
// made afresh.
//
// A file of another length or with lines that are not the history's (a short,
// long or foreign file) is repaired before any flag is read or written: the
// lines whose header is right keep their "1" flags, everything else becomes
// "0", and the repaired file replaces the old one in one rename. The old
// file, unless empty, is kept first under a second name beside it (the file
// a link reaches): "history.log.damaged", or "-2", "-3" ... after that name,
// kept once however often it is met (platform::KeepAside), and said on
// stderr in one line with why it is no history and whether the repaired
// history replaced it. A file that cannot be kept is left as it is; one
// whose repair cannot be written (a full disc) stays in place, said once
// with why, and the flags read "not seen". Where the
// file can be neither made nor repaired (a read-only folder) every flag reads
// "not seen" and setting one fails; this is said once on stderr. A
// history.log that reaches another file the run reads or writes (a link to
// an archive, to the tour played) is never made or repaired over it: said
// once, and the run fails (RefusedAFileOfTheRun).
#pragma once

#include <cstdint>
#include <string>

#include "engine/script/VisitHistory.h"

class HistoryLog : public VisitHistory {
 public:
  static constexpr int64_t kLineLength = 1005;
  static constexpr int64_t kFileLength = 12 * kLineLength;
  static constexpr int32_t kFlagsPerLine = 1000;
  // The title's visit history, in the current folder.
  static constexpr const char* kFileName = "history.log";

  // The file name is resolved like every engine path, relative to the
  // current folder (the title's "history.log").
  explicit HistoryLog(std::string fileName = kFileName);
  ~HistoryLog() override;
  HistoryLog(const HistoryLog&) = delete;
  HistoryLog& operator=(const HistoryLog&) = delete;

  // The byte offset of an item's flag: 1005 x (category - 1) + 3 + number.
  static int64_t FlagOffset(int32_t category, int32_t number);
  // The contents of a new file: every flag "0".
  static std::string FreshContents();

  // Makes sure the file exists with the history's layout (creating or
  // repairing it); false when it cannot.
  bool EnsureHistoryLog();
  // True when the item's flag is "1"; false for an invalid item or when the
  // file cannot be made.
  bool GetFlag(ItemRef item) override;
  // Sets the item's flag to "1"; true when it was written.
  bool SetFlag(ItemRef item) override;
  // Whether the file was refused as one the run reads or writes otherwise.
  bool RefusedAFileOfTheRun() const { return refusedAsFileOfTheRun_; }

 private:
  enum class Found { kNothing, kUnreadable, kRead };
  // Reads the held file, or else the file the name reaches, which is held
  // from then on (at most one byte past the history's length, however large
  // it is), into `contents`, its length into `size`.
  Found ReadFile(std::string& contents, int64_t& size);
  // Makes the file open on `fd` the history's own (taking the descriptor;
  // -1 holds none).
  void Hold(int fd);
  // False when the name now reaches another file than the one held (said
  // once). A held file whose name reaches nothing any more is let go.
  bool NameReachesHeldFile();
  // Why contents read from a file of `size` bytes are not a history, for
  // the line that says so.
  static std::string WhyNotWellFormed(const std::string& contents, int64_t size);
  // The history with the flags of `contents` kept where their lines are right.
  static std::string Repaired(const std::string& contents);
  static bool IsWellFormed(const std::string& contents);
  // Writes the contents to a file beside the log and renames it over the log;
  // the new file is held as the history's own from then on.
  bool Replace(const std::string& contents);
  // The key under which the history reads and replaces its file.
  std::string StoreKey() const;
  void ReportOnce(const char* what);

  std::string fileName_;
  bool checked_ = false;  // the contents were found well formed in this run
  bool reported_ = false;
  bool refusedAsFileOfTheRun_ = false;
  int held_ = -1;  // the file read or made last
  bool replacementSaid_ = false;
};
