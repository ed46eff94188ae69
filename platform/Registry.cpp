// The file-backed registry: a text file of "[key]" lines followed by
// "name=value" lines (backslash escapes), replaced whole (written beside it,
// then renamed) under an exclusive lock for each change and read under a
// shared lock; the lock lives in a file of its own beside the store.
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/StopWait.h"

namespace platform {

namespace {

struct Value {
  std::string name;
  std::string data;
};

struct Key {
  std::string path;  // "HKEY_LOCAL_MACHINE\Software\..."
  std::vector<Value> values;
};

const char* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kUsers: return "HKEY_USERS";
  }
  return "HKEY_LOCAL_MACHINE";
}

// Root and sub-key as one path: separators "\" (or "/"), no empty parts.
std::string KeyPath(RegistryRoot root, const std::string& subKey) {
  std::string path = RootName(root);
  std::string part;
  auto flush = [&] {
    if (!part.empty()) path += "\\" + part;
    part.clear();
  };
  for (char c : subKey) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return path;
}

std::string Escape(const std::string& s, bool name) {
  std::string out;
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (name && (c == '=' || c == '[')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Undoes Escape up to an unescaped stop character; *end is where it stopped.
std::string Unescape(const std::string& s, size_t from, char stop, size_t* end) {
  std::string out;
  size_t i = from;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == stop) break;
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += c;
    }
  }
  *end = i;
  return out;
}

// A key's path as Serialise writes it: a root's name, alone or followed by
// "\\" and the sub-key.
bool IsKeyPath(const std::string& path) {
  for (RegistryRoot root : {RegistryRoot::kClassesRoot, RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine,
                            RegistryRoot::kUsers}) {
    const std::string name = RootName(root);
    if (path.size() >= name.size() && SameNoCase(path.substr(0, name.size()), name) &&
        (path.size() == name.size() || path[name.size()] == '\\')) {
      return true;
    }
  }
  return false;
}

// The keys of a store's text; false when the text is no store. A store is
// what Serialise writes: "[key]" lines, each followed by its "name=value"
// lines (empty lines are passed over; an empty text is an empty store).
// Any other line (a value before the first key, a line without its "=", a
// key of no root or without its "]") tells a file of another kind, which is
// never read as a store nor replaced by one.
bool Parse(const std::string& text, std::vector<Key>* keys) {
  keys->clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t eol = text.find('\n', start);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(start, eol - start);
    start = eol + 1;
    if (line.empty()) continue;
    if (line[0] == '[') {  // a name's own "[" is written escaped
      std::string path = line.size() >= 2 && line.back() == ']' ? line.substr(1, line.size() - 2) : std::string();
      if (!IsKeyPath(path)) return false;
      keys->push_back({std::move(path), {}});
      continue;
    }
    if (keys->empty()) return false;
    size_t eq = 0;
    Value v;
    v.name = Unescape(line, 0, '=', &eq);
    if (eq >= line.size()) return false;
    size_t end = 0;
    v.data = Unescape(line, eq + 1, '\n', &end);
    keys->back().values.push_back(std::move(v));
  }
  return true;
}

// Whether a look-up or change of this process found the store unusable.
std::atomic<bool> gRefused{false};

// Says on stderr why the store named `path` is not used: once a process for
// each name and reason, however often it is asked for.
void SayRefused(const std::string& path, const std::string& reason) {
  gRefused = true;
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!said.insert(path + '\n' + reason).second) return;
  std::fprintf(stderr, "registry store '%s': %s\n", path.c_str(), reason.c_str());
}

constexpr const char* kNothingRead = "no setting is read from it or written to it";

std::string Serialise(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& k : keys) {
    text += "[" + k.path + "]\n";
    for (const Value& v : k.values) text += Escape(v.name, true) + "=" + Escape(v.data, false) + "\n";
  }
  return text;
}

Key* FindKey(std::vector<Key>& keys, const std::string& path) {
  for (Key& k : keys) {
    if (SameNoCase(k.path, path)) return &k;
  }
  return nullptr;
}

// Creates the store's folder when missing.
void MakeParent(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  if (folder.size() > 1) CreateDirectories(folder);  // neither the current folder nor "/"
}

// The largest store read: a user's store holds a few keys of a few values.
// Only a regular file is read as the store: a named pipe or a device in its
// place is refused at once, never waited for nor read without end.
constexpr int64_t kMaxStoreBytes = int64_t{16} << 20;

// The store locked for the life of the object. The lock is held on a file of
// its own beside the store ("<store>.lock"), because a change replaces the
// store whole: written beside it, then renamed over it, so a kill at any
// moment leaves the old store or the new one, never a cut one. The lock file
// is made only beside a store that is a regular file or not yet made (never
// "/dev/null.lock"), and only as a regular file of its own: a link in its
// place is not followed (nor its target made).
class LockedStore {
 public:
  explicit LockedStore(bool write) : path_(RegistryStorePath()) {
    // A look-up in a store not yet made reads it as empty and makes nothing:
    // neither its folder nor its lock (a run that only asked leaves no trace).
    // A store made meanwhile is renamed into place whole, so the look-up
    // simply comes before it.
    struct stat info {};
    if (!write && ::lstat(path_.c_str(), &info) != 0 && errno == ENOENT) {
      absent_ = true;
      return;
    }
    MakeParent(path_);
    const std::string lockPath = NameBesideRegularFile(path_, ".lock");
    if (lockPath.empty()) {
      const int error = errno;
      SayRefused(path_, std::string(error == EISDIR  ? "a folder stands in the store's place"
                                    : error == EINVAL ? "no regular file stands in the store's place (a named pipe, "
                                                        "a device or a socket)"
                                                      : std::string("its folder cannot be reached (") +
                                                            std::strerror(error) + ")") +
                            "; " + kNothingRead);
      return;
    }
    // The lock another process holds is waited for, but only as long as
    // the program is not asked to end.
    int error = 0;
    const bool done = WaitUntilDone(
        [&] {
          if (fd_ < 0) {
            fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
            if (fd_ < 0) {
              error = errno;
              return error != EINTR;
            }
            struct stat info {};
            if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
              error = EINVAL;
              return true;
            }
            // The lock is a file of the run, under no store's key: a store
            // whose name leads to it through a link (a settings file, the
            // registry itself) is refused, never written over the lock held.
            NoteFileRead(info);
          }
          if (::flock(fd_, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            error = 0;
            return true;
          }
          error = errno;
          return error != EWOULDBLOCK && error != EINTR;
        },
        RunStopTest());
    if (done && error == 0) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!done) {
      SayRefused(path_, "the program was ended while it waited for the store's lock; no setting was read or written");
    } else {
      SayRefused(path_, "its lock '" + lockPath + "' cannot be taken (" + std::strerror(error) + "); " + kNothingRead);
    }
  }
  ~LockedStore() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  LockedStore(const LockedStore&) = delete;
  LockedStore& operator=(const LockedStore&) = delete;

  bool Ok() const { return fd_ >= 0 || absent_; }

  // A store not yet made, or empty, reads as empty; a file that holds
  // something else is no store (said once): false, and no change is written
  // over it.
  bool Read(std::vector<Key>* keys) {
    if (absent_) {
      keys->clear();
      return true;
    }
    std::string text;
    switch (ReadRegularFileWithin(path_, kMaxStoreBytes, text, StoreKey().c_str())) {
      case BoundedRead::kRead:
        break;
      case BoundedRead::kTooLarge:
        SayRefused(path_, std::string("the file is larger than any registry store; it is kept as it is, and ") +
                              kNothingRead);
        return false;
      case BoundedRead::kUnreadable:
        if (errno != ENOENT) {
          SayRefused(path_, std::string("the file cannot be read (") + std::strerror(errno) + "); " + kNothingRead);
          return false;
        }
        text.clear();
        break;
    }
    if (Parse(text, keys)) return true;
    SayRefused(path_, std::string("the file holds no registry store; it is kept as it is, and ") + kNothingRead);
    return false;
  }

  // Called under the exclusive lock; the replacement clears the temporaries
  // of writers killed before they committed. A change that cannot be
  // written (a full disc, a folder the process may not write) leaves the
  // store as it was, and is said: the setting is lost.
  bool Write(const std::vector<Key>& keys) {
    if (ReplaceFileContents(path_, Serialise(keys), FileReplacement::Sync::kData, 0666, {}, StoreKey().c_str())) {
      return true;
    }
    SayRefused(path_, "the change cannot be written (" + DescribeWriteError(errno) +
                          "); the store is kept as it was, and the setting is not kept");
    return false;
  }

 private:
  // The store reads its file in order to replace it.
  std::string StoreKey() const { return "registry " + path_; }

  std::string path_;
  int fd_ = -1;
  bool absent_ = false;  // a look-up found no store: nothing locked, nothing to read
};

}  // namespace

std::string RegistryStorePath() {
  if (const char* configured = std::getenv(kRegistryFileVariable); configured != nullptr && configured[0] != 0) {
    return configured;
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] != 0) {
    return std::string(config) + "/ostrevan/registry";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.config/ostrevan/registry";
}

bool RegistryCreateKey(RegistryRoot root, const std::string& subKey) {
  LockedStore store(true);
  std::vector<Key> keys;
  if (!store.Ok() || !store.Read(&keys)) return false;
  const std::string path = KeyPath(root, subKey);
  if (FindKey(keys, path) != nullptr) return true;
  // Parents first, as each level of a path is a key of its own.
  size_t at = std::string(RootName(root)).size();
  bool added = false;
  while (at != std::string::npos) {
    at = path.find('\\', at + 1);
    std::string level = path.substr(0, at);
    if (FindKey(keys, level) == nullptr) {
      keys.push_back({level, {}});
      added = true;
    }
  }
  return !added || store.Write(keys);
}

bool RegistryKeyExists(RegistryRoot root, const std::string& subKey) {
  LockedStore store(false);
  std::vector<Key> keys;
  return store.Ok() && store.Read(&keys) && FindKey(keys, KeyPath(root, subKey)) != nullptr;
}

bool RegistrySetString(RegistryRoot root, const std::string& subKey, const std::string& name,
                       const std::string& data) {
  if (!RegistryKeyExists(root, subKey) && !RegistryCreateKey(root, subKey)) return false;
  LockedStore store(true);
  std::vector<Key> keys;
  if (!store.Ok() || !store.Read(&keys)) return false;
  Key* key = FindKey(keys, KeyPath(root, subKey));
  if (key == nullptr) return false;  // removed in between
  for (Value& v : key->values) {
    if (SameNoCase(v.name, name)) {
      v.data = data;
      return store.Write(keys);
    }
  }
  key->values.push_back({name, data});
  return store.Write(keys);
}

bool RegistryQueryString(RegistryRoot root, const std::string& subKey, const std::string& name, std::string* data) {
  LockedStore store(false);
  std::vector<Key> keys;
  if (!store.Ok() || !store.Read(&keys)) return false;
  Key* key = FindKey(keys, KeyPath(root, subKey));
  if (key == nullptr) return false;
  for (const Value& v : key->values) {
    if (SameNoCase(v.name, name)) {
      *data = v.data;
      return true;
    }
  }
  return false;
}

bool RegistryStoreRefused() { return gRefused; }

bool RegistryEnumValue(RegistryRoot root, const std::string& subKey, size_t index, std::string* name,
                       std::string* data) {
  LockedStore store(false);
  std::vector<Key> keys;
  if (!store.Ok() || !store.Read(&keys)) return false;
  Key* key = FindKey(keys, KeyPath(root, subKey));
  if (key == nullptr || index >= key->values.size()) return false;
  *name = key->values[index].name;
  *data = key->values[index].data;
  return true;
}

}  // namespace platform
