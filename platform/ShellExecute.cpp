// ShellExecute stand-in over posix_spawn.
#include "platform/ShellExecute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/StopWait.h"

extern char** environ;

namespace platform {

namespace {

std::mutex gReapMutex;
std::vector<pid_t> gUnclaimed;

void ReapFinished() {
  std::lock_guard<std::mutex> lock(gReapMutex);
  for (size_t i = 0; i < gUnclaimed.size();) {
    int status = 0;
    if (waitpid(gUnclaimed[i], &status, WNOHANG) != 0) {
      gUnclaimed.erase(gUnclaimed.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

bool IsAddress(const std::string& file) {
  return file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0 || file.rfind("www.", 0) == 0;
}

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

int SpawnResult(int error) {
  switch (error) {
    case 0: return kShellSuccess;
    case ENOENT: return kShellFileNotFound;
    case ENOTDIR: return kShellPathNotFound;
    case EACCES:
    case EPERM: return kShellAccessDenied;
    case ENOMEM:
    case EAGAIN: return kShellOutOfMemory;
    case ENOEXEC: return kShellNoAssociation;
    default: return kShellAccessDenied;
  }
}

// Starts args[0]. A process handed out (child not null) leads a group of its
// own; any other is reaped by later calls.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
          const std::string& hostDirectory, pid_t* child) {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extraEnv) replaced = replaced || x.rfind(key, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!hostDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostDirectory.c_str());
  // A process handed out leads a process group of its own, so that
  // EndChild ends it together with whatever it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (child != nullptr) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, a[0].c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return SpawnResult(error);
  if (child != nullptr) {
    *child = pid;
  } else {
    std::lock_guard<std::mutex> lock(gReapMutex);
    gUnclaimed.push_back(pid);
  }
  return kShellSuccess;
}

// How a start goes to the opener: `opener`, when not null, takes the
// opener's process instead of `child` (the caller waits for its end).
int Open(const std::string& target, const std::string& hostDirectory, pid_t* child, pid_t* opener) {
  const char* configured = std::getenv(kShellOpenerVariable);
  std::string program = FindOnPath(configured != nullptr && configured[0] != 0 ? configured : "xdg-open");
  if (program.empty()) return kShellNoAssociation;
  return Spawn({program, target}, {}, hostDirectory, opener != nullptr ? opener : child);
}

// A name the Windows shell starts as a program whatever the file's bits say:
// such a file is started, or not at all, never handed to the opener.
bool IsNamedAsProgram(const std::string& host) {
  std::string folder, name;
  SplitPath(host, &folder, &name);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "exe" || extension == "com";
}

int Execute(const std::string& verb, const std::string& file, const std::string& parameters,
            const std::string& directory, pid_t* child, pid_t* opener) {
  ReapFinished();
  if (!verb.empty() && verb != "open" && verb != "OPEN" && verb != "Open") return kShellNoAssociation;
  if (file.empty()) return kShellFileNotFound;
  std::string hostDirectory;
  if (!directory.empty()) {
    hostDirectory = ResolvePath(directory);
    if (!DirectoryExists(hostDirectory)) return kShellPathNotFound;
  }
  if (IsAddress(file)) return Open(file, hostDirectory, child, opener);

  std::string host;
  if (!IsAbsolute(file) && !directory.empty()) {
    std::string inDirectory = ResolvePath(directory + "\\" + file);
    if (FileExists(inDirectory)) host = inDirectory;
  }
  if (host.empty()) host = ResolvePath(file);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    std::string folder, name;
    SplitPath(host, &folder, &name);
    return DirectoryExists(folder.empty() ? "." : folder) ? kShellFileNotFound : kShellPathNotFound;
  }
  if (S_ISDIR(st.st_mode)) return Open(host, hostDirectory, child, opener);
  // A document goes to the opener; a program (marked executable, or named
  // as one) is started, and one that may not be started is refused.
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 && !IsNamedAsProgram(host)) {
    return Open(host, hostDirectory, child, opener);
  }
  if (!S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0) return kShellAccessDenied;

  std::vector<std::string> args = {host};
  for (std::string& a : SplitWindowsArguments(parameters)) args.push_back(std::move(a));
  std::string line = "\"" + WindowsFormPath(host) + "\"";
  if (!parameters.empty()) line += " " + parameters;
  return Spawn(args,
               {std::string(kCommandLineVariable) + "=" + line, std::string(kCommandLineProgramVariable) + "=" + host},
               hostDirectory, child);
}

}  // namespace

int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, pid_t* child) {
  return Execute(verb, file, parameters, directory, child, nullptr);
}

int ShellExecuteConfirmed(const std::string& verb, const std::string& file, const std::string& parameters,
                          const std::string& directory) {
  pid_t opener = -1;
  const int result = Execute(verb, file, parameters, directory, nullptr, &opener);
  if (result <= 32 || opener <= 0) return result;
  int status = 0;
  const bool ended = WaitUntilDone(
      [&] {
        const pid_t r = ::waitpid(opener, &status, WNOHANG);
        return r == opener || (r < 0 && errno != EINTR);
      },
      RunStopTest());
  if (!ended) {
    // Asked to end while the opener works: it is left to finish (it leads a
    // group of its own), reaped by whoever reaps it.
    std::lock_guard<std::mutex> lock(gReapMutex);
    gUnclaimed.push_back(opener);
    return kShellNoAssociation;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : kShellNoAssociation;
}

bool HasChildEnded(pid_t child) {
  if (child <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == child || r < 0;
}

namespace {

// Whether the child has ended, without reaping it: while it is not reaped
// its process id, and the id of the group it leads, stay its own.
bool HasEndedUnreaped(pid_t child) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  return r < 0 || info.si_pid == child;
}

// The signal to the group the child leads, or to the child alone when it
// leads none.
void SignalGroup(pid_t child, int signal) {
  if (::kill(-child, signal) != 0) ::kill(child, signal);
}

}  // namespace

void EndChild(pid_t child, int graceMs) {
  if (child <= 0) return;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;  // not ours
  SignalGroup(child, SIGTERM);
  for (int waited = 0; waited < graceMs && !HasEndedUnreaped(child); waited += 10) ::usleep(10000);
  // What is left of the group (the child, or what it started and did not
  // take along) is killed before the child is reaped, while the group's id
  // is still the child's own.
  SignalGroup(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
