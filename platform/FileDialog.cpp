#include "platform/FileDialog.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Codepage1252.h"
#include "platform/Process.h"
#include "platform/ShellExecute.h"

extern char** environ;

namespace platform {
namespace {

bool IsExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// How long a dialog asked to end (SIGTERM to its group) has before what is
// left of its group is killed: the program, asked to end, ends within two
// seconds.
constexpr int kDialogEndGraceMs = 1000;

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilter> out;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(filter.substr(start));
      break;
    }
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() || parts[i + 1].empty()) {
      break;
    }
    std::string patterns = parts[i + 1];
    // "| *.jpg": the blank after the bar is not part of the pattern.
    const size_t first = patterns.find_first_not_of(' ');
    patterns = first == std::string::npos ? std::string() : patterns.substr(first);
    if (patterns.empty()) {
      break;
    }
    out.push_back(FileFilter{parts[i], patterns});
  }
  return out;
}

std::string FindFileDialogProgram() {
  if (const char* configured = std::getenv("OSTREVAN_FILE_DIALOG")) {
    return IsExecutable(configured) ? std::string(configured) : std::string();
  }
  return FindOnPath("zenity");
}

std::vector<std::string> FileDialogArguments(const FileDialogRequest& request) {
  std::vector<std::string> args{"--file-selection"};
  if (request.save) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
    if (!request.fileName.empty()) {
      args.push_back("--filename=" + Cp1252ToUtf8(request.fileName));
    }
  }
  for (const FileFilter& f : request.filters) {
    std::string patterns = f.patterns;
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    args.push_back("--file-filter=" + Cp1252ToUtf8(f.name) + " | " + Cp1252ToUtf8(patterns));
  }
  return args;
}

FileDialogAnswer RunFileDialog(const FileDialogRequest& request, const StopTest& givenStop) {
  const StopTest stop = givenStop ? givenStop : RunStopTest();
  FileDialogAnswer answer;
  const std::string program = FindFileDialogProgram();
  if (program.empty()) {
    return answer;
  }
  std::vector<std::string> args = FileDialogArguments(request);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    return answer;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  // The dialog leads a process group of its own, as a process ShellExecute
  // hands out does, so that EndChild ends it with whatever it started (and
  // an interrupt typed at the terminal reaches this program only).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  const int rc = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return answer;
  }
  const int out = pipeFds[0];
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  std::string output;
  bool outputEnded = false;
  // Takes what the dialog has written so far; true once its output ended.
  const auto drain = [&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out, buffer, sizeof(buffer));
      if (n > 0) {
        output.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n == 0 || errno != EAGAIN;
    }
  };
  int status = 0;
  bool reaped = false;
  // Whether the dialog has ended (it is reaped then).
  const auto ended = [&] {
    pid_t r;
    do {
      r = waitpid(child, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    reaped = r == child || r < 0;
    return reaped;
  };
  // Its answer, until its output ends (or it ends, leaving the pipe to what
  // it started); then its end. Each wait is one the stop test ends.
  bool done = WaitUntilDone(
      [&] {
        outputEnded = drain();
        return outputEnded || ended();
      },
      stop, out, POLLIN);
  if (done && !reaped) {
    done = WaitUntilDone(ended, stop);
  }
  if (reaped) drain();
  close(out);
  if (!done) {
    EndChild(child, kDialogEndGraceMs);
    answer.waitEnded = true;
    return answer;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return answer;  // cancelled
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.pop_back();
  }
  if (!output.empty()) {
    answer.chosen = Utf8ToCp1252(output, '?');
  }
  return answer;
}

}  // namespace platform
