// Linked into every test program of the engine, the title, the launchers
// and the tools: before any test runs it turns the strict check of services
// on (a service used before it was installed stops the test program) and
// installs every service the engine offers, as a program with windows and
// sound does at start. Message boxes stay off the screen: a test captures
// them, and nobody would click one away.
// Tests that change one service use the scoped setters of its layer; tests
// of what happens without a service wrap it in ScopedMissingServicesAllowed.
#include <gtest/gtest.h>

#include <utility>

#include "engine/windowed/WindowedProgram.h"

namespace {

class EngineServicesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WindowedProgramOptions options;
    options.engine.strict = true;
    options.screenMessageBoxes = false;
    InstallWindowedProgramServices(std::move(options));
  }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

}  // namespace
