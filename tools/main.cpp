// ostrevan-tool: the developer's and content author's command line.
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/services/EngineServices.h"
#include "platform/Temporaries.h"
#include "tools/OutputFile.h"
#include "tools/ToolCommands.h"

namespace {

// The commands' report lines ("built ...", "N frames"): standard output,
// unless an output is written there itself; then standard error, so that
// none lands among the output's bytes.
class ReportBuffer : public std::streambuf {
 protected:
  int overflow(int c) override {
    return c == traits_type::eof() ? traits_type::not_eof(c) : Target()->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override { return Target()->sputn(bytes, count); }
  int sync() override { return Target()->pubsync(); }

 private:
  static std::streambuf* Target() {
    return StandardOutputCarriesAnOutput() ? std::cerr.rdbuf() : std::cout.rdbuf();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // An output being written when the tool is ended (SIGTERM, Ctrl-C, a
  // closed terminal) leaves no temporary file behind.
  platform::RemoveTemporariesOnTerminationSignals();
  InstallEngineServices();
  int code = 1;
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    ReportBuffer reportBuffer;
    std::ostream report(&reportBuffer);
    code = RunTool(args, report, std::cerr);
    report.flush();
    if (!report) std::cout.setstate(std::ios::badbit);
    std::cout.flush();
  } catch (...) {
    // Only building the argument list can get here (RunTool catches
    // everything else); the streams may be what failed, so use stdio.
    std::fputs("ostrevan-tool: unexpected error\n", stderr);
    return 1;
  }
  if (!std::cout) {
    std::fputs("ostrevan-tool: cannot write the output\n", stderr);
    return 1;
  }
  return code;
}
