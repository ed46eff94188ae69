// ostrevan-tool: the developer's and content author's command line.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/services/EngineServices.h"
#include "platform/FileReplacement.h"
#include "tools/ToolCommands.h"
#include "tools/ToolOutput.h"

int main(int argc, char** argv) {
  // An output being written when the tool is ended (SIGTERM, Ctrl-C, a
  // closed terminal) leaves no temporary file behind.
  platform::RemoveTemporariesOnTerminationSignals();
  InstallEngineServices();
  ToolOutput out(stdout), err(stderr);
  int code = 1;
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    code = RunTool(args, out, err);
  } catch (...) {
    // Only building the argument list can get here (RunTool catches
    // everything else).
    std::fputs("ostrevan-tool: unexpected error\n", stderr);
    return 1;
  }
  if (!out.Flush()) {
    std::fputs("ostrevan-tool: cannot write the output\n", stderr);
    return 1;
  }
  return code;
}
