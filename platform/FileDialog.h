// Choosing a file to open or save, through the desktop's zenity dialog when
// it is installed; without it the dialog is refused (answered as cancelled).
// Filters come in the form "Name|pattern|Name|pattern||" the engine builds.
// The dialog program is another party the program waits for: the wait goes
// through StopWait, and a request to end the program ends it and the dialog.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/StopWait.h"

namespace platform {

struct FileFilter {
  std::string name;      // code page 1252
  std::string patterns;  // "*.jpg" or "*.jpg;*.jpeg"
};

// Splits "Name|pattern|Name|pattern||" into its pairs. A pair whose name or
// pattern is empty ends the list (the closing "||" does).
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

struct FileDialogRequest {
  bool save = false;
  std::string fileName;  // the name offered (save), code page 1252
  std::vector<FileFilter> filters;
};

struct FileDialogAnswer {
  // The chosen path (code page 1252); none when the dialog was cancelled,
  // no dialog program exists, or the wait was ended.
  std::optional<std::string> chosen;
  // Whether the stop test ended the wait: the dialog program was ended then
  // (with what it started: it leads a process group of its own, which
  // EndChild ends) and nothing was chosen. Not a cancel: the program was
  // asked to end.
  bool waitEnded = false;
};

// Runs the dialog and waits for its answer and its end, in slices that ask
// `stop` (empty: the run's stop test, RunStopTest).
FileDialogAnswer RunFileDialog(const FileDialogRequest& request, const StopTest& stop = {});

// The dialog program: OSTREVAN_FILE_DIALOG when set, else "zenity" found on
// PATH; empty when there is none.
std::string FindFileDialogProgram();

// The arguments given to the dialog program for a request (without the
// program itself).
std::vector<std::string> FileDialogArguments(const FileDialogRequest& request);

}  // namespace platform
