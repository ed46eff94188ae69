// The raw colour-table file: byte fixtures for every flag combination, short
// files, round trips, and loading by file and by media id.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/script/ScriptArchiveFixture.h"
#include "engine/core/ByteFields.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/graphics/ColorConstants.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VRawColorTableFile.h"
#include "support/WrittenVFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// count, entries (i, 2i, 3i), then optionally a flags word and tables.
Bytes Rcx(int32_t count, int32_t entries, int flagsWord = -1, int32_t inverseBytes = 0, int32_t shadeBytes = 0) {
  // The count is masked to 16 bits, so -1 is written as 0xFFFF. Inverse bytes are i*7 truncated
  // and shade bytes are i, which is why the reader checks expect inverse[1] = 7 and shade[1] =
  // 0x0302 (bytes 2, 3 read little-endian).
  Bytes b;
  bytefields::AppendLE16(b, static_cast<uint32_t>(count) & 0xFFFF);
  for (int32_t i = 0; i < entries; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(2 * i));
    b.push_back(static_cast<uint8_t>(3 * i));
  }
  // The flags word is written only when flagsWord is 0 or more, so the default -1 gives a file
  // with entries alone.
  if (flagsWord >= 0) bytefields::AppendLE16(b, static_cast<uint32_t>(flagsWord));
  for (int32_t i = 0; i < inverseBytes; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  for (int32_t i = 0; i < shadeBytes; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("rcx_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".rcx");
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }
  // Reads the whole file back, so write tests can check its exact size and bytes.
  Bytes Read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

struct ReadResult {
  int32_t result;
  int32_t count;
  bool inverse;
  bool shade;
};

// Every Row's bytes go through a fresh file and a fresh table. The function returns the reader's
// result together with the table's colour count and whether an inverse or shade table was
// attached.
ReadResult ReadWithReader(const Bytes& bytes, int32_t flags) {
  TempFile temp(bytes);
  VFile file(VFileSpec(temp.Path().c_str()), kUnknownFileType, kUnknownFileType);
  EXPECT_TRUE(file.Open(1));
  auto* table = new VColorTable();
  VRawColorTableReader reader(&file);
  // The shade and inverse checks run only when a table is present, so rows that expect neither
  // test nothing further.
  ReadResult r{reader.ReadColorTable(*table, flags), table->GetColorCount(), table->GetInverseTable() != nullptr,
               table->PeekShadeTable16() != nullptr};
  if (r.inverse) {
    EXPECT_EQ(table->GetInverseTable()[1], 7);
  }
  if (r.shade) {
    EXPECT_EQ(table->PeekShadeTable16()[1], 0x0302);
  }
  table->Release();
  file.Close();
  return r;
}

TEST(RawColorTableTest, ReaderCases) {
  struct Row {
    const char* name;
    Bytes bytes;
    int32_t flags;
    ReadResult expected;
  };
  // In the files, flags word 8 brings an inverse block, 32 a shade block and 40 both. The reader's
  // flags 44 accept everything, 4 drop the inverse, 12 drop the shade and 8 drop the entries, as
  // the rows show.
  const Row rows[] = {
      {"entries only", Rcx(2, 2), 44, {0, 2, false, false}},
      {"exactly 3N + 4 bytes: flags word not read", Rcx(2, 2, 8), 44, {0, 2, false, false}},
      {"count 0, nothing more", Rcx(0, 0), 44, {0, 0, false, false}},
      {"count 257", Rcx(257, 0), 44, {-1, 0, false, false}},
      {"negative count", Rcx(-1, 0), 44, {-1, 0, false, false}},
      {"one byte", Bytes{1}, 44, {-1, 0, false, false}},
      {"short entries", Rcx(3, 2), 44, {-1, 3, false, false}},
      {"inverse table", Rcx(2, 2, 8, 65536), 44, {0, 2, true, false}},
      {"inverse table skipped", Rcx(2, 2, 8, 65536), 4, {0, 2, false, false}},
      {"short inverse table", Rcx(2, 2, 8, 1000), 44, {-1, 2, false, false}},
      {"both tables", Rcx(2, 2, 40, 65536, 32768), 44, {0, 2, true, true}},
      {"shade skipped", Rcx(2, 2, 40, 65536, 32768), 12, {0, 2, true, false}},
      {"shade only", Rcx(2, 2, 32, 0, 32768), 44, {0, 2, false, true}},
      {"short shade table", Rcx(2, 2, 32, 0, 100), 44, {-1, 2, false, false}},
      {"entries skipped", Rcx(2, 2, 8, 65536), 8, {0, 0, true, false}},
  };
  for (const Row& row : rows) {
    const ReadResult r = ReadWithReader(row.bytes, row.flags);
    EXPECT_EQ(r.result, row.expected.result) << row.name;
    EXPECT_EQ(r.count, row.expected.count) << row.name;
    EXPECT_EQ(r.inverse, row.expected.inverse) << row.name;
    EXPECT_EQ(r.shade, row.expected.shade) << row.name;
  }
}

TEST(RawColorTableTest, WriteAndReadBack) {
  auto* table = new VColorTable(StandardPalette{0});
  table->BuildInverseTable();
  TempFile temp(Bytes{});
  {
    VFile file;
    ASSERT_TRUE(testsupport::WriteThrough(file, temp.Path()));
    EXPECT_EQ(table->Write(file, MakeTypeCode("RCX ")), 0);
    file.Close();
  }
  // No shade table was built: the flags word lacks 32 and no shade block follows.
  const Bytes written = temp.Read();
  // 2 count bytes, 256 entries of 3 bytes, 2 flags bytes, then the 65536-byte inverse table; no
  // shade block follows.
  ASSERT_EQ(written.size(), 2u + 768u + 2u + 65536u);
  EXPECT_EQ(written[0], 0);
  // Bytes 0 and 1 are the little-endian count 0x0100, that is 256.
  EXPECT_EQ(written[1], 1);
  EXPECT_EQ(written[2 + 3 * 9], 166);
  EXPECT_EQ(written[770], 12);  // 4 | 8
  EXPECT_EQ(written[771], 0);

  auto* back = new VColorTable(VFileSpec(temp.Path().c_str()));
  EXPECT_TRUE(back->IsLoaded());
  EXPECT_TRUE(back->BeginsWith(*table));
  ASSERT_NE(back->GetInverseTable(), nullptr);
  EXPECT_EQ(std::memcmp(back->GetInverseTable(), table->GetInverseTable(), 65536), 0);

  // This call is made for its side effect of building the shade table, which makes the second
  // write add a 32768-byte block and flags 44.
  table->GetShadeTable16();
  TempFile second(Bytes{});
  {
    VFile file;
    ASSERT_TRUE(testsupport::WriteThrough(file, second.Path()));
    EXPECT_EQ(table->Write(file, MakeTypeCode("RCX ")), 0);
    // The failing write for the second type adds no bytes, as the size check below confirms.
    EXPECT_EQ(table->Write(file, MakeTypeCode("RIX ")), -1);  // no writer for that type
    file.Close();
  }
  EXPECT_EQ(second.Read().size(), 2u + 768u + 2u + 65536u + 32768u);
  EXPECT_EQ(second.Read()[770], 44);
  back->Release();
  table->Release();
}

TEST(RawColorTableTest, GreyRampGetsNoInverseTable) {
  Bytes bytes;
  bytefields::AppendLE16(bytes, 256);
  // 256 entries (i,i,i) form the grey ramp.
  for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  TempFile temp(bytes);
  auto* table = new VColorTable(VFileSpec(temp.Path().c_str()));
  EXPECT_TRUE(table->IsGreyRamp());
  table->BuildInverseTable();
  // A grey ramp gets no inverse table even after BuildInverseTable, and the nearest-index search
  // still answers: (100,101,102) gives 101.
  EXPECT_EQ(table->GetInverseTable(), nullptr);
  EXPECT_EQ(table->FindNearestIndex(VRGBColor(100, 101, 102), true), 101);
  table->Release();
}

TEST(RawColorTableTest, MissingFileLeavesAnEmptyTable) {
  // A path that cannot be opened yields an unloaded table with no colours rather than a failure at
  // construction.
  auto* table = new VColorTable(VFileSpec("/nonexistent/dir/none.rcx"));
  EXPECT_FALSE(table->IsLoaded());
  EXPECT_EQ(table->GetColorCount(), 0);
  table->Release();
}

TEST(RawColorTableTest, LoadByMediaId) {
  const Bytes bytes = Rcx(3, 3);
  script_test::ScopedTextArchive archive(
      {{700, std::string(bytes.begin(), bytes.end()), "RCX "}, {701, "hello", "TEXT"}},
      "rcx_archive_" + std::to_string(getpid()));
  // Only 3 entries are stored under id 700, yet the loaded table reports 256 colours.
  auto* table = new VColorTable(static_cast<uint16_t>(700));
  EXPECT_TRUE(table->IsLoaded());
  EXPECT_EQ(table->GetColorCount(), 256);
  // (2, 4, 6) was nearest to white: it gave its place to the black of entry 255.
  EXPECT_EQ(table->GetWhiteSlot(), 2);
  EXPECT_EQ(table->GetBlackSlot(), 0);
  VRGBColor c;
  table->GetColor(c, 1);
  EXPECT_EQ(c, VRGBColor(1, 2, 3));
  table->Release();
  // An id missing from the archive gives an unloaded, empty table, as a missing file does.
  auto* missing = new VColorTable(static_cast<uint16_t>(999));
  EXPECT_FALSE(missing->IsLoaded());
  EXPECT_EQ(missing->GetColorCount(), 0);
  missing->Release();
}

}  // namespace
