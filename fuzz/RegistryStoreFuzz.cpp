// Fuzz target: the registry stand-in's store file of any content. Every
// look-up answers; a value set into a store is read back as set, and a file
// that holds no store refuses the change and keeps every byte.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/driver/FuzzScratchFile.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratchFile scratch("registry");
  if (!scratch.Write(data, size)) return 0;
  static const bool configured = setenv(platform::kRegistryFileVariable, scratch.Path(), 1) == 0;
  if (!configured) std::abort();
  using platform::RegistryRoot;
  const char* keys[] = {"Software\\Pellam\\Ostrevan", "Software", "", "SOFTWARE/pellam"};
  for (const char* key : keys) {
    platform::RegistryKeyExists(RegistryRoot::kLocalMachine, key);
    std::string value, name;
    platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "DisableSplash", &value);
    for (size_t i = 0; i < 4 && platform::RegistryEnumValue(RegistryRoot::kLocalMachine, key, i, &name, &value); ++i) {
    }
  }
  const std::string written = "D:\\Ostrevan=\\n[x]\nzwei";
  if (!platform::RegistrySetString(RegistryRoot::kLocalMachine, "Software\\Pellam\\Ostrevan", "Install=Path[", written)) {
    std::ifstream kept(scratch.Path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
    if (bytes != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
  }
  std::string read;
  if (!platform::RegistryQueryString(RegistryRoot::kLocalMachine, "software\\pellam\\ostrevan", "install=path[", &read) ||
      read != written) {
    std::abort();
  }
  return 0;
}
