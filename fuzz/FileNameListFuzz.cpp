// Fuzz target: a file-name list file of any content. It loads exactly when
// it is whole 128-byte records, and what loads saves back byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/driver/FuzzScratchFile.h"
#include "launchers/common/FileNameList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratchFile scratch("names");
  if (!scratch.Write(data, size)) return 0;
  const std::string path = scratch.Path();
  // The list saved is the target's own file, beside the input and removed
  // after each run.
  const std::string copy = path + ".saved";
  CFileNameList list;
  const bool whole = size % 128 == 0;
  if (list.Load(path) != whole) std::abort();
  if (list.GetCount() != (whole ? size / 128 : 0)) std::abort();
  if (whole) {
    if (!list.Save(copy)) std::abort();
    std::ifstream in(copy, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (saved != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    // The list's operations on what was loaded.
    FileNameBlock block = MakeFileNameBlock(std::string(reinterpret_cast<const char*>(data), size > 200 ? 200 : size));
    if (FileNameText(block).size() > 127) std::abort();
    list.InsertAt(size % 7, block);
    if (list.GetCount() >= 2) list.Swap(0, list.GetCount() - 1);
    list.RemoveAt(list.GetCount() / 2);
    CFileNameList other;
    if (!list.CopyTo(other) || other.GetCount() != list.GetCount()) std::abort();
    std::remove(copy.c_str());
  }
  return 0;
}
