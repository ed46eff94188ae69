// What a start of ostrevan-tool costs before any command runs: the libraries
// that only some commands call into (window, input, fonts, libjpeg, maths)
// are loaded at their first call, so the dynamic loader maps none of them at
// start-up; and a command that prints works without them.
#include <gtest/gtest.h>

#include <string>

#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"

namespace {

TEST(ToolStart, LoadsNoLibraryThatOnlySomeCommandsUse) {
  REQUIRE_TOOL(readelf, "readelf");
  const std::string dynamic = testsupport::Capture(readelf + " -d " + OSTREVAN_TOOL_BIN);
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  for (const char* library : {"libSDL2", "libX11", "libfontconfig", "libfreetype", "libjpeg", "libm.so"}) {
    EXPECT_EQ(dynamic.find(std::string("[") + library), std::string::npos) << library << " loads at start:\n"
                                                                          << dynamic;
  }
  const std::string usage = testsupport::Capture(std::string(OSTREVAN_TOOL_BIN) + " help");
  EXPECT_EQ(usage.rfind("usage: ostrevan-tool", 0), 0u) << usage;
}

}  // namespace
