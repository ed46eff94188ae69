// Profile-file parsing and in-place updates.
#include "platform/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The lines of the text (CR LF or LF ends).
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The section named on a line "[name]", or false.
bool SectionOf(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  *name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key and value of a line "key = value", or false (comments, blank lines).
bool EntryOf(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

}  // namespace

ProfileFile::State ProfileFile::Load(const std::string& path) {
  lines_.clear();
  std::string text;
  switch (ReadRegularFileWithin(path, kMaxBytes, text)) {
    case BoundedRead::kRead:
      state_ = State::kLoaded;
      break;
    case BoundedRead::kTooLarge:
      state_ = State::kTooLarge;
      return state_;
    case BoundedRead::kUnreadable:
      state_ = errno == ENOENT || errno == ENOTDIR ? State::kMissing : State::kUnreadable;
      return state_;
  }
  lines_ = SplitLines(text);
  return state_;
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue, size_t bufferSize) const {
  std::string result = defaultValue;
  bool inSection = false;
  for (const std::string& line : lines_) {
    std::string name, k, v;
    if (SectionOf(line, &name)) {
      inSection = SameNoCase(name, section);
      continue;
    }
    if (inSection && EntryOf(line, &k, &v) && SameNoCase(k, key)) {
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
      }
      result = v;
      break;
    }
  }
  if (bufferSize == 0) return std::string();
  if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
  return result;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize, const std::string& path) {
  ProfileFile file;
  file.Load(path);
  return file.GetString(section, key, defaultValue, bufferSize);
}

namespace {

// Says on stderr that the settings file named `path` is kept as it is: once a
// process for each name, however often it is written to.
void SayNotASettingsFile(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!said.insert(path).second) return;
  std::fprintf(stderr, "settings file '%s': it holds no settings (it is not text); it is kept as it is, and no "
                       "setting is written to it\n", path.c_str());
}

// One line of a settings file as it was read: its text and its own end
// ("\r\n", "\n", or nothing for a last line without one), so that a
// rewrite gives back every line it did not change byte for byte.
struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> SplitKeepingEnds(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back({text.substr(start), ""});
      break;
    }
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back({text.substr(start, stop - start), text.substr(stop, end + 1 - stop)});
    start = end + 1;
  }
  return lines;
}

// Whether the bytes read as a settings file: text lines, no NUL byte (the
// size is bounded by the read, ProfileFile::kMaxBytes). Missing or empty is a
// new file.
bool IsSettingsText(const std::string& text) { return text.find('\0') == std::string::npos; }

}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
  const std::string host = ResolvePath(path);
  std::string text;
  // The file is read in order to be replaced: a store of its own, under its
  // name (any other use of the file in the run refuses the write).
  const std::string store = "profile " + host;
  const BoundedRead read = ReadRegularFileWithin(host, ProfileFile::kMaxBytes, text, store.c_str());
  // Too large, or there but not readable (no permission, a named pipe, a
  // device, a read error): what it holds cannot be kept, so it is left alone.
  // Only a file that is not there yet is made.
  if (read == BoundedRead::kTooLarge || (read == BoundedRead::kUnreadable && errno != ENOENT)) return false;
  // A file of another kind (a picture, a program, any binary a link leads
  // to) is never rewritten as settings: it is kept whole, and said.
  if (!IsSettingsText(text)) {
    SayNotASettingsFile(host);
    errno = kNotASettingsFile;
    return false;
  }
  std::vector<Line> lines = SplitKeepingEnds(text);
  // A line added takes the ends the file uses (CR LF in a new file).
  const std::string eol =
      text.find('\n') == std::string::npos || text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string entry = key + "=" + value;
  bool inSection = false;
  bool done = false;
  long lastOfSection = -1;  // the last non-blank line of the section
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name, k, v;
    if (SectionOf(lines[i].text, &name)) {
      if (inSection) break;
      inSection = SameNoCase(name, section);
      if (inSection) lastOfSection = static_cast<long>(i);
      continue;
    }
    if (!inSection) continue;
    if (!Trim(lines[i].text).empty()) lastOfSection = static_cast<long>(i);
    if (EntryOf(lines[i].text, &k, &v) && SameNoCase(k, key)) {
      lines[i].text = entry;
      done = true;
    }
  }
  if (!done) {
    const size_t at = lastOfSection >= 0 ? static_cast<size_t>(lastOfSection) + 1 : lines.size();
    // Added after the last line, which has no end of its own, that line is
    // given one first; an added line ends as the line before it does.
    if (at == lines.size() && at > 0 && lines.back().end.empty()) lines.back().end = eol;
    const std::string end = at > 0 ? lines[at - 1].end : eol;
    if (lastOfSection >= 0) {
      lines.insert(lines.begin() + static_cast<long>(at), Line{entry, end});
    } else {
      lines.push_back({"[" + section + "]", end});
      lines.push_back({entry, end});
    }
  }
  text.clear();
  for (const Line& line : lines) text += line.text + line.end;
  return ReplaceFileContents(host, text, FileReplacement::Sync::kData, 0666, {}, store.c_str());
}

}  // namespace platform
