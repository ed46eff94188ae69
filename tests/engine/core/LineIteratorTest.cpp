/*
 * Checks how VStringLineIterator splits a VString into lines. Each line runs up to and including
 * its LF, and a CR alone does not end a line. First reads the first line, NextLine moves on, and
 * both return false once the text is used up. The tests also cover the running line count across
 * Rewind, a zero byte inside the text, a source cut short during a walk, and a line of 5000 bytes.
 * The Walk helper gathers the lines into std::string values so whole walks can be compared at
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/VLineIterator.h"
#include "support/VStringText.h"

namespace {

using testsupport::Text;

// Walks the whole source with First/NextLine, stopping after 100 lines so
// that a walk that never ends fails instead of hanging.
std::vector<std::string> Walk(VLineIterator& lines) {
  std::vector<std::string> result;
  VString line;
  // First both starts the walk and fills the first line; only NextLine is called after that, so a
  // source with no lines gives an empty result.
  for (bool more = lines.First(line); more && result.size() < 100; more = lines.NextLine(line)) {
    result.push_back(Text(line));
  }
  return result;
}

}  // namespace

TEST(LineIterator, SplitsAfterEachLineFeed) {
  struct Row {
    const char* text;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"a\nb", {"a\n", "b"}},
      {"", {}},
      {"a\nb\n", {"a\n", "b\n"}},  // no empty line after a final LF
      {"x\r\ny\r\n", {"x\r\n", "y\r\n"}},
      {"\n\n", {"\n", "\n"}},
      {"one line", {"one line"}},
      {"cr\ronly", {"cr\ronly"}},
  };
  for (const Row& row : rows) {
    const VString source(row.text);
    VStringLineIterator lines(source);
    EXPECT_EQ(Walk(lines), row.lines) << row.text;
    // The iterator reports its end even for the empty source, where no line was ever delivered.
    EXPECT_TRUE(lines.IsAtEnd());
  }
}

TEST(LineIterator, EndClearsTheLineAndStaysAtTheEnd) {
  const VString source("a\nb");
  VStringLineIterator lines(source);
  VString line;
  ASSERT_TRUE(lines.First(line));
  // The position is the byte offset where the current line starts: "a\n" takes two bytes, so "b"
  // starts at 2.
  EXPECT_EQ(lines.GetPosition(), 0);
  ASSERT_TRUE(lines.NextLine(line));
  EXPECT_EQ(Text(line), "b");
  EXPECT_EQ(lines.GetPosition(), 2);
  EXPECT_EQ(Text(lines.CurrentLine()), "b");
  // Stepping past the last line clears both the output line and CurrentLine, and later NextLine
  // and GetLine calls keep returning false.
  EXPECT_FALSE(lines.NextLine(line));
  EXPECT_EQ(Text(line), "");
  EXPECT_TRUE(lines.IsAtEnd());
  EXPECT_EQ(Text(lines.CurrentLine()), "");
  EXPECT_FALSE(lines.NextLine(line));
  EXPECT_FALSE(lines.GetLine(line));
}

TEST(LineIterator, CountsLinesAcrossRewinds) {
  const VString source("1\n2\n3");
  VStringLineIterator lines(source);
  EXPECT_EQ(lines.GetLineCount(), 0);
  EXPECT_EQ(Walk(lines).size(), 3u);
  EXPECT_EQ(lines.GetLineCount(), 3);
  EXPECT_TRUE(lines.Rewind());
  EXPECT_FALSE(lines.IsAtEnd());
  EXPECT_EQ(Text(lines.CurrentLine()), "1\n");
  // Rewind delivers the first line again and counts it, so the count grows to 4. It counts lines
  // handed out, not lines in the source.
  EXPECT_EQ(lines.GetLineCount(), 4);
}

TEST(LineIterator, ZeroByteEndsTheText) {
  // A zero byte inside the counted length (as raw file data can leave it)
  // ends the walk instead of yielding the same empty line forever.
  VString source("ab\ncXd\nef");
  // Byte 0 of the counted form holds the length, so text index 4 (the 'X') sits at 1 + 4.
  const_cast<uint8_t*>(source.GetCountedChars())[1 + 4] = 0;
  VStringLineIterator lines(source);
  EXPECT_EQ(Walk(lines), (std::vector<std::string>{"ab\n", "c"}));
  EXPECT_TRUE(lines.IsAtEnd());

  VString leading("Xabc");
  // Index 1 is the first text byte, so the text begins with a zero and holds no line at all.
  const_cast<uint8_t*>(leading.GetCountedChars())[1] = 0;
  VStringLineIterator none(leading);
  VString line;
  EXPECT_FALSE(none.First(line));
}

TEST(LineIterator, SourceShortenedDuringTheWalk) {
  VString source("first\nsecond\nthird\n");
  VStringLineIterator lines(source);
  VString line;
  ASSERT_TRUE(lines.First(line));
  // Cutting the source to "fir" leaves nothing at or after the next line's offset of 6, so the
  // walk ends.
  source.Truncate(3);
  EXPECT_FALSE(lines.NextLine(line));
  EXPECT_TRUE(lines.IsAtEnd());
}

TEST(LineIterator, LongLinesBeyondTheInitialCapacity) {
  const std::string longLine(5000, 'w');
  const VString source((longLine + "\nshort").c_str());
  VStringLineIterator lines(source);
  EXPECT_EQ(Walk(lines), (std::vector<std::string>{longLine + "\n", "short"}));
}
