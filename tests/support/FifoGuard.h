// Test support: a named pipe in place of a file that no test waits on for
// ever. After a grace time a thread opens the pipe from both sides again and
// again, without blocking, until the guard goes: code that opened the pipe and
// waits for its other end is let go then (it reads an empty pipe), so a test
// of code that should never wait fails by its time instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

class FifoGuard {
 public:
  explicit FifoGuard(std::string path, int graceMs = 6000) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (!made_) return;
    thread_ = std::thread([this, graceMs] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
      while (!done_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      while (!done_) {
        for (const int flags : {O_WRONLY, O_RDONLY}) {
          const int fd = ::open(path_.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~FifoGuard() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool Made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace testsupport
