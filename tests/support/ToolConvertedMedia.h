// Test support: archives whose pictures, fonts and sounds the program's
// archive tool (ostrevan-tool archive build) converts, the tool running only
// for what the test program has not converted before. A fixture that builds
// many archives differing in a text or in some of their pictures has each
// such medium converted once: the tool converts the lines it has not seen
// (an equal line over an equal source is the same medium) and the medium it
// made is kept as an extracted medium (its entry and bytes); the archive is
// then built in the test with the engine's builder from those media, copied
// as extracted, and the script's other lines (texts, literals, copies), which
// the tool's build converts with the same engine code. The archive comes out
// byte for byte as the tool builds it from the whole script.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/archive/BuilderConversions.h"
#include "engine/archive/MediaArchive.h"
#include "engine/archive/MediaArchiveBuilder.h"
#include "engine/archive/MediaEntry.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFileSpec.h"
#include "engine/core/VTextFile.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"
#include "support/WrittenVFile.h"

namespace testsupport {

// Sources of script lines held in memory rather than written: a source's full
// path and its bytes, kept at one address for the whole test program (one
// address, one content), written only when the tool is to convert them.
using HeldSources = std::map<std::string, const std::string*>;

namespace tool_media_detail {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// Line (the test's folder taken out) and source -> the extracted media it
// made, in the tool's order (a font line makes two entries of its id).
inline std::map<std::string, std::vector<std::string>>& Converted() {
  static std::map<std::string, std::vector<std::string>> converted;
  return converted;
}

}  // namespace tool_media_detail

// Builds `archive` from the script lines `lines` (sources named by full
// paths) as described above; `folder` is the test's folder (a full path
// ending in '/'), where the tool's script and the media are written (below
// "tool-media/"). Returns "" when the archive was made, else what went wrong.
inline std::string BuildArchiveWithToolMedia(const std::string& folder, const std::vector<std::string>& lines,
                                             const std::string& archive, const HeldSources& held = {}) {
  namespace detail = tool_media_detail;
  std::map<std::string, std::vector<std::string>>& converted = detail::Converted();
  const std::string work = folder + "tool-media/" + std::filesystem::path(archive).filename().string() + "/";
  std::vector<std::string> script;
  std::set<uint16_t> ids;
  std::map<uint16_t, std::string> toConvert;               // entry id -> key
  std::vector<std::pair<std::string, std::string>> media;  // file (without "_N.mf") -> key
  std::vector<size_t> placeOfMedia;                        // where in the script each line's media go
  std::string toolScript;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    int32_t id = 0, code = 0;
    fields >> id >> code;
    const bool toolOnly = code == kImageCode || code == kColorTableCode || code == kAlphaChannelCode ||
                          code == kFontBitmapCode || code == kFontAlphaCode || code == kSoundCode;
    if (!toolOnly) {
      script.push_back(line);
      continue;
    }
    if (id <= 0 || id > 0xFFFF) return "not one medium: " + line;
    if (!ids.insert(static_cast<uint16_t>(id)).second) return "a medium of that id twice: " + line;
    std::string key = line;
    for (size_t at; (at = key.find(folder)) != std::string::npos;) key.erase(at, folder.size());
    const size_t open = line.find('"'), close = line.find('"', open + 1);
    const std::string source =
        open != std::string::npos && close != std::string::npos ? line.substr(open + 1, close - open - 1) : "";
    // A held source by where its bytes are held, another by its bytes (a
    // font's name names no file).
    const auto heldSource = held.find(source);
    std::error_code error;
    if (heldSource != held.end()) {
      key += std::string(1, '\0') + "held " + std::to_string(reinterpret_cast<std::uintptr_t>(heldSource->second));
    } else if (!source.empty() && std::filesystem::is_regular_file(source, error)) {
      key += '\0' + detail::FileBytes(source);
    }
    media.emplace_back(work + std::to_string(id), key);
    placeOfMedia.push_back(script.size());
    if (converted.count(key) == 0) {
      toConvert.emplace(static_cast<uint16_t>(id), key);
      if (heldSource != held.end() && !detail::WriteBytes(source, *heldSource->second)) return "cannot write " + source;
      toolScript += line + "\n";
    }
  }
  if (!toolScript.empty()) {
    const std::string toolArchive = work + "tool.msf";
    if (!detail::WriteBytes(work + "tool.txt", toolScript)) return "cannot write the tool's script";
    const std::string out = Capture("env ASAN_OPTIONS=detect_leaks=0 timeout 300 '" + OSTREVAN_TOOL_BIN +
                                    "' archive build '" + work + "tool.txt' '" + toolArchive + "' 2>&1; echo \"exit=$?\"");
    if (out.size() < 7 || out.compare(out.size() - 7, 7, "exit=0\n") != 0) return out;
    const std::string bytes = detail::FileBytes(toolArchive);
    MediaArchive made(VFileSpec(toolArchive.c_str()));
    if (!made.IsOpen()) return "the tool's archive does not open: " + made.GetOpenProblem();
    std::map<uint16_t, std::vector<std::string>> madeMedia;
    for (int32_t i = 0; i < made.GetCount(); ++i) {
      MediaEntry entry;
      if (!made.EntryAt(i, entry)) return "no entry " + std::to_string(i);
      if (toConvert.count(entry.id) == 0 || uint64_t{entry.offset} + entry.size > bytes.size()) {
        return "the tool made an unexpected medium " + std::to_string(entry.id);
      }
      const std::string data = bytes.substr(entry.offset, entry.size);
      entry.offset = archive_format::kEntrySize;
      uint8_t header[archive_format::kEntrySize];
      archive_format::EncodeEntry(entry, header);
      madeMedia[entry.id].push_back(std::string(reinterpret_cast<const char*>(header), sizeof header) + data);
    }
    for (const auto& [id, key] : toConvert) {
      if (madeMedia.count(id) == 0) return "the tool made nothing of id " + std::to_string(id);
      converted[key] = madeMedia.at(id);
    }
  }
  // Each line's media, copied in its place in the script.
  for (size_t m = media.size(); m-- > 0;) {
    const auto& [file, key] = media[m];
    if (converted.count(key) == 0) return "no medium converted for " + file;
    const std::vector<std::string>& made = converted.at(key);
    std::vector<std::string> copies;
    for (size_t n = 0; n < made.size(); ++n) {
      const std::string name = file + "_" + std::to_string(n) + ".mf";
      if (!detail::WriteBytes(name, made[n])) return "cannot write " + name;
      copies.push_back(file.substr(file.rfind('/') + 1) + " 0 \"" + name + "\"");
    }
    script.insert(script.begin() + static_cast<std::ptrdiff_t>(placeOfMedia[m]), copies.begin(), copies.end());
  }
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  const std::string scriptName = work + "script.txt";
  if (!detail::WriteBytes(scriptName, text)) return "cannot write the script";
  std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
  std::filesystem::remove(archive);
  VTextFile scriptFile(VFileSpec(scriptName.c_str()), MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
  VFile made;
  const bool built = WriteThrough(made, archive) && BuildMediaArchive(scriptFile, made, nullptr);
  scriptFile.Close();
  made.Close();
  return built ? "" : "the engine's builder did not build " + archive;
}

}  // namespace testsupport
