// The archive builder: exact log lines, options and variants, numbered
// sequences, literal strings, texts, number lists, copies and extracted media,
// and every abort. Archives are read back by the independent Python dump.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/BuilderConversions.h"
#include "engine/archive/BuilderTestSupport.h"
#include "engine/archive/MediaArchive.h"
#include "support/WrittenVFile.h"

namespace fs = std::filesystem;

namespace {

// Helpers that read the builder's output: the log's last line, the header's count and an
// independent Python check.
class MediaArchiveBuilderTest : public BuilderFixture {
 protected:
  // The last line of the log, without its line end.
  static std::string LastLine(const std::string& log) {
    // Trailing line ends are dropped first, then the text after the last CRLF is taken:
    // "a\r\nb\r\n" becomes "a\r\nb" and gives "b"; a log of one line gives that line.
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t end = text.rfind("\r\n");
    return end == std::string::npos ? text : text.substr(end + 2);
  }
  // The archive header's entry count.
  int16_t HeaderCount() {
    // -1 when the file is too short for the 8-byte header; otherwise bytes 2 and 3 read as a
    // little-endian signed 16-bit count.
    std::string bytes = ReadBytes(Path("out.msf"));
    if (bytes.size() < 8) return -1;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[2]) | (static_cast<uint8_t>(bytes[3]) << 8));
  }
  // Writes the program to oracle.py in the temporary folder and returns what it prints.
  std::string RunPython(const std::string& program) {
    WriteFile("oracle.py", program);
    return Capture("python3 '" + Path("oracle.py") + "'");
  }
};

TEST_F(MediaArchiveBuilderTest, LogsEveryStepAsWritten) {
  WriteFile("hello.txt", "Hello");
  WriteFile("NL/hello.txt", "Hallo");
  WriteFile("pic001.dat", "A");
  WriteFile("pic002.dat", "BB");
  // The script mixes an option, line, block and hash comments, a blank line, a text, a literal and
  // a numbered sequence; the entry after the block comment's end is ignored, so the counted media
  // are 10, 3, 20 and 21.
  Built b = RunBuild(
      "#option \"NL\" 3\r\n"
      "// a comment\r\n"
      "\r\n"
      "/* a block\r\n"
      "that ends here */ 99 0 \"ignored.txt\"\r\n"
      "# plain comment\r\n"
      "10 40 \"hello.txt\" 0\r\n"
      "3 -20 \"Hi\\n\"\r\n"
      "-20 0 \"pic001.dat\"\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  // The 96-byte header is 8 bytes plus 4 entries of 22; each text is stored with a terminating
  // zero, so "Hello" is 6 bytes and "Hi\n" is 4.
  std::string expected = "Start building Devid Uvedud file \"" + Path("out.msf") +
                         "\"\r\n"
                         "Number of media counted: 4\r\n"
                         "Empty header written of size 96\r\n\r\n"
                         " 10\t'TEXT'\t" + Path("hello.txt") + "\t 6 (stored as text, 6 bytes)\r\n"
                         " 10\t'TEXT'\t" + Path("NL/hello.txt") + "\t 6 (stored as text, 6 bytes)\r\n"
                         " 2 submedia written\r\n"
                         " 3\t'TEXT'\t\"Hi\n\"\t 4 (stored medianame as string) \r\n"
                         " 20\t'\?\?\?\?'\t" + Path("pic001.dat") + "\t 1\r\n"
                         " 21\t'\?\?\?\?'\t" + Path("pic002.dat") + "\t 2\r\n"
                         "\r\n"
                         "Full header written.\r\n"
                         "Total file size: 1 K\r\n"
                         "Finished successfully.\r\n";
  EXPECT_EQ(b.log, expected);
  std::string dump = Dump();
  // Sorted by id; the variant table holds the base file (key 0) and NL (key 3).
  EXPECT_EQ(dump.substr(0, dump.find("10\tMSF")), "3\tTEXT\t\t4\t48690a00\n");
  // Id 10 became a 48-byte variant table, 4 bytes of count (2) and two 22-byte entries.
  EXPECT_NE(dump.find("\n10\tMSF \t\t48\t02000000"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\tvariant\t0\tTEXT\thello\t6\t48656c6c6f00\n\tvariant\t3\tTEXT\thello\t6\t48616c6c6f00\n"
                      "20\t????\tpic001\t1\t41\n21\t????\tpic002\t2\t4242\n"),
            std::string::npos)
      << dump;
  // 163 = 96 header + 48 variant table + 6 + 6 + 4 + 1 + 2 bytes of media; the log rounds it up to
  // 1 K.
  EXPECT_EQ(fs::file_size(Path("out.msf")), 163u);
}

// Each row must fail with its own last log line. The offending line is echoed in quotes with its
// inner quotes doubled.
TEST_F(MediaArchiveBuilderTest, AbortsWithItsMessage) {
  WriteFile("a.txt", "text");
  WriteFile("NL/readme.txt", "x");
  WriteFile("short.mf", "0123456789");
  WriteFile("s1.txt", "1");
  WriteFile("s2.txt", "2");
  // A header that promises 100 bytes in front of only 3.
  WriteFile("big.mf", std::string("\x05\x00TEXTbignameX\x16\x00\x00\x00\x64\x00\x00\x00", 22) + "abc");
  std::string options;
  // Thirty-two options: the 32nd is refused, so 31 are accepted.
  for (int i = 1; i <= 32; ++i) options += "#option \"o" + std::to_string(i) + "\" " + std::to_string(i) + "\r\n";
  struct Row {
    const char* what;
    std::string script;
    std::string lastLine;
  } rows[] = {
      {"32 options", options, "Error: invalid #option command (\"#option \"\"o32\"\" 32\")"},
      {"option without value", "#option \"NL\"\r\n", "Error: invalid #option command (\"#option \"\"NL\"\"\")"},
      {"option without name", "#option 4\r\n", "Error: invalid #option command (\"#option 4\")"},
      {"no source", "5 0\r\n", "Error: unparseable line (\"5 0\")"},
      {"no code", "5 \"a.txt\"\r\n", "Error: unparseable line (\"5 \"\"a.txt\"\"\")"},
      {"unterminated quote", "5 40 \"a.txt\r\n6 40 \"a.txt\"\r\n", "Error: unparseable line (\"5 40 \"\"a.txt\")"},
      {"blank line of spaces", "  \r\n", "Error: unparseable line (\"  \")"},
      {"missing source", "5 0 \"nope.txt\"\r\n", "Build aborted: File not found: \"nope.txt\""},
      {"folder as source", "5 0 \"NL\"\r\n", "Build aborted: File not found: \"NL\""},
      {"unknown negative code", "5 -5 \"x\"\r\n", "Build aborted: unknown media type  -5"},
      {"unknown code", "5 7 \"a.txt\"\r\n", "Build aborted: unknown media type  7"},
      {"picture font", "5 -10 \"Arial\" 12\r\n",
       "Build aborted: conversion code -10 (picture fonts) is not available in this build of the tool"},
      {"picture font alpha", "5 -11 \"Arial\" 12\r\n",
       "Build aborted: conversion code -11 (picture fonts) is not available in this build of the tool"},
      {"sound", "5 60 \"a.txt\"\r\n",
       "Build aborted: conversion code 60 (sound conversion) is not available in this build of the tool"},
      {"short .mf", "5 0 \"short.mf\"\r\n", "Build aborted: Couldn't read file \"" + Path("short.mf") + "\""},
      {".mf promising more", "5 0 \"big.mf\"\r\n", "Build aborted: Couldn't read file \"" + Path("big.mf") + "\""},
      // An id is 16 bits: a larger one (once stored as its low 16 bits) is
      // refused with its line.
      {"id past 16 bits", "70000 40 \"a.txt\"\r\n",
       "Build aborted: line 1: id 70000 is outside the ids an archive can hold (0 to 65535) "
       "(\"70000 40 \"\"a.txt\"\"\")"},
      {"id past 16 bits, behind comments", "// ids\r\n\r\n/* a\r\nb */\r\n5 40 \"a.txt\"\r\n65536 -20 \"x\"\r\n",
       "Build aborted: line 6: id 65536 is outside the ids an archive can hold (0 to 65535) "
       "(\"65536 -20 \"\"x\"\"\")"},
      {"id that wraps to 0 in 32 bits", "4294967296 40 \"a.txt\"\r\n",
       "Build aborted: line 1: id 4294967296 is outside the ids an archive can hold (0 to 65535) "
       "(\"4294967296 40 \"\"a.txt\"\"\")"},
      {"negative id past 16 bits", "-70000 40 \"a.txt\"\r\n",
       "Build aborted: line 1: id 70000 is outside the ids an archive can hold (0 to 65535) "
       "(\"-70000 40 \"\"a.txt\"\"\")"},
      {"numbered sequence running past 16 bits", "-65535 40 \"s1.txt\"\r\n",
       "Build aborted: line 1: id 65536 is outside the ids an archive can hold (0 to 65535) "
       "(\"-65535 40 \"\"s1.txt\"\"\")"},
      // An option's value is a 16-bit variant: 70000 was stored as 4464 and
      // 65536 as 0, the base variant's key.
      {"option value past 16 bits", "5 40 \"a.txt\"\r\n#option \"NL\" 70000\r\n",
       "Build aborted: line 2: option value 70000 is outside the values an option can take (0 to 65535) "
       "(\"#option \"\"NL\"\" 70000\")"},
      {"option value 65536", "#option \"NL\" 65536\r\n",
       "Build aborted: line 1: option value 65536 is outside the values an option can take (0 to 65535) "
       "(\"#option \"\"NL\"\" 65536\")"},
      {"option value that wraps to 0 in 32 bits", "#option \"NL\" 4294967296\r\n",
       "Build aborted: line 1: option value 4294967296 is outside the values an option can take (0 to 65535) "
       "(\"#option \"\"NL\"\" 4294967296\")"},
      {"negative option value", "#option \"NL\" -1\r\n",
       "Build aborted: line 1: option value -1 is outside the values an option can take (0 to 65535) "
       "(\"#option \"\"NL\"\" -1\")"},
  };
  // The header count is -1 when no header was written and 0 when the empty header was, so both
  // pass the check.
  for (const Row& row : rows) {
    Built b = RunBuild(row.script);
    EXPECT_FALSE(b.ok) << row.what;
    EXPECT_EQ(LastLine(b.log), row.lastLine) << row.what << "\n" << b.log;
    // Nothing was counted into the archive: its header (when written) says 0.
    EXPECT_LE(HeaderCount(), 0) << row.what;
  }
  // The largest ids still build.
  for (const char* script : {"65535 40 \"a.txt\"\r\n", "0000065535 40 \"a.txt\"\r\n", "-65534 40 \"s1.txt\"\r\n",
                             "#option \"NL\" 65535\r\n5 40 \"a.txt\"\r\n", "#option \"NL\" 0000065535\r\n5 40 \"a.txt\"\r\n"}) {
    // Leading zeros are accepted. -65534 gives s1.txt 65534 and s2.txt 65535, while -65535 fails
    // above because s2.txt would get 65536.
    Built b = RunBuild(script);
    EXPECT_TRUE(b.ok) << script << "\n" << b.log;
  }
}

// Calls BuildMediaArchive directly, because RunBuild always writes script.txt and so cannot build
// from a missing script.
TEST_F(MediaArchiveBuilderTest, MissingScriptAndNoLog) {
  std::filesystem::remove(Path("out.log"));
  {
    VTextFile script(VFileSpec(Path("none.txt").c_str()), MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
    VFile archive;
    ASSERT_TRUE(testsupport::WriteThrough(archive, Path("out.msf")));
    VTextFile log(nullptr);
    ASSERT_TRUE(testsupport::WriteThrough(log, Path("out.log")));
    EXPECT_FALSE(BuildMediaArchive(script, archive, &log));
    log.Close();
  }
  EXPECT_EQ(ReadBytes(Path("out.log")), "Build aborted: Couldn't open Script file.\r\n");

  // Without a log the build is the same, silently.
  WriteFile("a.txt", "abc");
  // The same script is built with a log and without one; the two archives must dump the same.
  Built withLog = RunBuild("1 40 \"a.txt\"\r\n2 -20 \"x\"\r\n");
  std::string dump = Dump();
  Built silent = RunBuild("1 40 \"a.txt\"\r\n2 -20 \"x\"\r\n", false);
  EXPECT_TRUE(withLog.ok && silent.ok);
  EXPECT_EQ(Dump(), dump);
  EXPECT_EQ(silent.log, "");
}

// The same lines are joined with CRLF, CR and LF in turn, and each build must dump like the first;
// the blank line and the trailing space after 3 must not change the result.
TEST_F(MediaArchiveBuilderTest, LineEndsCrLfCrAndLfBuildTheSame) {
  WriteFile("a.txt", "abc");
  WriteFile("n.txt", "1 2 3");
  std::string lines[] = {"#option \"NL\" 3", "/* one", "two */", "// c", "", "7 40 \"a.txt\" 0", "8 50 \"n.txt\" 3 ",
                         "9 -20 \"lit\""};
  std::string reference;
  for (const char* end : {"\r\n", "\r", "\n"}) {
    std::string script;
    for (const std::string& line : lines) script += line + end;
    Built b = RunBuild(script);
    EXPECT_TRUE(b.ok) << b.log;
    EXPECT_NE(b.log.find("Number of media counted: 3\r\n"), std::string::npos) << b.log;
    std::string dump = Dump();
    // The dump is never empty, so only the first line-end style sets the reference.
    if (reference.empty()) reference = dump;
    EXPECT_EQ(dump, reference);
  }
  // "1 2 3" with code 50 and value 3 is three 32-bit numbers, 12 bytes; texts and literals carry
  // their terminating zero.
  EXPECT_EQ(reference,
            "7\tTEXT\ta\t4\t61626300\n8\tRDX \tn\t12\t010000000200000003000000\n9\tTEXT\t\t4\t6c697400\n");
}

TEST_F(MediaArchiveBuilderTest, NumberedSequencesAndVariants) {
  for (const char* name : {"f001.dat", "f002.dat", "f003.dat", "f005.dat", "NL/f002.dat"}) WriteFile(name, name);
  WriteFile("t.txt", "t");
  // Files are named like their own content, so f002's base is 8 bytes and NL/f002.dat is 11. There
  // is no f004, so the sequence from -100 ends at f003 and f005 is never read. FR has no files, so
  // only NL appears as a variant.
  Built b = RunBuild(
      "#option \"NL\" 3\r\n"
      "#option \"FR\" 4\r\n"
      "-100 0 \"f001.dat\"\r\n"
      "-32768 0 \"t.txt\"\r\n"  // a sequence of one: the id's magnitude
      "60000 -20 \"high\"\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  // Five media: 100, 101, 102, 32768 and 60000.
  EXPECT_NE(b.log.find("Number of media counted: 5\r\n"), std::string::npos);
  std::string dump = Dump();
  // Ids 100..102; only f002 has an NL variant (key 3); f005 is past the gap.
  EXPECT_NE(dump.find("100\t????\tf001\t8\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("101\tMSF \t\t48\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\tvariant\t0\t????\tf002\t8\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\tvariant\t3\t????\tf002\t11\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("102\t????\tf003\t8\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("32768\tTEXT\tt\t1\t74\n60000\tTEXT"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("f005"), std::string::npos);
  EXPECT_NE(b.log.find(" 60000\t'TEXT'"), std::string::npos) << b.log;
}

TEST_F(MediaArchiveBuilderTest, EqualIdsKeepScriptOrderAndSizesRoundUp) {
  // 30 bytes are the 8-byte header plus one 22-byte entry; 1025 bytes round up to 2 K.
  WriteFile("fill.dat", std::string(995, 'f'));  // 30 + 995 = 1025 bytes
  Built b = RunBuild("1 0 \"fill.dat\"\r\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(fs::file_size(Path("out.msf")), 1025u);
  EXPECT_NE(b.log.find("\r\nTotal file size: 2 K\r\n"), std::string::npos) << b.log;

  WriteFile("empty.dat", "");
  // The two id 9 literals must stay in script order, b before c, after sorting; the empty file
  // becomes a zero-size entry named "empty".
  b = RunBuild("9 -20 \"b\"\r\n2 -20 \"a\"\r\n9 -20 \"c\"\r\n4 0 \"empty.dat\"\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  EXPECT_EQ(Dump(), "2\tTEXT\t\t2\t6100\n4\t????\tempty\t0\t\n9\tTEXT\t\t2\t6200\n9\tTEXT\t\t2\t6300\n");
}

TEST_F(MediaArchiveBuilderTest, LiteralEscapes) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"a\\nb", "a\nb"},
      {"\\\\n", "\\\n"},  // the pair backslash-n goes first
      {"\\T\\N\\B\\R\\F\\A", "\t\n\b\r\f\a"},
      {"\\\\\\\\", "\\\\"},
      {"\\q stays", "\\q stays"},
  };
  // Uppercase escape letters work too, and an unknown escape such as \q is kept as written.
  for (const Row& row : rows) {
    VString text(row.in);
    ApplyLiteralEscapes(text);
    EXPECT_STREQ(text.GetChars(), row.out) << row.in;
  }
}

TEST_F(MediaArchiveBuilderTest, LineEndsToHtml) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"a\r\nb", "a<BR>b"},   {"a\n\rb", "a<BR>b"},       {"a\r\rb", "a<BR><BR>b"},
      {"a\n\nb", "a<BR><BR>b"}, {"\r\n\n\r", "<BR><BR>"}, {"no ends", "no ends"},
  };
  // A CRLF or LFCR pair is one <BR>, while two equal line ends are two, so "\r\n\n\r" is two
  // pairs.
  for (const Row& row : rows) EXPECT_EQ(ConvertLineEndsToHtml(row.in), row.out) << row.in;
}

TEST_F(MediaArchiveBuilderTest, TextEntitiesAgreeWithPython) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  WriteFile("all.txt", all);
  WriteFile("plain.txt", std::string("a\0b\r\nc", 6));
  // Value 2 converts all 255 byte values to HTML entities, value 1 turns line ends into <BR> and
  // value 4 is an unknown translation that stores the bytes unchanged.
  Built b = RunBuild("1 40 \"all.txt\" 2\r\n2 40 \"plain.txt\" 1\r\n3 40 \"plain.txt\" 4\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  // The Python program builds the expected entry for the first text from the standard entity
  // names, with the numeric and special forms for 133, 150, 151, 153 and 128 to 160; it adds the
  // terminating zero.
  std::string expected = RunPython(R"(
import html.entities as e
out = ""
for b in range(1, 256):
    if b in (34, 38, 60, 62):
        out += "&%s;" % e.codepoint2name[b]
    elif b == 133:
        out += "&#133;"
    elif b == 150:
        out += "&endash;"
    elif b == 151:
        out += "&emdash;"
    elif b == 153:
        out += "&%s;" % e.codepoint2name[0x2122]
    elif 128 <= b <= 160:
        out += "&#%d;" % b
    elif b > 160:
        out += "&%s;" % e.codepoint2name[b]
    else:
        out += chr(b)
data = out.encode("latin-1") + b"\0"
print("1\tTEXT\tall\t%d\t%s" % (len(data), data.hex()))
)");
  std::string dump = Dump();
  // Only id 1's line is compared with the Python output; ids 2 and 3 are checked just below.
  EXPECT_EQ(dump.substr(0, dump.find('\n') + 1), expected);
  // Line ends become <BR>; the zero byte inside the source is dropped.
  EXPECT_NE(dump.find("2\tTEXT\tplain\t8\t" + Hex(std::string("ab<BR>c\0", 8)) + "\n"), std::string::npos) << dump;
  // Even the unknown translation drops the zero inside the source: 5 bytes plus the terminator
  // make 6.
  EXPECT_NE(dump.find("3\tTEXT\tplain\t6\t" + Hex(std::string("ab\r\nc\0", 6)) + "\n"), std::string::npos) << dump;
  EXPECT_NE(b.log.find(" (converted Windows to HTML encoding)  (stored as text, "), std::string::npos);
  EXPECT_NE(b.log.find("\t 8 (converted line-endings to HTML)  (stored as text, 8 bytes)\r\n"), std::string::npos);
  EXPECT_NE(b.log.find("\t 6 (unsupported encoding translation)  (stored as text, 6 bytes)\r\n"), std::string::npos);
}

TEST_F(MediaArchiveBuilderTest, NumberListsAgreeWithPythonStruct) {
  std::string longs;
  // Separators mix ", " and a ",\r\n" after every tenth number; all 300 numbers must still be
  // read.
  for (int i = -150; i < 150; ++i) longs += std::to_string(i * 1000) + (i % 10 == 0 ? ",\r\n" : ", ");
  WriteFile("longs.txt", longs);
  WriteFile("shorts.txt", "1 -2 70000 32767");
  WriteFile("floats.txt", "1.5 -2.25e3 3.14159 1e-3");
  WriteFile("doubles.txt", "0.1 -7 2.5E+10");
  // Value 3 writes 32-bit numbers, 2 16-bit ones, 4 floats and 5 doubles. Value 1 also writes
  // 16-bit numbers but notes it as unsupported, and 0 and 9 write nothing.
  Built b = RunBuild(
      "1 50 \"longs.txt\" 3\r\n2 50 \"shorts.txt\" 2\r\n3 50 \"floats.txt\" 4\r\n4 50 \"doubles.txt\" 5\r\n"
      "5 50 \"longs.txt\" 1\r\n6 50 \"longs.txt\" 0\r\n7 50 \"longs.txt\" 9\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  // struct packs the expected little-endian bytes. 70000 as a 16-bit number keeps its low 16 bits,
  // 4464, and value 1 wraps each long the same way.
  std::string expected = RunPython(R"(
import struct
longs = struct.pack("<300i", *[i * 1000 for i in range(-150, 150)])
rows = [
    (1, "longs", longs),
    (2, "shorts", struct.pack("<4h", 1, -2, 70000 - 65536, 32767)),
    (3, "floats", struct.pack("<4f", 1.5, -2250.0, 3.14159, 1e-3)),
    (4, "doubles", struct.pack("<3d", 0.1, -7.0, 2.5e10)),
    (5, "longs", struct.pack("<300h", *[((i * 1000 + 32768) % 65536) - 32768 for i in range(-150, 150)])),
    (6, "longs", b""),
    (7, "longs", b""),
]
for ident, name, data in rows:
    print("%d\tRDX \t%s\t%d\t%s" % (ident, name, len(data), data.hex()))
)");
  EXPECT_EQ(Dump(), expected);
  // 1200 = 300 numbers of 4 bytes; 600 below is 300 of 2.
  EXPECT_NE(b.log.find("\t 1200 (converted to 300 longs)\r\n"), std::string::npos) << b.log;
  EXPECT_NE(b.log.find("\t 16 (converted to 4 float)\r\n"), std::string::npos) << b.log;
  EXPECT_NE(b.log.find("\t 24 (converted to 3 double)\r\n"), std::string::npos) << b.log;
  // P1 = 1: one note per batch of 256.
  EXPECT_NE(b.log.find("\t 600 (unsupported conversion, writing shorts)  (unsupported conversion, writing shorts)  "
                       "(converted to 300 shorts)\r\n"),
            std::string::npos)
      << b.log;
  EXPECT_NE(b.log.find("\t 0 (unsupported option, no data written)  (converted to 0 [Unknown type])\r\n"),
            std::string::npos);
}

TEST_F(MediaArchiveBuilderTest, ExtractedMediaReimportUnchanged) {
  WriteFile("a.txt", "some text");
  WriteFile("n.txt", "4 5 6");
  WriteFile("eightchr.jpg", "not really a jpeg");
  // Code 0 gave the .jpg file the JPEG type, checked at the end of this test.
  Built first = RunBuild("3 40 \"a.txt\"\r\n4 50 \"n.txt\" 2\r\n5 -20 \"lit\"\r\n12345 0 \"eightchr.jpg\"\r\n");
  ASSERT_TRUE(first.ok) << first.log;
  std::string original = Dump();
  fs::create_directory(Path("ex"));
  {
    MediaArchive archive;
    ASSERT_TRUE(archive.OpenArchive(VFileSpec(Path("out.msf").c_str()), false));
    // One extracted .mf file for each of the 4 media.
    ASSERT_EQ(archive.ExtractAllMedia(VFileSpec(Path("ex").c_str())), 4);
  }
  // Keeps the first archive aside so the second build can write out.msf and the bytes can be
  // compared.
  fs::rename(Path("out.msf"), Path("first.msf"));
  Built second = RunBuild(
      "3 0 \"ex/Media0003.mf\"\r\n4 0 \"ex/Media0004.mf\"\r\n5 0 \"ex/Media0005.mf\"\r\n12345 0 \"ex/Media2345.mf\"\r\n");
  ASSERT_TRUE(second.ok) << second.log;
  EXPECT_EQ(Dump(), original);
  // Copying the extracted .mf files with code 0 rebuilds the archive byte for byte.
  EXPECT_EQ(ReadBytes(Path("out.msf")), ReadBytes(Path("first.msf")));
  EXPECT_NE(original.find("12345\tJPEG\teightchr\t17\t"), std::string::npos) << original;
}

// A conversion that makes the next numbered file appear while pass 2 runs, so
// the script yields more entries than pass 1 counted.
class GrowingCopy : public BuilderConversion {
 public:
  explicit GrowingCopy(std::string next) : next_(std::move(next)) {}
  // Writes the next numbered file before copying the current one, so the sequence finds it still
  // to come.
  bool Convert(ConversionContext& context, BuildRecord& record) override {
    std::ofstream(next_) << "new";
    return ConvertCopy(context, record);
  }

 private:
  std::string next_;
};

// Pass 1 counts g001 only; while it is copied, g002 appears, so pass 2 processes 2 and the build
// aborts with a header count of 0.
TEST_F(MediaArchiveBuilderTest, MoreEntriesThanCountedStopTheBuild) {
  WriteFile("g001.dat", "old");
  GrowingCopy growing(Path("g002.dat"));
  // The copy conversion is swapped for this build and restored right after, before the checks, so
  // later builds copy normally.
  BuilderConversion* previous = SetBuilderConversion(kCopyCode, &growing);
  Built b = RunBuild("-300 0 \"g001.dat\"\r\n");
  SetBuilderConversion(kCopyCode, previous);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(LastLine(b.log),
            "Build aborted: number of files processed not the same as the counted number. (File count: 2)");
  EXPECT_EQ(HeaderCount(), 0);
}

}  // namespace
