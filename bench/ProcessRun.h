// Shared by the benchmark programs that time a whole process against another:
// where this build's ostrevan-tool is, and a run of a program to its end.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Process.h"

extern char** environ;

namespace benchsupport {

// ostrevan-tool of the build this benchmark program belongs to (the program
// lies in its bench folder).
inline std::string ToolPath() {
  std::string parent, name;
  platform::SplitPath(platform::ExecutableDirectory(), &parent, &name);
  return parent + "tools/ostrevan-tool";
}

// Runs args[0] (a path) with the rest as its arguments, its standard output
// thrown away; true when it ran and exited with 0.
inline bool RunProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace benchsupport
