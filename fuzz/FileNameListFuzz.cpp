// Fuzz target: a file-name list file of any content. It loads exactly when
// it is whole 128-byte records, and what loads saves back byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "launchers/common/FileNameList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ostrevan-fuzz-names-" + std::to_string(getpid());
  static const std::string copy = path + ".saved";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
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
  std::remove(path.c_str());
  return 0;
}
