/*
 * Turns media type codes into the filter text of a file dialog, parses that text into the
 * platform's filters, runs the platform dialog and copies the chosen path into the caller's
 * VFileSpec. The open and save dialogs share the same answer handling: `waitEnded` is only ever
 * set to true, and a cancel or empty answer clears the spec's existence flag.
 */
#include "engine/app/FileDialogs.h"

#include "engine/core/MediaTypes.h"
#include "engine/core/VFileSpec.h"
#include "engine/core/VString.h"
#include "platform/FileDialog.h"

namespace {

// Used when no type list is given, and always for the save dialog.
constexpr const char* kAllFiles = "All files (*.*)|*.*||";

std::vector<platform::FileFilter> FiltersOf(const std::string& filter) {
  std::vector<platform::FileFilter> filters = platform::ParseFileFilter(filter);
  // The patterns keep the blank the filter text puts before them.
  for (platform::FileFilter& f : filters) {
    // BuildFileFilter writes "| *.ext", so each pattern starts with a blank; leading spaces are
    // cut so the pattern begins at '*', and an all-blank pattern becomes empty.
    const size_t first = f.patterns.find_first_not_of(' ');
    f.patterns = first == std::string::npos ? std::string() : f.patterns.substr(first);
  }
  return filters;
}

}  // namespace

std::string BuildFileFilter(const uint32_t* typeCodes, int32_t count) {
  if (typeCodes == nullptr) return kAllFiles;
  std::string filter;
  for (int32_t i = 0; i < count; ++i) {
    VString name;
    VString extension;
    GetFileTypeName(typeCodes[i], name);
    GetExtensionForFileType(typeCodes[i], extension);
    // A type missing either its name or its extension is skipped, so the filter may hold fewer
    // entries than `count`; a name N with extension e gives "N| *.e||".
    if (name.IsEmpty() || extension.IsEmpty()) continue;
    filter += name.GetChars();
    filter += "| *.";
    filter += extension.GetChars();
    filter += "|";
  }
  filter += "|";
  return filter;
}

bool ShowOpenFileDialog(VFileSpec& fileSpec, const uint32_t* typeCodes, int32_t count, bool* waitEnded) {
  platform::FileDialogRequest request;
  request.save = false;
  request.filters = FiltersOf(BuildFileFilter(typeCodes, count));
  const platform::FileDialogAnswer answer = platform::RunFileDialog(request);
  if (answer.waitEnded && waitEnded != nullptr) *waitEnded = true;
  const std::optional<std::string>& chosen = answer.chosen;
  if (!chosen || chosen->empty()) {
    fileSpec.SetExists(false);
    return false;
  }
  fileSpec.Set(chosen->c_str());
  // Called for its effect of testing and recording whether the chosen file exists.
  fileSpec.Exists();
  return true;
}

bool ShowSaveFileDialog(VFileSpec& fileSpec, bool* waitEnded) {
  platform::FileDialogRequest request;
  request.save = true;
  VString name;
  fileSpec.GetFileName(name);
  // With no characters in the name, the request keeps its default file name.
  if (name.GetChars() != nullptr) request.fileName = name.GetChars();
  request.filters = FiltersOf(kAllFiles);
  const platform::FileDialogAnswer answer = platform::RunFileDialog(request);
  if (answer.waitEnded && waitEnded != nullptr) *waitEnded = true;
  const std::optional<std::string>& chosen = answer.chosen;
  if (!chosen || chosen->empty()) {
    fileSpec.SetExists(false);
    return false;
  }
  fileSpec.Set(chosen->c_str());
  return true;
}
