// BuildMediaArchive: the Devid Uvedud file builder. It reads a build script
// twice (pass 1 checks every line and counts the entries, pass 2 converts each
// source and appends it to the archive), writes an empty header first and the
// sorted entry table last, and logs one line per medium plus every warning and
// error. The conversions are in BuilderConversions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/archive/BuilderConversions.h"
#include "engine/core/VFile.h"
#include "engine/core/VTextFile.h"

// The most variant options a script may declare.
constexpr int kMaxBuildOptions = 31;

// Builds the archive from the script; the log may be null. The archive is
// written in place from position 0 (the caller gives it an empty file). The
// three files stay the caller's: it closes them afterwards. True when the
// build finished; false when it was aborted (the log says why).
bool BuildMediaArchive(VTextFile& script, VFile& archive, VTextFile* log);

// Tells whether a file the script names may be read: false for a file that
// is one of the build's own outputs.
using BuildSourceCheck = std::function<bool(const std::string& path)>;
// The same with every file the script names (sources, their variants and
// numbered sequences) offered to `mayRead` before the first pass: a file it
// refuses aborts the build before anything is converted ("Build aborted:
// ... is an output of this build"). `mayWrite`, when given, tells whether a
// file the build writes beside the script (an origin file) may be written:
// false for one of the build's outputs. The origin files of the script are
// offered to it before the first pass as well: one it refuses aborts the
// build there; one refused later is not written (a warning in the log).
// `damaged`, when given, receives every source a conversion stored as far as
// its data go (cut short or damaged); the build goes on.
bool BuildMediaArchive(VTextFile& script, VFile& archive, VTextFile* log, const BuildSourceCheck& mayRead,
                       const BuildSourceCheck* mayWrite = nullptr, std::vector<DamagedSource>* damaged = nullptr);
