// Choosing a file to open or save for a VFileSpec, with a filter built from
// media type codes (their display names and extensions).
#pragma once

#include <cstdint>
#include <string>

class VFileSpec;

// The filter text for the type codes: for each type with both a display
// name and an extension "name| *.ext|", then a closing "|". Without a list:
// "All files (*.*)|*.*||".
std::string BuildFileFilter(const uint32_t* typeCodes, int32_t count);

// True when the user chose a file: the file spec is set to it and its existence
// tested. Otherwise the file spec's existence flag is cleared and the answer is false.
// A request to end the program (the run's stop test) ends the wait for the
// dialog and the dialog with it: false then, and `waitEnded`, when given, is
// set (left as it is otherwise), so that the caller ends as after any other
// wait that was ended rather than as after a cancel.
bool ShowOpenFileDialog(VFileSpec& fileSpec, const uint32_t* typeCodes, int32_t count, bool* waitEnded = nullptr);
// Offers the file spec's current name; on OK the file spec is set to the chosen path
// (without an existence test). `waitEnded` as for the open dialog.
bool ShowSaveFileDialog(VFileSpec& fileSpec, bool* waitEnded = nullptr);
