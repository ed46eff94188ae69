// Malformed archives from the independent writer fail cleanly: the open is
// refused, or the bad medium is refused while the good ones still read.
#include <algorithm>
#include <string>

#include "engine/archive/ArchiveServices.h"
#include "engine/archive/ArchiveTestSupport.h"
#include "engine/archive/MediaArchive.h"

namespace {

// One malformed archive to try: the JSON is handed to Build with a file name, embedded is passed
// to OpenArchive, and opens is the expected result both of OpenArchive and of IsOpen afterwards.
struct Case {
  const char* name;
  const char* json;
  bool embedded;
  bool opens;
  // When it opens: whether id 1 (the probe) opens, and whether id 2 (a good
  // medium, when present) still does.
  bool probeOpens;
  bool goodOpens;
};

// Every row whose opens is false also expects both media to fail. Damage inside a variant table,
// such as a bad size or count or a chosen variant outside the file, still lets the archive open;
// only id 1 is refused while id 2 reads. The zero-size medium opens and reads 0 bytes.
const Case kCases[] = {
    {"empty file", R"({"entries": [], "truncate": 0})", false, false, false, false},
    {"truncated header", R"({"entries": [], "truncate": 5})", false, false, false, false},
    {"count 0 is an empty archive", R"({"entries": [], "count": 0})", false, true, false, false},
    {"negative count is no archive the builder writes",
     R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"}], "count": -3})", false, false, false, false},
    {"count past the file", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"}], "count": 30000})", false,
     false, false, false},
    {"table cut short", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"},
       {"id": 2, "type": "TEXT", "data": "y"}], "truncate": 40})", false, false, false, false},
    // Only a whole archive opens: an entry outside the file, inside the
    // header or the table, or out of order is damage, and the title must
    // not run on half its media.
    {"offset past the end", R"({"entries": [{"id": 1, "type": "RIX ", "data": "abc", "offset": 100000},
       {"id": 2, "type": "TEXT", "data": "ok"}]})", false, false, false, false},
    {"size past the end", R"({"entries": [{"id": 1, "type": "RIX ", "data": "abc", "size": 40},
       {"id": 2, "type": "TEXT", "data": "ok"}]})", false, false, false, false},
    {"offset plus size wraps", R"({"entries": [{"id": 1, "type": "RIX ", "data": "abc",
       "offset": 4294967280, "size": 32}, {"id": 2, "type": "TEXT", "data": "ok"}]})", false, false, false, false},
    {"offset inside the table", R"({"entries": [{"id": 1, "type": "RIX ", "data": "abc", "offset": 10},
       {"id": 2, "type": "TEXT", "data": "ok"}]})", false, false, false, false},
    {"ids out of order", R"({"entries": [{"id": 2, "type": "TEXT", "data": "ok"},
       {"id": 1, "type": "RIX ", "data": "abc"}]})", false, false, false, false},
    {"another version", R"({"version": 4, "entries": [{"id": 1, "type": "TEXT", "data": "x"}]})", false, false,
     false, false},
    {"variant table of the wrong size", R"({"entries": [{"id": 1, "variants": [
       {"key": 0, "type": "RIX ", "data": "v"}], "msf_size": 27}, {"id": 2, "type": "TEXT", "data": "ok"}]})",
     false, true, false, true},
    {"variant count 0", R"({"entries": [{"id": 1, "variants": [
       {"key": 0, "type": "RIX ", "data": "v"}], "msf_count": 0}, {"id": 2, "type": "TEXT", "data": "ok"}]})",
     false, true, false, true},
    {"variant count whose size wraps in 32 bits", R"({"entries": [{"id": 1, "variants": [
       {"key": 0, "type": "RIX ", "data": "v"}], "msf_count": 2147483649}, {"id": 2, "type": "TEXT", "data": "ok"}]})",
     false, true, false, true},
    {"variant table past the end", R"({"entries": [{"id": 1, "variants": [
       {"key": 0, "type": "RIX ", "data": "v"}], "offset": 5000}, {"id": 2, "type": "TEXT", "data": "ok"}]})",
     false, false, false, false},
    {"chosen variant past the end", R"({"entries": [{"id": 1, "variants": [
       {"key": 0, "type": "RIX ", "data": "v", "offset": 900000}]}, {"id": 2, "type": "TEXT", "data": "ok"}]})",
     false, true, false, true},
    {"zero-size medium", R"({"entries": [{"id": 1, "type": "RIX ", "data": ""}]})", false, true, true, false},
    {"embedded, trailer beyond the host", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"}],
       "embedded": {"prefix": "hex:aabb", "trailer": 100000}})", true, false, false, false},
    {"embedded, negative trailer", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"}],
       "embedded": {"prefix": "hex:aabb", "trailer": -1}})", true, false, false, false},
    {"embedded, trailer covers itself", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"}],
       "embedded": {"prefix": "", "trailer": 34}})", true, false, false, false},
    {"embedded, trailer 0", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"}],
       "embedded": {"prefix": "hex:aabb", "trailer": 0}})", true, false, false, false},
    {"embedded, host shorter than a trailer", R"({"entries": [], "truncate": 0,
       "embedded": {"prefix": "", "trailer": 0}})", true, false, false, false},
    {"embedded, well formed", R"({"entries": [{"id": 1, "type": "TEXT", "data": "x"},
       {"id": 2, "type": "TEXT", "data": "ok"}], "embedded": {"prefix": "hex:aabbcc"}})", true, true, true, true},
};

// Adds nothing to ArchiveFixture; Build, Path and dir_ come from it.
class MalformedArchiveTest : public ArchiveFixture {};

// Each case is written to its own file, m0.msf, m1.msf and so on, so no case opens the bytes of an
// earlier one.
TEST_F(MalformedArchiveTest, FailCleanly) {
  int n = 0;
  for (const Case& c : kCases) {
    std::string path = Build("m" + std::to_string(n++) + ".msf", c.json);
    MediaArchive archive;
    EXPECT_EQ(archive.OpenArchive(VFileSpec(path.c_str()), c.embedded), c.opens) << c.name;
    // Every failure leaves the archive closed, so a retry starts afresh.
    EXPECT_EQ(archive.IsOpen(), c.opens) << c.name;
    // Registers the archive for this iteration so OpenMedia requests are served by it; without it
    // no archive serves an id, even after a good open.
    ScopedMediaArchive serve(&archive);
    VFile window;
    // The type is passed by reference; RIX is what the probe entries declare. The well-formed
    // embedded case's probe is a TEXT entry, which a single entry still serves whatever type is
    // asked.
    uint32_t type = MakeTypeCode("RIX ");
    EXPECT_EQ(archive.OpenMedia(1, window, type), c.probeOpens) << c.name;
    if (c.probeOpens) {
      char buf[64];
      // No probe holds more than 3 bytes, so one 64-byte read takes the whole window and returns
      // exactly its length, 0 for the zero-size medium.
      int32_t got = window.Read(buf, sizeof buf);
      EXPECT_EQ(got, window.GetLength()) << c.name;
    }
    VFile good;
    type = MakeTypeCode("TEXT");
    EXPECT_EQ(archive.OpenMedia(2, good, type), c.goodOpens) << c.name;
    if (c.goodOpens) {
      // The good medium is always "ok", so a read of 8 returns 2.
      char buf[8] = {};
      EXPECT_EQ(good.Read(buf, 8), 2) << c.name;
    }
    // Extraction stops at the first bad entry instead of reading outside.
    int32_t extracted = archive.ExtractAllMedia(VFileSpec(dir_.c_str()));
    // The count is clamped at 0, so an archive whose open failed, or whose header holds a negative
    // count, may extract nothing.
    EXPECT_LE(extracted, archive.GetCount() > 0 ? archive.GetCount() : 0) << c.name;
  }
}

// Whole archives made damaged as a disc or a copy damages them: each is
// refused when it is opened, and says why.
TEST_F(MalformedArchiveTest, DamagedArchivesAreRefusedWithTheirDamage) {
  // A whole three-entry archive, the base that each damaged row below is cut or overwritten from.
  std::string good = Build("good.msf", R"({"entries": [{"id": 1, "type": "TEXT", "data": "one"},
    {"id": 2, "type": "TEXT", "data": "two"}, {"id": 3, "type": "RIX ", "data": "three"}]})");
  const std::string bytes = testsupport::ReadBytes(good);
  std::string zeroedIndex = bytes;
  // Zeroes the three 22-byte table entries after the 8-byte header; their offsets then point
  // inside the header, the damage the row expects.
  std::fill(zeroedIndex.begin() + 8, zeroedIndex.begin() + 8 + 3 * 22, '\0');
  std::string countMax = bytes;
  // Bytes 2 and 3 hold the little-endian entry count, here set to 32767.
  countMax[2] = '\xFF';
  countMax[3] = '\x7F';
  countMax.resize(8 + 32767 * 22 + 100, 'x');  // a big archive: the table fits
  std::string random(4096, '\0');
  // Repeatable filler, so the row gives the same bytes on every run.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Each row gives the bytes written to d.msf, the failure kind GetOpenFailure must report and a
  // piece of text GetOpenProblem must contain.
  const struct {
    const char* name;
    std::string bytes;
    MediaArchive::OpenFailure failure;
    const char* says;
  } rows[] = {
      {"the whole archive", bytes, MediaArchive::OpenFailure::kNone, ""},
      {"random bytes", random, MediaArchive::OpenFailure::kNotArchive, "version"},
      {"zeros", std::string(4096, '\0'), MediaArchive::OpenFailure::kNotArchive, "version 0"},
      {"the index zeroed", zeroedIndex, MediaArchive::OpenFailure::kDamaged, "inside the header or the table"},
      {"cut in half", bytes.substr(0, bytes.size() / 2 + 4), MediaArchive::OpenFailure::kDamaged, "past the end"},
      {"count 0x7fff", countMax, MediaArchive::OpenFailure::kDamaged, "entry"},
      {"three bytes", bytes.substr(0, 3), MediaArchive::OpenFailure::kNotArchive, "too short"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row overwrites the same d.msf and opens it with a fresh MediaArchive, so no failure
    // carries over.
    testsupport::WriteBytes(Path("d.msf"), row.bytes);
    MediaArchive archive;
    EXPECT_EQ(archive.OpenArchive(VFileSpec(Path("d.msf").c_str()), false),
              row.failure == MediaArchive::OpenFailure::kNone);
    EXPECT_EQ(archive.GetOpenFailure(), row.failure);
    EXPECT_NE(archive.GetOpenProblem().find(row.says), std::string::npos) << archive.GetOpenProblem();
  }
}

// A file that is not there, and one that is there but cannot be read, say
// so: the reason is the system's.
TEST_F(MalformedArchiveTest, MissingAndUnreadableFilesSayWhy) {
  // One archive is reused: the second failed open replaces the failure kind and text the first one
  // left.
  MediaArchive archive;
  EXPECT_FALSE(archive.OpenArchive(VFileSpec(Path("none.msf").c_str()), false));
  EXPECT_EQ(archive.GetOpenFailure(), MediaArchive::OpenFailure::kMissing);
  EXPECT_EQ(archive.GetOpenProblem(), "no such file");
  // A directory exists but cannot be read as a file, so it is kUnreadable, with the system's
  // reason after "cannot be read: ".
  EXPECT_FALSE(archive.OpenArchive(VFileSpec(dir_.c_str()), false));
  EXPECT_EQ(archive.GetOpenFailure(), MediaArchive::OpenFailure::kUnreadable);
  EXPECT_EQ(archive.GetOpenProblem(), "cannot be read: Is a directory");
}

// After two failed opens in a row the archive is still closed.
TEST_F(MalformedArchiveTest, MissingFileAndFolder) {
  MediaArchive archive;
  EXPECT_FALSE(archive.OpenArchive(VFileSpec(Path("none.msf").c_str()), false));
  EXPECT_FALSE(archive.OpenArchive(VFileSpec(dir_.c_str()), false));
  EXPECT_FALSE(archive.IsOpen());
}

}  // namespace
