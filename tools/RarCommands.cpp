// Extracting a member of a RAR 2.x archive into a file.
#include "tools/RarCommands.h"

#include <cerrno>
#include <cstring>

#include "launchers/rar/RarReader.h"
#include "platform/FileReplacement.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/ToolCommands.h"

namespace {

int ExtractMember(const std::string& archive, const std::string& member, const std::string& outPath,
                  std::ostream& out, std::ostream& err) {
  // Read once, whole, and extracted from what was read; what does not begin
  // with an archive's mark is refused after its first bytes (/dev/zero is
  // not read to the bound). Opened first: the output may not be it.
  BoundedInput input(archive, input_bound::kRarArchive);
  const bool opened = input.Open();
  OutputFile output;
  if (opened && !output.Begin(outPath, err)) return 1;
  const std::string* head = opened ? &input.Head(kRarMarkSize) : nullptr;
  if (head == nullptr || !input.Why().empty()) {
    input.SayWhy(err);
    return 1;
  }
  RarStatus status = RarStatus::kNotAnArchive;
  std::string bytes;
  // The member is written as it is decoded, never held whole: its size is
  // what its header claims, up to 4 GB from a few bytes of packed data.
  uint64_t written = 0;
  int writeError = 0;
  if (StartsWithRarMark(reinterpret_cast<const uint8_t*>(head->data()), head->size())) {
    if (!input.ReadAll(bytes)) {
      input.SayWhy(err);
      return 1;
    }
    status = ExtractRarMemberFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), member,
                                        [&](const uint8_t* data, size_t count) {
                                          if (!platform::WriteAll(output.Descriptor(), data, count)) {
                                            writeError = errno;
                                            return false;
                                          }
                                          written += count;
                                          return true;
                                        });
  }
  if (status == RarStatus::kOutputRefused) {
    err << "ostrevan-tool: cannot write '" << outPath << "': " << std::strerror(writeError) << "\n";
    return 1;
  }
  if (status != RarStatus::kOk) {
    // A file is not put in place; a stream has what came before the fault.
    const bool direct = output.IsDirect() && written > 0;
    err << "ostrevan-tool: " << archive << ": " << member << ": " << RarStatusText(status) << "; "
        << (direct ? "the first " + std::to_string(written) + " bytes were written" : "nothing was written") << "\n";
    output.Discard();
    return direct ? kExitDamagedInput : 1;
  }
  if (!output.Commit(err)) return 1;
  out << member << ": " << written << " bytes\n";
  return 0;
}

// The rar commands and the names each takes.
const std::vector<Subcommand> kRarCommands{{"extract", {{"ARCHIVE", "MEMBER", "OUT"}}}};

}  // namespace

int RunRarCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Subcommand* extract = ChooseSubcommand(args, "rar", kRarCommands, err);
  if (extract == nullptr) return 2;
  // The rar commands take no options.
  platform::CommandLine line;
  if (!ReadCommandArguments({args.begin() + 1, args.end()}, {}, extract->names, "rar extract", line, err)) return 2;
  const std::vector<std::string>& names = line.positional;
  return ExtractMember(names[0], names[1], names[2], out, err);
}
