// VFileObject: one open operating-system file, shared by reference count
// between the VFile windows onto it and serialised by its own re-entrant
// mutex, so that VFiles on different threads may share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/VFileSpec.h"
#include "engine/core/VMutex.h"
#include "engine/core/VRefCount.h"

// The record of an asynchronous read: bytesRead counts the bytes delivered.
struct VReadRequest {
  int32_t status = 0;
  int32_t bytesRead = 0;
};

class VFileObject : public VRefCount {
 public:
  enum Access : int32_t { kRead = 1, kWrite = 2, kReadWrite = 3 };

  // Closed, no access, position 0, one user (the creator). Every VFile onto
  // the object holds a reference; at zero the object deletes itself (closing
  // the file).
  VFileObject(const VFileSpec& spec, uint32_t type, uint32_t creator);
  // A file already read into memory, under the spec's name (whose extension
  // still tells its kind): opened for reading it serves these bytes and never
  // touches the file system again, so what was read once (a pipe's contents,
  // or a file checked and read in one go) is what every reader sees. It
  // cannot be opened for writing.
  VFileObject(const VFileSpec& spec, std::shared_ptr<const std::string> contents);
  // A file another part of the program opened (the new file of a
  // replacement): the object reads and writes through its own duplicate of
  // `descriptor`, open from the start, and never opens the spec's name; once
  // closed it stays closed.
  VFileObject(const VFileSpec& spec, int descriptor);

  // Opens the file by its name for reading (nothing is ever created or
  // changed). Write access is refused (false) unless the object was made on
  // a descriptor: a whole file is written only through the write helper's
  // descriptor, never by opening its name.
  bool Open(int32_t access);
  // Closes when at most one VFile uses the object; false (still open) while
  // several do. Also false (closed all the same) when a write since the last
  // Close did not land in full, a preload written back included, or the
  // system refused to close a handle open for writing: the caller learns
  // that data were lost. That error is handed over once; closing a closed
  // object with no error pending is true.
  bool Close();
  bool IsOpen() const { return open_; }
  void GetFileSpec(VFileSpec& out) const;
  uint32_t GetType() const { return type_; }
  uint32_t GetCreator() const { return creator_; }
  int32_t GetAccess() const { return access_; }
  // Whether a write failed since the last Close (see Close).
  bool HasWriteError();

  // Size of the file in bytes; 0 when not open. Does not open the file.
  int64_t GetSize();
  // The position the object stands at after its last transfer (0 when closed).
  int64_t Tell();
  // Moves the cached position (absolute, or relative to it). False when closed.
  bool Seek(int64_t offset, bool absolute);

  // Reads count bytes at the absolute offset, opening the file for reading
  // when needed. Returns the bytes read (0 on any failure).
  virtual int32_t Read(void* buffer, int64_t offset, int32_t count);
  // Writes count bytes at the absolute offset, through the descriptor the
  // object was made on (an object opened by name takes no write). Returns
  // the bytes written; fewer than count also leaves a write error for Close
  // to report.
  virtual int32_t Write(const void* buffer, int64_t offset, int32_t count);
  // Reads at once (this platform has no asynchronous completion) and adds the
  // bytes delivered to the request. 0 when everything came, else -1.
  virtual int32_t BeginRead(void* buffer, int64_t offset, int32_t count, VReadRequest& request);

 protected:
  ~VFileObject() override;
  // Notes a lost write for Close to report (for subclasses that write by
  // other means).
  void SetWriteError();

 private:
  // Closes the handle when at most one VFile uses the object (false while
  // several do), noting a refused close of a writable handle. The mutex is held.
  bool CloseHandle();

  int handle_ = -1;
  std::shared_ptr<const std::string> contents_;  // the bytes of a file held in memory, else null
  VFileSpec spec_;
  uint32_t type_;
  uint32_t creator_;
  bool open_ = false;
  int32_t access_ = 0;
  bool adopted_ = false;  // made on a descriptor: never opened by name
  int64_t position_ = 0;
  bool writeError_ = false;
  VMutex mutex_;
};
