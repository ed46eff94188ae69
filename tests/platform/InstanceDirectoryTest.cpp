// Single instance and windows between processes: the first process holds the
// lock and publishes its window; a second process (this test program started
// again) finds it through the directory and posts it messages, which arrive
// in the first process's window queue; of two windows of one title, a
// process finds its ancestor's.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/StopWait.h"
#include "platform/devices/InstanceDirectory.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowQueue.h"
#include "support/FifoGuard.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

constexpr const char* kLockName = "VInstanceChecker_MMF_Ostrevan Test";
constexpr uint32_t kProgressMessage = 0x500;

class InstanceDirectoryTest : public testsupport::TempDirTest {
 protected:
  InstanceDirectoryTest() : TempDirTest("ostrevan-instance-") {}
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntimeDir_ = old != nullptr;
    if (hadRuntimeDir_) oldRuntimeDir_ = old;
    TempDirTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    platform::ResetMessageQueue();
  }
  void TearDown() override {
    platform::InstanceDirectory::Close();
    platform::ResetMessageQueue();
    if (hadRuntimeDir_) {
      setenv("XDG_RUNTIME_DIR", oldRuntimeDir_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  // Runs one test of this program in a child process; answers its exit status.
  int RunChild(const std::string& filter) {
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return -1;
    self.resize(static_cast<size_t>(n));
    std::string filterArg = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), filterArg.data(), nullptr};
    setenv("OSTREVAN_INSTANCE_CHILD", std::to_string(getpid()).c_str(), 1);
    pid_t child = 0;
    const int rc = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
    unsetenv("OSTREVAN_INSTANCE_CHILD");
    if (rc != 0) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lastChild_ = child;
    return status;
  }

  std::string oldRuntimeDir_;
  bool hadRuntimeDir_ = false;
  pid_t lastChild_ = 0;
};

TEST_F(InstanceDirectoryTest, TheLockAdmitsOneHolder) {
  EXPECT_EQ(platform::GetInstanceDirectoryPath(), dir_ + "/ostrevan");
  platform::InstanceLock first(kLockName);
  platform::InstanceLock second(kLockName);
  EXPECT_FALSE(platform::InstanceLock::ReadPublished(kLockName).has_value());
  EXPECT_TRUE(first.Acquire());
  EXPECT_FALSE(second.Acquire());
  EXPECT_FALSE(second.Publish(5));  // only the holder publishes
  // Before the window exists the holder is known with no window.
  std::optional<platform::RemoteWindow> published = platform::InstanceLock::ReadPublished(kLockName);
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ(published->processId, getpid());
  EXPECT_EQ(published->handle, 0u);
  EXPECT_TRUE(first.Publish(17));
  EXPECT_EQ(platform::InstanceLock::ReadPublished(kLockName)->handle, 17u);
  platform::InstanceLock other("another program");
  EXPECT_TRUE(other.Acquire());
}

TEST_F(InstanceDirectoryTest, ASecondProcessFindsTheFirstAndItsMessagesArrive) {
  platform::InstanceLock lock(kLockName);
  ASSERT_TRUE(lock.Acquire());
  platform::WindowOptions options;
  options.native = false;
  options.className = "OstrevanMain";
  options.title = "Ostrevan Haus";
  std::unique_ptr<platform::Window> window = platform::Window::Create(options);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::InstanceDirectory::Open());  // publishes the window made before
  ASSERT_TRUE(lock.Publish(window->GetHandle()));
  setenv("OSTREVAN_EXPECTED_HANDLE", std::to_string(window->GetHandle()).c_str(), 1);
  // A window of the same class and title of a process that is no ancestor of
  // the child (init's), its record first in name order: the child finds its
  // parent's all the same, as an installer reports to the setup that started
  // it when another one of the same title runs.
  const std::string other = platform::GetInstanceDirectoryPath() + "/win-1-1.rec";
  std::ofstream(other) << "pid=1\nhandle=1\nclass=4f7374726576616e4d61696e\ntitle=4f7374726576616e2048617573\n";

  const int status = RunChild("ChildProcessInstanceDirectory.FindsTheFirstInstanceAndPostsToIt");
  unlink(other.c_str());
  unsetenv("OSTREVAN_EXPECTED_HANDLE");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);

  ASSERT_TRUE(platform::WaitForMessage(30000));  // at once; the limit only absorbs a loaded machine
  platform::Message m;
  ASSERT_TRUE(platform::PeekMessage(m, true));
  EXPECT_EQ(m.window, window->GetHandle());
  EXPECT_EQ(m.message, kProgressMessage);
  EXPECT_EQ(m.wParam, 42u);
  EXPECT_EQ(m.lParam, -7);
  // The raise request was carried out by the queue and is not a message.
  platform::WaitForMessage(200);
  EXPECT_FALSE(platform::PeekMessage(m, true));

  // A named pipe in a record's place is passed over, never waited for (the
  // guard lets a waiting open go after 6 s).
  const std::string pipeRecord = platform::GetInstanceDirectoryPath() + "/win-0-0.rec";  // read first
  {
    testsupport::FifoGuard pipe(pipeRecord);
    ASSERT_TRUE(pipe.Made());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::InstanceDirectory::FindWindow("OstrevanMain", "").has_value());
    EXPECT_FALSE(platform::InstanceDirectory::FindWindow("NoSuchClass", "").has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  unlink(pipeRecord.c_str());

  // A record left by a process that ended is removed on the next search.
  const std::string stale = platform::GetInstanceDirectoryPath() + "/win-" + std::to_string(lastChild_) + "-1.rec";
  std::ofstream(stale) << "pid=" << lastChild_ << "\nhandle=1\nclass=41\ntitle=\n";
  EXPECT_FALSE(platform::InstanceDirectory::FindWindow("A", "").has_value());
  EXPECT_NE(access(stale.c_str(), F_OK), 0);

  // A window that goes away takes its record with it.
  const platform::WindowHandle handle = window->GetHandle();
  window.reset();
  EXPECT_FALSE(platform::InstanceDirectory::FindWindow("OstrevanMain", "").has_value());
  // Posting to a process that no longer listens fails.
  platform::RemoteWindow gone;
  gone.processId = lastChild_;
  gone.handle = handle;
  EXPECT_FALSE(platform::InstanceDirectory::PostMessage(gone, kProgressMessage, 1, 0));
}

// The second process of the test above, started by it (suites named
// ChildProcess* are no tests of their own: CTest does not list them); skipped
// when run on its own.
TEST(ChildProcessInstanceDirectory, FindsTheFirstInstanceAndPostsToIt) {
  const char* parent = std::getenv("OSTREVAN_INSTANCE_CHILD");
  const char* expected = std::getenv("OSTREVAN_EXPECTED_HANDLE");
  if (parent == nullptr || expected == nullptr) {
    GTEST_SKIP() << "runs as the second process of InstanceDirectoryTest";
  }
  const int32_t parentPid = std::atoi(parent);
  const auto handle = static_cast<platform::WindowHandle>(std::strtoul(expected, nullptr, 10));

  platform::InstanceLock lock(kLockName);
  EXPECT_FALSE(lock.Acquire());  // the first instance holds it
  std::optional<platform::RemoteWindow> first = platform::InstanceLock::ReadPublished(kLockName);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->processId, parentPid);
  EXPECT_EQ(first->handle, handle);

  std::optional<platform::RemoteWindow> byClass = platform::InstanceDirectory::FindWindow("ostrevanmain", "");
  ASSERT_TRUE(byClass.has_value());
  EXPECT_EQ(byClass->processId, parentPid);
  EXPECT_EQ(byClass->handle, handle);
  EXPECT_EQ(byClass->title, "Ostrevan Haus");
  EXPECT_TRUE(platform::InstanceDirectory::FindWindow("", "Ostrevan Haus").has_value());
  EXPECT_FALSE(platform::InstanceDirectory::FindWindow("OstrevanMain", "Other").has_value());
  EXPECT_FALSE(platform::InstanceDirectory::FindWindow("Nobody", "").has_value());

  EXPECT_TRUE(platform::InstanceDirectory::PostMessage(*byClass, kProgressMessage, 42, -7));
  EXPECT_TRUE(platform::InstanceDirectory::RequestRaise(*first));
}

// A receiver that takes nothing, its queue full: a message posted to it
// waits for room, and a request to end the program (the run's stop test,
// asked by the wait) ends that wait within two seconds, the message not
// handed over (errno EINTR). Without one the wait lasts until the receiver
// takes a message: the one posted is then handed over, not lost.
TEST_F(InstanceDirectoryTest, APostToAFullQueueWaitsUntilARequestToEnd) {
  // The socket of a process whose id no process has (above the largest
  // possible), bound where the directory keeps a process's socket.
  platform::RemoteWindow full;
  full.processId = 4194305;
  full.handle = 3;
  const std::string path = platform::GetInstanceDirectoryPath() + "/" + std::to_string(full.processId) + ".sock";
  ASSERT_LT(path.size(), sizeof(sockaddr_un{}.sun_path));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const auto bound = [&] {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    unlink(path.c_str());
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? fd : -1;
  };
  // Sends to the receiver until its queue takes no more: until a sender
  // of its own takes not even its first byte (one sender's buffer may be
  // smaller than the queue).
  const auto fill = [&] {
    for (int senders = 0; senders < 4096; ++senders) {
      const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
      const char byte = 0;
      int sent = 0;
      while (send(fd, &byte, 1, 0) == 1) ++sent;
      const int error = errno;
      close(fd);
      if (error != EAGAIN) return false;
      if (sent == 0) return true;
    }
    return false;
  };
  static std::atomic<int> asked{0};
  const struct {
    const char* name;
    bool stops;
    platform::StopTestFunction stop;
  } rows[] = {
      {"a request to end once the wait asks", true, [] { return ++asked > 1; }},
      {"no request to end", false, [] { return false; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int receiver = bound();
    ASSERT_GE(receiver, 0) << std::strerror(errno);
    ASSERT_TRUE(fill());
    asked = 0;
    const platform::StopTestFunction previous = platform::SetRunStopTest(row.stop);
    std::future<std::pair<bool, int>> post = std::async(std::launch::async, [&] {
      const bool handed = platform::InstanceDirectory::PostMessage(full, kProgressMessage, 9, 0);
      return std::make_pair(handed, errno);
    });
    bool ended = false;
    if (row.stops) {
      ended = post.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    } else {
      // The receiver takes what its queue holds: the waiting post goes in.
      char bytes[64];
      bool handedOver = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!handedOver && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = recv(receiver, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        handedOver = n > 1;  // the posted message, not one of the filling bytes
      }
      EXPECT_TRUE(handedOver);
    }
    // A post that waits regardless is set free by the receiver's end.
    close(receiver);
    const std::pair<bool, int> result = post.get();
    platform::SetRunStopTest(previous);
    if (row.stops) {
      EXPECT_TRUE(ended) << "still waiting 2 s after the request to end";
      EXPECT_FALSE(result.first);
      EXPECT_EQ(result.second, EINTR);
    } else {
      EXPECT_TRUE(result.first);
    }
  }
  unlink(path.c_str());
}

}  // namespace
