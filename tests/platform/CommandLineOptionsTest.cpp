// The command-line reader: options declared with or without a value,
// repeatable or not; one rule for an option given twice, an unknown option
// and a missing value; positional arguments wherever they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommandLineOptions.h"

namespace {

using platform::CommandLine;
using platform::Flag;
using platform::ReadCommandLine;
using platform::Repeatable;
using platform::Valued;

const std::vector<platform::OptionDeclaration> kDeclared = {Valued("--depth"), Flag("--fast"), Repeatable("--shot-at"),
                                                            Flag("-h")};

// The options given as "name=value" in their order, the positional
// arguments, and the problem.
std::string Describe(const CommandLine& line) {
  std::string text;
  for (const auto& option : line.options) text += option.name + "=" + option.value + " ";
  text += "|";
  for (const auto& arg : line.positional) text += " " + arg;
  return text + " | " + line.problem;
}

TEST(CommandLineOptionsTest, ReadsAndRefusesByOneRule) {
  struct Case {
    std::vector<std::string> args;
    std::string read;
  } cases[] = {
      {{}, "| | "},
      {{"a", "b"}, "| a b | "},
      // Options and positional arguments mixed, in their order.
      {{"a", "--depth", "16", "b", "--fast"}, "--depth=16 --fast= | a b | "},
      // A value is the next argument, whatever it looks like.
      {{"--depth", "--fast"}, "--depth=--fast | | "},
      {{"--depth", ""}, "--depth= | | "},
      // "-" names standard input or output: positional.
      {{"-", "--fast"}, "--fast= | - | "},
      {{"-h"}, "-h= | | "},
      // Repeatable: every one kept, in order.
      {{"--shot-at", "1:a", "x", "--shot-at", "2:b"}, "--shot-at=1:a --shot-at=2:b | x | "},
      // Given twice: refused, with or without a value, the same value too.
      {{"--depth", "16", "--depth", "32"}, "--depth=16 | | option '--depth' given twice"},
      {{"--depth", "16", "--depth", "16"}, "--depth=16 | | option '--depth' given twice"},
      {{"--fast", "a", "--fast"}, "--fast= | a | option '--fast' given twice"},
      // Unknown: a long or short option not declared, "--" among them.
      {{"a", "--size", "64x48"}, "| a | unknown option '--size'"},
      {{"-x"}, "| | unknown option '-x'"},
      {{"--"}, "| | unknown option '--'"},
      {{"--depth=16"}, "| | unknown option '--depth=16'"},
      // A value missing.
      {{"a", "--depth"}, "| a | option '--depth' needs a value"},
      {{"--shot-at", "1:a", "--shot-at"}, "--shot-at=1:a | | option '--shot-at' needs a value"},
      // The first problem stops the reading.
      {{"--bogus", "--depth"}, "| | unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& arg : c.args) joined += "'" + arg + "' ";
    SCOPED_TRACE(joined);
    const CommandLine line = ReadCommandLine(c.args, kDeclared);
    EXPECT_EQ(Describe(line), c.read);
    EXPECT_EQ(line.Understood(), line.problem.empty());
  }
}

TEST(CommandLineOptionsTest, AsksForWhatWasGiven) {
  const CommandLine line = ReadCommandLine({"--shot-at", "1:a", "--depth", "", "--shot-at", "2:b"}, kDeclared);
  ASSERT_TRUE(line.Understood()) << line.problem;
  EXPECT_TRUE(line.Has("--depth"));
  EXPECT_EQ(line.Value("--depth"), "");
  EXPECT_FALSE(line.Has("--fast"));
  EXPECT_EQ(line.Value("--fast"), "");
  EXPECT_EQ(line.Value("--shot-at"), "2:b");
}

}  // namespace
