// ostrevan-tool: the developer's and content author's command line.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/services/EngineServices.h"
#include "platform/FileReplacement.h"
#include "platform/RunFiles.h"
#include "platform/Temporaries.h"
#include "tools/OutputFile.h"
#include "tools/ToolCommands.h"

namespace {

// The commands' report lines ("built ...", "N frames"): standard output,
// unless an output is written there itself; then standard error, so that
// none lands among the output's bytes.
// A report is never written into a file the command reads or wrote (a
// listing appended to the archive it lists, measurements into the font they
// were measured with): the stream it would go to is checked at each write,
// since a command may open an input only after its first lines.
class ReportBuffer : public std::streambuf {
 public:
  bool Refused() const { return refused_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    std::streambuf* target = Target();
    return target == nullptr ? traits_type::eof() : target->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::streambuf* target = Target();
    return target == nullptr ? 0 : target->sputn(bytes, count);
  }
  int sync() override {
    std::streambuf* target = Target();
    return target == nullptr ? -1 : target->pubsync();
  }

 private:
  std::streambuf* Target() {
    const bool toError = StandardOutputCarriesAnOutput();
    struct stat info {};
    if (refused_ || (::fstat(toError ? 2 : 1, &info) == 0 && platform::IsFileOfTheRun(info))) {
      refused_ = true;
      return nullptr;
    }
    return toError ? std::cerr.rdbuf() : std::cout.rdbuf();
  }

  bool refused_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // An output being written when the tool is ended (SIGTERM, Ctrl-C, a
  // closed terminal) leaves no temporary file behind.
  platform::RemoveTemporariesOnTerminationSignals();
  InstallEngineServices();
  int code = 1;
  bool refused = false;
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    ReportBuffer reportBuffer;
    std::ostream report(&reportBuffer);
    code = RunTool(args, report, std::cerr);
    report.flush();
    refused = reportBuffer.Refused();
    if (!report) std::cout.setstate(std::ios::badbit);
    std::cout.flush();
  } catch (...) {
    // Only building the argument list can get here (RunTool catches
    // everything else); the streams may be what failed, so use stdio.
    std::fputs("ostrevan-tool: unexpected error\n", stderr);
    return 1;
  }
  if (!std::cout) {
    std::fprintf(stderr, "ostrevan-tool: cannot write the output%s\n",
                 refused ? (": " + platform::DescribeWriteError(platform::kFileOfTheRun)).c_str() : "");
    return 1;
  }
  return code;
}
