// The command-line tool reads and writes files and opens no window: it links
// none of the libraries of windows, input, sound output, printing or the
// desktop's message buses, neither itself nor through the engine libraries
// it uses (the platform's device part, SDL and what stands behind SDL). Read
// from the program's dynamic section as the loader reads it (readelf -d),
// and from the whole set of libraries the loader maps for it (ldd).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"

namespace {

// Libraries of the desktop: windows and input (SDL, X, Wayland, their
// keyboard and decoration helpers, OpenGL), sound servers and drivers,
// message buses and the service manager, and cairo, which only printing uses.
constexpr std::array<const char*, 20> kDesktopLibraries = {
    "libSDL2",   "libX",        "libxcb",   "libwayland", "libxkbcommon", "libdecor",   "libGL",
    "libEGL",    "libdrm",      "libgbm",   "libpulse",   "libasound",    "libpipewire", "libjack",
    "libsndio",  "libsndfile",  "libdbus",  "libsystemd", "libcairo",     "libibus"};

bool IsDesktopLibrary(const std::string& name) {
  for (const char* prefix : kDesktopLibraries) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

// The NEEDED entries of `readelf -d` output: "... (NEEDED) Shared library: [libc.so.6]".
std::vector<std::string> NeededLibraries(const std::string& dynamicSection) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(dynamicSection)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const size_t open = line.find('[');
    const size_t close = line.find(']', open);
    if (open != std::string::npos && close != std::string::npos) out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

// The library names of `ldd` output: the first word of each line
// ("libm.so.6 => /lib/... (0x...)", "/lib64/ld-linux-x86-64.so.2 (0x...)").
std::vector<std::string> MappedLibraries(const std::string& lddOutput) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(lddOutput)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) continue;
    const size_t slash = name.rfind('/');
    out.push_back(slash == std::string::npos ? name : name.substr(slash + 1));
  }
  return out;
}

std::vector<std::string> DesktopLibrariesOf(const std::vector<std::string>& libraries) {
  std::vector<std::string> out;
  for (const std::string& name : libraries) {
    if (IsDesktopLibrary(name)) out.push_back(name);
  }
  return out;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(ToolLink, TheToolNeedsNoLibraryOfTheDesktop) {
  REQUIRE_TOOL(readelf, "readelf");
  const std::vector<std::string> needed =
      NeededLibraries(testsupport::Capture(Quoted(readelf) + " -d " + Quoted(OSTREVAN_TOOL_BIN) + " 2>&1"));
  // The C library at least: an empty list would be a reading that failed.
  ASSERT_FALSE(needed.empty()) << OSTREVAN_TOOL_BIN;
  EXPECT_EQ(DesktopLibrariesOf(needed), std::vector<std::string>{}) << "the tool links them directly";

  const std::vector<std::string> mapped =
      MappedLibraries(testsupport::Capture("ldd " + Quoted(OSTREVAN_TOOL_BIN) + " 2>&1"));
  ASSERT_GE(mapped.size(), needed.size());
  EXPECT_EQ(DesktopLibrariesOf(mapped), std::vector<std::string>{}) << "a library the tool links stands on them";
}

// The same reading finds SDL where it belongs: the demo shows a window.
TEST(ToolLink, TheWindowDemoNeedsSdl) {
  REQUIRE_TOOL(readelf, "readelf");
  const std::vector<std::string> needed =
      NeededLibraries(testsupport::Capture(Quoted(readelf) + " -d " + Quoted(OSTREVAN_DEMO_BIN) + " 2>&1"));
  const std::vector<std::string> desktop = DesktopLibrariesOf(needed);
  EXPECT_NE(std::find_if(desktop.begin(), desktop.end(), [](const std::string& n) { return n.rfind("libSDL2", 0) == 0; }),
            desktop.end())
      << OSTREVAN_DEMO_BIN;
}

}  // namespace
