/*
 * Tests VString, a byte string kept in a buffer with two forms: a counted form whose first byte
 * holds the length, capped at 255, and a zero-terminated C form. ExpectInvariants is run after
 * most operations to check that length, capacity and both forms still agree. The sections cover
 * capacity rounding and allocation failure, raw buffer locking, copy and move, and appending,
 * including sources that alias the string itself. They also cover editing with out-of-range
 * indices, comparison and case-insensitive search, number parsing and formatting checked against
 * printf, and whitespace and path clean-up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/VString.h"
#include "support/VStringText.h"

namespace {

// The buffer's two forms agree with the length after every operation.
void ExpectInvariants(const VString& s) {
  // Every check below needs a buffer; a VString with no buffer fails here at once.
  ASSERT_TRUE(s.HasBuffer());
  EXPECT_LE(s.GetLength(), s.GetCapacity());
  EXPECT_GE(s.GetCapacity(), VString::kMinCapacity);
  const uint8_t* counted = s.GetCountedChars();
  // The length byte saturates: a 300-byte text stores 255, so code needing the true length must
  // call GetLength.
  EXPECT_EQ(counted[0], std::min(s.GetLength(), 255));
  // The terminator sits at length + 1 because byte 0 is taken by the length.
  EXPECT_EQ(counted[s.GetLength() + 1], 0);
  EXPECT_EQ(static_cast<int32_t>(std::strlen(s.GetChars())), s.GetLength());
}

using testsupport::Text;

VString Make(const char* text) { return VString(text); }

}  // namespace

// --- Capacity and buffer ----------------------------------------------------

TEST(StringCapacity, ReserveFollowsTheRule) {
  struct Row {
    int32_t request;
    int32_t capacity;
  };
  // Capacity is the smallest power of two not below the request, never below 128. For example, 129
  // becomes 256, 1000 becomes 1024, 32769 becomes 65536 and 70000 becomes 131072; zero and
  // negative requests give 128.
  const Row rows[] = {{-5, 128},     {0, 128},      {1, 128},       {128, 128},     {129, 256},
                      {1000, 1024},  {1024, 1024},  {32768, 32768}, {32769, 65536}, {65534, 65536},
                      {70000, 131072}};
  for (const Row& row : rows) {
    VString s(0);
    EXPECT_TRUE(s.Reserve(row.request)) << row.request;
    EXPECT_EQ(s.GetCapacity(), row.capacity) << row.request;
    ExpectInvariants(s);
    // The constructor that takes a number rounds its argument in the same way as Reserve.
    EXPECT_EQ(VString(row.request).GetCapacity(), row.capacity) << row.request;
  }
  // CapacityFor takes a 64-bit request, so sizes such as 2^40 are refused with 0 instead of
  // wrapping into a small capacity.
  EXPECT_EQ(VString::CapacityFor(int64_t{VString::kMaxCapacity}), VString::kMaxCapacity);
  EXPECT_EQ(VString::CapacityFor(int64_t{VString::kMaxCapacity} + 1), 0);
  EXPECT_EQ(VString::CapacityFor(int64_t{1} << 40), 0);
}

TEST(StringCapacity, LengthByteCapsAt255) {
  VString s(std::string(300, 'x').c_str());
  EXPECT_EQ(s.GetLength(), 300);
  EXPECT_EQ(s.GetCountedChars()[0], 255);
  s.AppendChar('y');
  EXPECT_EQ(s.GetLength(), 301);
  EXPECT_EQ(s.GetCountedChars()[0], 255);
  ExpectInvariants(s);
  // Once the length is back under 255, the length byte is exact again.
  s.Truncate(200);
  EXPECT_EQ(s.GetCountedChars()[0], 200);
  ExpectInvariants(s);
}

TEST(StringCapacity, ClearAndShrinkingReserve) {
  VString s(1000);
  s.Assign(std::string(900, 'a').c_str());
  EXPECT_EQ(s.GetCapacity(), 1024);
  s.Reserve(10);  // shrinks to 128 and keeps what fits
  EXPECT_EQ(s.GetCapacity(), 128);
  // Shrinking keeps only the first 128 of the 900 bytes, so the length follows the new capacity.
  EXPECT_EQ(s.GetLength(), 128);
  ExpectInvariants(s);

  s.Reserve(5000);
  // The rounding is the same when growing: 5000 becomes 8192.
  EXPECT_EQ(s.GetCapacity(), 8192);
  EXPECT_EQ(s.GetLength(), 128);
  s.Clear();
  // Clear both empties the text and drops the capacity back to the 128 minimum.
  EXPECT_EQ(s.GetCapacity(), 128);
  EXPECT_EQ(s.GetLength(), 0);
  ExpectInvariants(s);
}

TEST(StringCapacity, GrowthThroughAppendKeepsContentAcrossAllocators) {
  // Crosses from the ordinary heap to the large-block allocator and back.
  VString s;
  std::string expected;
  for (int i = 0; i < 70000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    s.AppendChar(c);
    expected.push_back(c);
  }
  // Growing one byte at a time ends at the same capacity that Reserve(70000) gives.
  EXPECT_EQ(s.GetCapacity(), 131072);
  EXPECT_EQ(Text(s), expected);
  ExpectInvariants(s);
  s.Truncate(10);
  // Reserve(0) shrinks to 128 and keeps the 10 remaining bytes.
  s.Reserve(0);
  EXPECT_EQ(s.GetCapacity(), 128);
  EXPECT_EQ(Text(s), expected.substr(0, 10));
}

TEST(StringCapacity, FailedReserveLeavesNoBufferAndRecovers) {
  VString s("keep");
  // A failed Reserve does not keep the old text: the buffer, length and capacity are all gone.
  EXPECT_FALSE(s.Reserve(VString::kMaxCapacity + 1));
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_EQ(s.GetChars(), nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCapacity(), 0);
  // Every operation copes with the missing buffer.
  EXPECT_EQ(s.GetCharAt(0), 0);
  EXPECT_FALSE(s.Equals(""));
  EXPECT_FALSE(s.Equals(VString("")));
  EXPECT_FALSE(s.IsGreaterThan(VString("a")));
  EXPECT_TRUE(VString("a").IsGreaterThan(s));
  EXPECT_FALSE(s.Contains("a"));
  EXPECT_FALSE(s.StartsWith("a"));
  int32_t value = 5;
  EXPECT_FALSE(s.ToInteger(value));
  // ToInteger writes 0 to its output even when it fails.
  EXPECT_EQ(value, 0);
  s.Trim();
  s.CollapseSpaces();
  s.ToLower();
  s.RemoveExtension();
  s.Truncate(0);
  // With no buffer the length is 0, so deleting from index 0 is in range and reports success.
  EXPECT_TRUE(s.Delete(0, 3));
  VString out("x");
  EXPECT_TRUE(s.Mid(out, 0, 3));
  EXPECT_EQ(Text(out), "");
  s.GetFileName(out);
  EXPECT_EQ(Text(out), "");
  // Copying a string without a buffer yields a string that has one.
  VString copy(s);
  ExpectInvariants(copy);
  // The next writing operation reserves again.
  s.Append("back");
  EXPECT_EQ(Text(s), "back");
  ExpectInvariants(s);
}

TEST(StringBuffer, ConstructFromTextWithMaximum) {
  struct Row {
    const char* text;
    int32_t maximum;
    const char* expected;
  };
  // A negative maximum or a null text both give an empty string with a full buffer.
  const Row rows[] = {{"hello", 3, "hel"}, {"hello", 10, "hello"}, {"hello", 0, ""},
                      {"hello", -4, ""},   {nullptr, 5, ""},       {"", 5, ""}};
  for (const Row& row : rows) {
    VString s(row.text, row.maximum);
    EXPECT_EQ(Text(s), row.expected);
    ExpectInvariants(s);
  }
  // The maximum bounds the read: a text without a terminator is safe.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Text(VString(unterminated, 3)), "abc");
}

TEST(StringBuffer, LockAndUnlock) {
  VString s;
  // LockBuffer(300) rounds up like Reserve and returns the raw chars for direct writing.
  char* chars = s.LockBuffer(300);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(s.GetCapacity(), 512);
  std::strcpy(chars, "written");
  // UnlockBuffer takes the length from the first zero in what was written.
  s.UnlockBuffer();
  EXPECT_EQ(Text(s), "written");
  ExpectInvariants(s);

  // Filling the whole capacity without a terminator stops at the capacity.
  VString full;
  chars = full.LockBuffer(1);
  std::memset(chars, 'z', static_cast<size_t>(full.GetCapacity()));
  full.UnlockBuffer();
  // With no zero inside the capacity, the length is clamped to the capacity of 128.
  EXPECT_EQ(full.GetLength(), 128);
  ExpectInvariants(full);

  // Not locked: the length comes from the length byte, up to the first zero.
  VString counted("abcdef");
  // Byte 0 is the length byte: setting it to 3 makes UnlockBuffer keep "abc".
  const_cast<uint8_t*>(counted.GetCountedChars())[0] = 3;
  counted.UnlockBuffer();
  EXPECT_EQ(Text(counted), "abc");
  VString zero("abcdef");
  // Counted index 3 is text index 2, so the first zero cuts the text to "ab" even though the
  // length byte still says 6.
  const_cast<uint8_t*>(zero.GetCountedChars())[3] = 0;
  zero.UnlockBuffer();
  EXPECT_EQ(Text(zero), "ab");
}

TEST(StringBuffer, CopyAndMove) {
  VString a(std::string(2000, 'q').c_str());
  VString b(a);
  EXPECT_TRUE(b.Equals(a));
  // A copy gets the source's capacity: 2000 was rounded to 2048 in both.
  EXPECT_EQ(b.GetCapacity(), a.GetCapacity());
  b = b;  // self-assignment keeps the text
  EXPECT_TRUE(b.Equals(a));
  VString c(std::move(b));
  EXPECT_TRUE(c.Equals(a));
  // A moved-from string has no buffer, and the Assign that follows gives it a new one.
  EXPECT_FALSE(b.HasBuffer());  // NOLINT(bugprone-use-after-move)
  b.Assign("again");
  EXPECT_EQ(Text(b), "again");
  c = std::move(b);
  EXPECT_EQ(Text(c), "again");
}

TEST(StringBuffer, GetCharAt) {
  // GetCharAt returns the byte unsigned, so 0xE4 does not come back negative.
  const VString s("ab\xE4");
  EXPECT_EQ(s.GetCharAt(0), 'a');
  EXPECT_EQ(s.GetCharAt(2), 0xE4);
  // Any index at or beyond the length, or below 0, yields 0 instead of reading outside the text.
  EXPECT_EQ(s.GetCharAt(3), 0);
  EXPECT_EQ(s.GetCharAt(1000), 0);
  EXPECT_EQ(s.GetCharAt(-1), 0);
}

// --- Assigning and appending ----------------------------------------------

TEST(StringAppend, AssignAppendAndConcat) {
  VString s;
  s.Assign("abc");
  s.Append(VString("def"));
  // A null source appends nothing, and appending a zero byte also leaves the text unchanged.
  s.Append(static_cast<const char*>(nullptr));
  s.AppendChar('g');
  s.AppendChar(0);
  EXPECT_EQ(Text(s), "abcdefg");
  ExpectInvariants(s);
  s.Assign(static_cast<const char*>(nullptr));
  EXPECT_EQ(Text(s), "");
  // Assigning null keeps a buffer of the minimum capacity.
  EXPECT_EQ(s.GetCapacity(), 128);

  VString out("old");
  // Concat writes this string followed by the suffix into the output, replacing whatever the
  // output held.
  VString("stem").Concat(out, ".ext");
  EXPECT_EQ(Text(out), "stem.ext");
  // The output may be the source itself.
  out.Concat(out, "!");
  EXPECT_EQ(Text(out), "stem.ext!");
}

TEST(StringAppend, AliasedSourcesAreSafe) {
  VString s(std::string(100, 'a').c_str());
  s.Append(s);  // grows past the capacity while reading itself
  EXPECT_EQ(Text(s), std::string(200, 'a'));
  s.Assign("xy");
  // The pointer aims into the string's own buffer, which must still be read correctly while the
  // string is being written.
  s.Append(s.GetChars());
  EXPECT_EQ(Text(s), "xyxy");
  // Offset 2 of "xyxy" is "xy"; the source overlaps the destination.
  s.Assign(s.GetChars() + 2);
  EXPECT_EQ(Text(s), "xy");
  // Inserting "xy" into itself at index 1 gives "x" + "xy" + "y".
  s.Insert(s, 1);
  EXPECT_EQ(Text(s), "xxyy");
  ExpectInvariants(s);
}

TEST(StringAppend, AppendIntegerAgreesWithPrintf) {
  const int32_t values[] = {0,          1,          -1,      9,       10,       -10,     99,      100,
                            123456789,  -123456789, 1000000000, 999999999, -999999999, INT32_MAX,
                            INT32_MIN,  INT32_MIN + 1};
  for (int32_t value : values) {
    char expected[32];
    // printf's "%d" is the reference format for both appending and assigning.
    std::snprintf(expected, sizeof expected, "%d", value);
    VString s("n=");
    s.AppendInteger(value);
    EXPECT_EQ(Text(s), std::string("n=") + expected);
    ExpectInvariants(s);
    s.AssignInteger(value);
    EXPECT_EQ(Text(s), expected);
  }
  VString minimum;
  // INT32_MIN has no positive counterpart in 32 bits, so it gets a direct check.
  minimum.AppendInteger(INT32_MIN);
  EXPECT_EQ(Text(minimum), "-2147483648");
}

TEST(StringAppend, AppendDoubleUsesExponentForm) {
  const double values[] = {0.0,     -0.0,   1.0,    -1.5,    123456.789, 1e-7, 6.02214076e23, 1e308,
                           -1e-308, 4.9e-324, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double value : values) {
    char expected[64];
    // The reference is printf's "%.6E": six fraction digits, an upper-case E and a signed exponent
    // of at least two digits, so 1.0 gives "1.000000E+00".
    std::snprintf(expected, sizeof expected, "%.6E", value);
    VString s;
    s.AppendDouble(value);
    EXPECT_EQ(Text(s), expected);
    ExpectInvariants(s);
  }
  VString s;
  s.AppendDouble(1.0);
  EXPECT_EQ(Text(s), "1.000000E+00");
}

TEST(StringEdit, Insert) {
  struct Row {
    const char* insert;
    int32_t index;
    const char* expected;
  };
  // The index is clamped: a negative index inserts at the front and one beyond the length appends.
  const Row rows[] = {{"XY", -3, "XYabcdef"}, {"XY", 0, "XYabcdef"},   {"XY", 3, "abcXYdef"},
                      {"XY", 6, "abcdefXY"},  {"XY", 100, "abcdefXY"}, {"", 2, "abcdef"}};
  for (const Row& row : rows) {
    VString s("abcdef");
    s.Insert(VString(row.insert), row.index);
    EXPECT_EQ(Text(s), row.expected) << row.index;
    ExpectInvariants(s);
  }
  // A length of 127 + 2 = 129 passes the 128 minimum, so the capacity grows to 256.
  VString big(std::string(127, 'b').c_str());
  big.Insert(VString("12"), 5);
  EXPECT_EQ(big.GetCapacity(), 256);
  EXPECT_EQ(Text(big), std::string(5, 'b') + "12" + std::string(122, 'b'));
}

TEST(StringEdit, Delete) {
  struct Row {
    int32_t index;
    int32_t count;
    bool result;
    const char* expected;
  };
  // The index must lie in 0 to length and the count must not be negative, or Delete fails without
  // changing anything. The count is clipped to what follows the index, so INT32_MAX from 0 empties
  // the string without overflow.
  const Row rows[] = {{-1, 1, false, "abcdef"}, {7, 0, false, "abcdef"}, {0, -1, false, "abcdef"},
                      {6, 0, true, "abcdef"},   {6, 5, true, "abcdef"},  {2, 0, true, "abcdef"},
                      {2, 2, true, "abef"},     {2, 100, true, "ab"},    {0, INT32_MAX, true, ""}};
  for (const Row& row : rows) {
    VString s("abcdef");
    EXPECT_EQ(s.Delete(row.index, row.count), row.result) << row.index << "," << row.count;
    EXPECT_EQ(Text(s), row.expected) << row.index << "," << row.count;
    ExpectInvariants(s);
  }
}

TEST(StringEdit, Mid) {
  struct Row {
    int32_t index;
    int32_t count;
    bool result;
    const char* expected;
  };
  // A negative index is clamped to 0 and the count is clipped to the end. An index beyond the
  // length, or a negative count, returns false and leaves the output as it was.
  const Row rows[] = {{-2, 3, true, "abc"},  {2, 2, true, "cd"},          {4, 100, true, "ef"},
                      {6, 3, true, ""},      {7, 1, false, "unchanged"},  {1, -1, false, "unchanged"},
                      {0, 0, true, ""},      {1, INT32_MAX, true, "bcdef"}};
  for (const Row& row : rows) {
    const VString s("abcdef");
    VString out("unchanged");
    EXPECT_EQ(s.Mid(out, row.index, row.count), row.result) << row.index << "," << row.count;
    EXPECT_EQ(Text(out), row.expected) << row.index << "," << row.count;
    ExpectInvariants(out);
  }
  VString self("abcdef");
  // The output may be the source string itself.
  EXPECT_TRUE(self.Mid(self, 2, 3));
  EXPECT_EQ(Text(self), "cde");
  ExpectInvariants(self);

  // The output grows when the piece does not fit.
  const VString long_(std::string(1000, 'm').c_str());
  VString small;
  // The 600-byte piece does not fit in the default 128, so the output is grown first.
  EXPECT_TRUE(long_.Mid(small, 100, 600));
  EXPECT_EQ(small.GetLength(), 600);
  EXPECT_GE(small.GetCapacity(), 600);
  ExpectInvariants(small);
}

TEST(StringEdit, TruncateIgnoresBadLengths) {
  // Only lengths from 0 to length - 1 shorten the text; anything else is ignored.
  const int32_t bad[] = {-1, 6, 7, INT32_MAX};
  for (int32_t n : bad) {
    VString s("abcdef");
    s.Truncate(n);
    EXPECT_EQ(Text(s), "abcdef") << n;
  }
  VString s("abcdef");
  s.Truncate(0);
  EXPECT_EQ(Text(s), "");
}

// --- Comparison and search --------------------------------------------------

TEST(StringCompare, Equals) {
  // Equals compares bytes exactly, so case matters, and a null text never matches.
  EXPECT_TRUE(Make("abc").Equals("abc"));
  EXPECT_FALSE(Make("abc").Equals("ABC"));
  EXPECT_FALSE(Make("abc").Equals("ab"));
  EXPECT_FALSE(Make("abc").Equals("abcd"));
  EXPECT_FALSE(Make("abc").Equals(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(Make("").Equals(""));
  EXPECT_TRUE(Make("").Equals(VString()));
  EXPECT_TRUE(Make("abc").Equals(VString("abc")));
  EXPECT_FALSE(Make("abc").Equals(VString("abd")));
}

TEST(StringCompare, IsGreaterThan) {
  struct Row {
    const char* a;
    const char* b;
    bool greater;
  };
  // Bytes compare as unsigned values, so 0xE4 sorts after 'z'. Case is not folded, so 'Z' (0x5A)
  // is below 'a'. When one text is a prefix of the other, the longer one is greater.
  const Row rows[] = {{"b", "a", true},   {"a", "b", false},     {"abc", "ab", true}, {"ab", "abc", false},
                      {"abc", "abc", false}, {"", "a", false},   {"a", "", true},     {"", "", false},
                      {"\xE4", "z", true},   {"Z", "a", false}};
  for (const Row& row : rows) {
    EXPECT_EQ(Make(row.a).IsGreaterThan(Make(row.b)), row.greater) << row.a << " > " << row.b;
  }
}

TEST(StringSearch, FindFromAndContains) {
  struct Row {
    const char* text;
    const char* find;
    int32_t start;
    bool found;
    int32_t position;
  };
  // FindFrom ignores case for ASCII letters only and clamps a negative start to 0. A match stores
  // its index in position. A miss leaves position at length - find length + 1: for "xyz" in the 11
  // bytes of "Hello World" that is 9. An empty search text fails at the start.
  const Row rows[] = {
      {"Hello World", "world", 0, true, 6},  {"Hello World", "WORLD", -5, true, 6},
      {"Hello World", "o", 5, true, 7},      {"Hello World", "o", 4, true, 4},
      {"Hello World", "xyz", 0, false, 9},   {"Hello World", "", 0, false, 0},
      {"", "a", 0, false, 0},                {"abc", "c", 3, false, 3},
      {"abc", "abcd", 0, false, 0},          {"a@b", "`", 0, false, 3},  // '@'/'`' are not letters
      {"a[b", "{", 0, false, 3},             {"\xC4rger", "\xE4rger", 0, false, 1},  // no case above 127
      {"\xE4rger", "\xE4RGER", 0, true, 0},
  };
  for (const Row& row : rows) {
    int32_t position = row.start;
    EXPECT_EQ(Make(row.text).FindFrom(Make(row.find), position), row.found) << row.text << " / " << row.find;
    EXPECT_EQ(position, row.position) << row.text << " / " << row.find;
    // Contains takes no start, so it is compared only on rows that begin at 0.
    if (row.start == 0) {
      EXPECT_EQ(Make(row.text).Contains(row.find), row.found) << row.text;
    }
  }
}

TEST(StringSearch, StartsWith) {
  struct Row {
    const char* text;
    const char* prefix;
    bool result;
  };
  // The comparison ignores ASCII case. An empty text never matches, while an empty or null prefix
  // matches any non-empty text.
  const Row rows[] = {{"abcdef", "ABC", true}, {"abc", "abcdef", true}, {"abc", "", true}, {"", "", false},
                      {"", "a", false},        {"abc", "abd", false},   {"abc", nullptr, true}};
  for (const Row& row : rows) {
    EXPECT_EQ(Make(row.text).StartsWith(row.prefix), row.result) << row.text;
  }
}

TEST(StringSearch, ReplaceAll) {
  struct Row {
    const char* text;
    const char* find;
    const char* replacement;
    bool result;
    const char* expected;
  };
  // Matching ignores ASCII case, and the scan resumes after each replacement, so matches never
  // overlap and inserted text is never rescanned. An empty search text or no match at all returns
  // false.
  const Row rows[] = {
      {"a.b.c", ".", "::", true, "a::b::c"},
      {"Cat cat CAT", "cat", "dog", true, "dog dog dog"},
      {"aaa", "a", "aa", true, "aaaaaa"},  // the replacement is not searched again
      {"aaaa", "aa", "b", true, "bb"},
      {"abc", "x", "y", false, "abc"},
      {"abc", "", "y", false, "abc"},
      {"", "a", "y", false, ""},
      {"abcabc", "abc", "", true, ""},
      {"xabcx", "ABC", "", true, "xx"},
  };
  for (const Row& row : rows) {
    VString s(row.text);
    EXPECT_EQ(s.ReplaceAll(row.find, row.replacement), row.result) << row.text;
    EXPECT_EQ(Text(s), row.expected) << row.text;
    ExpectInvariants(s);
  }
  // Growth beyond the capacity and replacing with the string itself.
  VString s(std::string(100, 'x').c_str());
  // 100 x's become 300 y's, which needs a capacity of 512.
  EXPECT_TRUE(s.ReplaceAll("x", "yyy"));
  EXPECT_EQ(Text(s), std::string(300, 'y'));
  EXPECT_EQ(s.GetCapacity(), 512);
  ExpectInvariants(s);
  VString self("ab");
  // The search text is the string itself, so the whole text is one match.
  EXPECT_TRUE(self.ReplaceAll(self, VString("<ab>")));
  EXPECT_EQ(Text(self), "<ab>");
}

// --- Conversions ------------------------------------------------------------

TEST(StringNumbers, ToInteger) {
  struct Row {
    const char* text;
    bool result;
    int32_t value;
  };
  // Parsing skips ahead to the first digit or sign, then reads an optional sign and the digits
  // that follow, stopping at the first other byte. A sign with no digit after it still succeeds
  // with 0. Text with no digit or sign fails and yields 0.
  const Row rows[] = {
      {"abc-12x", true, -12},
      {"abc", false, 0},
      {"", false, 0},
      {"-", true, 0},
      {"+7", true, 7},
      {"x 42 43", true, 42},
      {"+-5", true, 0},
      {"--5", true, 0},
      {"007", true, 7},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      // Beyond 32 bits the value wraps modulo 2^32 instead of overflowing.
      {"2147483648", true, INT32_MIN},
      {"4294967296", true, 0},
      {"99999999999", true, static_cast<int32_t>(static_cast<uint32_t>(99999999999ull))},
      {"-99999999999", true, static_cast<int32_t>(0u - static_cast<uint32_t>(99999999999ull))},
      {"12345678901234567890", true, static_cast<int32_t>(static_cast<uint32_t>(12345678901234567890ull))},
  };
  for (const Row& row : rows) {
    int32_t value = 99;
    EXPECT_EQ(Make(row.text).ToInteger(value), row.result) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
    // GetInteger yields the same value as ToInteger, including 0 where parsing fails.
    EXPECT_EQ(Make(row.text).GetInteger(), row.value) << row.text;
  }
  // A thousand digits: no overflow, no read past the end.
  int32_t value = 0;
  EXPECT_TRUE(Make(std::string(1000, '9').c_str()).ToInteger(value));
}

TEST(StringNumbers, ToBinary) {
  struct Row {
    const char* text;
    bool result;
    int32_t value;
  };
  // Parsing reads 0 and 1 digits from the first byte and stops at any other byte. It fails only
  // when the first byte is not a binary digit. Thirty-two ones set every bit (-1), and a 1 shifted
  // past bit 31 is lost.
  const Row rows[] = {{"101", true, 5},   {"10x", true, 2},  {"x1", false, 0}, {"", false, 0},
                      {"0", true, 0},     {"11111111111111111111111111111111", true, -1},
                      {"100000000000000000000000000000000", true, 0}};  // 2^32 wraps
  for (const Row& row : rows) {
    int32_t value = 99;
    EXPECT_EQ(Make(row.text).ToBinary(value), row.result) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
  }
}

// --- Clean-up and paths -------------------------------------------------------

TEST(StringCleanUp, CaseTrimAndCollapse) {
  VString lower("MiXeD 123 \xC4\xD6");
  lower.ToLower();
  EXPECT_EQ(Text(lower), "mixed 123 \xC4\xD6");  // bytes above 127 are left alone

  struct Row {
    const char* text;
    const char* trimmed;
    const char* collapsed;
  };
  // Trim strips whitespace and control bytes at both ends but keeps them inside. CollapseSpaces
  // also turns every inner run of spaces, tabs and line breaks into one space. It drops control
  // bytes such as 0x01 entirely, and it joins a line break after '-' with no space, so "c-\r\nd"
  // becomes "c-d".
  const Row rows[] = {
      {"  a \t b\r\n\r\nc-\r\nd  ", "a \t b\r\n\r\nc-\r\nd", "a b c-d"},
      {"\t\x01x\x02y \r\n", "x\x02y", "xy"},
      {"line\r\n", "line", "line"},
      {"a \r\nb", "a \r\nb", "a b"},
      {"a\tb", "a\tb", "a b"},
      {"\xE4  \xF6", "\xE4  \xF6", "\xE4 \xF6"},
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    VString trimmed(row.text);
    trimmed.Trim();
    EXPECT_EQ(Text(trimmed), row.trimmed);
    ExpectInvariants(trimmed);
    VString collapsed(row.text);
    collapsed.CollapseSpaces();
    EXPECT_EQ(Text(collapsed), row.collapsed);
    ExpectInvariants(collapsed);
  }
}

TEST(StringPaths, RemoveExtensionAndGetFileName) {
  struct Row {
    const char* path;
    const char* withoutExtension;
    const char* fileName;
  };
  // Both the '.' search and the separator search look back to the last '/', '\\' or ':' but never
  // at index 0. That keeps ".hidden" whole and leaves "/root" as its own file name. A separator
  // with nothing after it returns the whole path.
  const Row rows[] = {
      {"file.tar.gz", "file.tar", "file.tar.gz"},
      {"dir.x/file", "dir.x/file", "file"},
      {"dir.x\\file", "dir.x\\file", "file"},
      {"C:name.txt", "C:name", "name.txt"},
      {"Media\\QV_GUI.msf", "Media\\QV_GUI", "QV_GUI.msf"},
      {".hidden", ".hidden", ".hidden"},
      {"/root", "/root", "/root"},  // the first character is not looked at
      {"dir/", "dir/", "dir/"},     // nothing follows the separator
      {"a/b/c.d", "a/b/c", "c.d"},
      {"noext", "noext", "noext"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    VString s(row.path);
    s.RemoveExtension();
    EXPECT_EQ(Text(s), row.withoutExtension) << row.path;
    ExpectInvariants(s);
    VString name("previous");
    VString(row.path).GetFileName(name);
    EXPECT_EQ(Text(name), row.fileName) << row.path;
    ExpectInvariants(name);
    VString self(row.path);
    // The output may be the string being read.
    self.GetFileName(self);
    EXPECT_EQ(Text(self), row.fileName) << row.path;
  }
}
