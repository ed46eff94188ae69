// Extracting a member of a RAR 2.x archive into a file.
#include "tools/RarCommands.h"

#include <cerrno>
#include <cstring>

#include "launchers/rar/RarReader.h"
#include "platform/FileReplacement.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"

namespace {

int ExtractMember(const std::string& archive, const std::string& member, const std::string& outPath,
                  std::ostream& out, std::ostream& err) {
  OutputFile output;
  if (!output.Begin(outPath, {archive}, err)) return 1;
  // Read once, whole, and extracted from what was read.
  const HeldInput held = ReadInputWithin(archive, input_bound::kRarArchive, "RAR archive", err);
  if (held.tooLarge) return 1;
  std::vector<uint8_t> data;
  RarStatus status = held ? ExtractRarMemberFromMemory(reinterpret_cast<const uint8_t*>(held.bytes->data()),
                                                       held.bytes->size(), member, data)
                          : ExtractRarMember(archive, member, data);
  if (status != RarStatus::kOk) {
    err << "ostrevan-tool: " << archive << ": " << member << ": " << RarStatusText(status) << "\n";
    return 1;
  }
  if (!platform::WriteAll(output.Descriptor(), data.data(), data.size())) {
    err << "ostrevan-tool: cannot write '" << outPath << "': " << std::strerror(errno) << "\n";
    return 1;
  }
  if (!output.Commit(err)) return 1;
  out << member << ": " << data.size() << " bytes\n";
  return 0;
}

}  // namespace

int RunRarCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "ostrevan-tool: rar: expected 'extract ARCHIVE MEMBER OUT'\n";
    return 2;
  }
  if (args[0] != "extract") {
    err << "ostrevan-tool: rar: unknown command '" << args[0] << "'\n";
    return 2;
  }
  if (args.size() != 4) {
    const size_t names = args.size() - 1;
    err << "ostrevan-tool: rar extract: expected ARCHIVE, MEMBER and OUT, got " << names
        << (names == 1 ? " name" : " names") << "\n";
    return 2;
  }
  return ExtractMember(args[1], args[2], args[3], out, err);
}
