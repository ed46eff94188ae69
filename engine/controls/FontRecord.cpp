/*
 * Reads and writes a font record: ascent, descent, then 256 widths stored as 16-bit little-endian
 * values, and after those an optional 32-bit length-counted name and a style. ParseFontRecord
 * works on bytes already in memory, and ReadFontRecord feeds it from a file. WriteFontRecord lays
 * the fields out in the same order.
 */
#include "engine/controls/FontRecord.h"

#include <algorithm>
#include <vector>

#include "engine/core/ByteFields.h"
#include "engine/core/VFile.h"

namespace {

// A name and a style follow the metrics; more than this is never looked at.
constexpr int64_t kMaxRecordBytes = static_cast<int64_t>(FontRecord::kMetricsSize) + 4 + 65536 + 4;

}  // namespace

// `out` is reset first, so a false return or a short record leaves the defaults. When `full` is
// false, parsing stops after the metrics. The name is clipped to the bytes present and to
// kMaxNameLength. The style is read only when the whole name fits. For example, with 3 bytes after
// a length of 5, the name gets 3 characters and no style is read.
bool ParseFontRecord(const uint8_t* data, size_t size, bool full, FontRecord& out) {
  out = FontRecord();
  if (data == nullptr || size < FontRecord::kMetricsSize) return false;
  out.ascent = static_cast<int16_t>(bytefields::LoadLE16(data));
  out.descent = bytefields::LoadLE16(data + 2);
  for (size_t c = 0; c < 256; ++c) out.widths[c] = data[4 + 2 * c];  // only the low byte counts
  if (!full) return true;
  size_t at = FontRecord::kMetricsSize;
  // If fewer than 4 bytes follow the metrics, there is no name, and the record still counts as
  // valid.
  if (size - at < 4) return true;
  const uint32_t length = bytefields::LoadLE32(data + at);
  at += 4;
  const size_t present = size - at;
  const size_t stored = std::min<size_t>(length, present);
  out.name.assign(reinterpret_cast<const char*>(data + at), std::min(stored, FontRecord::kMaxNameLength));
  // A name cut at its first zero byte, as the counted string would show it.
  const size_t zero = out.name.find('\0');
  if (zero != std::string::npos) out.name.resize(zero);
  if (length > present) return true;  // the name ran past the medium: no style
  at += length;
  // Only 16 bits are read here. If only one byte is left, the style keeps its default.
  if (size - at >= 2) out.style = bytefields::LoadLE16(data + at);
  return true;
}

// Fails without reading when less than the metrics remain. Otherwise it makes one Read of at most
// kMaxRecordBytes. A short Read is still parsed, so a false result only comes from getting fewer
// bytes than the metrics.
bool ReadFontRecord(VFile& file, bool full, FontRecord& out) {
  out = FontRecord();
  const int64_t left = file.GetLength() - file.GetPosition();
  if (left < static_cast<int64_t>(FontRecord::kMetricsSize)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(left, kMaxRecordBytes)));
  const int32_t got = file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (got <= 0) return false;
  return ParseFontRecord(bytes.data(), static_cast<size_t>(got), full, out);
}

// Each width is written as 16 bits with a zero high byte, and the style as 32 bits. For example,
// the name "Sans" gives 2+2+512 bytes of metrics, plus 4+4+4, for 528 bytes in all. It returns
// that count, or -1 when the write is short.
int32_t WriteFontRecord(VFile& file, const FontRecord& record) {
  std::vector<uint8_t> bytes;
  bytes.reserve(FontRecord::kMetricsSize + 8 + record.name.size());
  bytefields::AppendLE16(bytes, static_cast<uint16_t>(record.ascent));
  bytefields::AppendLE16(bytes, record.descent);
  for (uint8_t w : record.widths) bytefields::AppendLE16(bytes, w);
  const size_t nameLength = std::min(record.name.size(), FontRecord::kMaxNameLength);
  bytefields::AppendLE32(bytes, static_cast<uint32_t>(nameLength));
  bytes.insert(bytes.end(), record.name.begin(), record.name.begin() + static_cast<ptrdiff_t>(nameLength));
  bytefields::AppendLE32(bytes, static_cast<uint32_t>(record.style));
  const int32_t count = static_cast<int32_t>(bytes.size());
  return file.Write(bytes.data(), count) == count ? count : -1;
}
