// The registry stand-in: string values under keys of a few roots, kept in one
// file shared by every process of the user (path from OSTREVAN_REGISTRY_FILE,
// else ~/.config/ostrevan/registry). Every access locks the store (through
// "<store>.lock" beside it), so a value one process writes is read by
// another; a change replaces the store whole (written beside it, then
// renamed), so a kill never leaves it cut. Key and value names match without
// case; values enumerate in the order they were first written. A file that is
// missing or empty is a new store (a look-up in a store not yet made finds
// nothing and makes nothing, neither the store's folder nor its lock); a file (or what a link there reaches) that
// holds anything else is no store: it is kept as it is, every look-up fails
// and every change is refused (false), and stderr says so once a process.
// So is a store larger than any store, a folder, a named pipe or a device in
// its place (never opened nor waited for), and a store whose lock cannot be
// taken. A change that cannot be written is said on stderr too. The lock
// file is a file of the run (platform::RunFiles): no store reaching it
// through a link is written over it. A lock another process holds is waited for until the run's stop
// test (platform/StopWait.h) says the program was asked to end: the look-up
// or change then fails, said on stderr as well.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

inline constexpr const char* kRegistryFileVariable = "OSTREVAN_REGISTRY_FILE";

// The file the store lives in.
std::string RegistryStorePath();

// Creates the key and its parents; true when it exists afterwards.
bool RegistryCreateKey(RegistryRoot root, const std::string& subKey);
bool RegistryKeyExists(RegistryRoot root, const std::string& subKey);
// Sets (or adds, at the end) a string value; the key is created when missing.
bool RegistrySetString(RegistryRoot root, const std::string& subKey, const std::string& name,
                       const std::string& data);
// The value of that name, or false.
bool RegistryQueryString(RegistryRoot root, const std::string& subKey, const std::string& name, std::string* data);
// Whether a look-up or change of this process found the store unusable, or
// a change could not be written (a full disc, a folder the process may not
// write), what stderr said: a program whose settings could not be read or
// kept did not do all it was asked.
bool RegistryStoreRefused();
// The value at index (from 0), or false past the last.
bool RegistryEnumValue(RegistryRoot root, const std::string& subKey, size_t index, std::string* name,
                       std::string* data);

}  // namespace platform
