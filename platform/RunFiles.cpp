#include "platform/RunFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// How the run used one file: read or written as any input or output, and
// the stores that read or wrote it under their keys.
struct FileUse {
  bool run = false;
  std::vector<std::string> stores;
};

struct RunFileTable {
  std::mutex mutex;
  int scopes = 0;
  std::map<std::pair<dev_t, ino_t>, FileUse> files;
};

// Never destroyed: a file may be read or written during the program's exit
// (the mixer thread, a replacement begun late).
RunFileTable& RunTable() {
  static RunFileTable* table = new RunFileTable;
  return *table;
}

// Whether a scope is open, read without the lock so that a read outside any
// run costs nothing more.
std::atomic<int> gRunScopes{0};

// A store's key; "" for no store (no store's key is empty).
std::string StoreKey(const char* store) { return store != nullptr ? store : ""; }

void NoteUse(const struct stat& info, const std::string& store) {
  if (gRunScopes.load(std::memory_order_acquire) == 0 || !S_ISREG(info.st_mode)) return;
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.scopes == 0) return;
  FileUse& use = table.files[{info.st_dev, info.st_ino}];
  if (store.empty()) {
    use.run = true;
  } else if (std::find(use.stores.begin(), use.stores.end(), store) == use.stores.end()) {
    use.stores.push_back(store);
  }
}

}  // namespace

RunFiles::RunFiles() {
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.scopes++ == 0) gRunScopes.store(1, std::memory_order_release);
}

RunFiles::~RunFiles() {
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (--table.scopes == 0) {
    table.files.clear();
    gRunScopes.store(0, std::memory_order_release);
  }
}

void NoteFileRead(const struct stat& info, const char* store) { NoteUse(info, StoreKey(store)); }

void NoteFileRead(int fd, const char* store) {
  struct stat info {};
  if (gRunScopes.load(std::memory_order_acquire) != 0 && fd >= 0 && ::fstat(fd, &info) == 0) {
    NoteFileRead(info, store);
  }
}

void NoteFileWritten(const struct stat& info, const char* store) { NoteUse(info, StoreKey(store)); }

bool IsFileOfTheRun(const struct stat& info, const char* givenStore) {
  if (gRunScopes.load(std::memory_order_acquire) == 0 || !S_ISREG(info.st_mode)) return false;
  const std::string store = StoreKey(givenStore);
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.files.find({info.st_dev, info.st_ino});
  if (found == table.files.end()) return false;
  const FileUse& use = found->second;
  if (use.run) return true;
  // A store's file is its store's alone: any other key, and an output of no
  // store (whose key is "", which no store has), is another use.
  return std::any_of(use.stores.begin(), use.stores.end(), [&](const std::string& s) { return s != store; });
}

}  // namespace platform
