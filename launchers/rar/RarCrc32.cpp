// CRC-32, table-driven, eight bytes per step.
#include "launchers/rar/RarCrc32.h"

#include <array>

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// t[0] is the reflected CRC-32 table for polynomial 0xEDB88320. t[k][i] is the state after byte i
// followed by k zero bytes, so eight bytes fold in at once.
Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

const Tables& CrcTables() {
  static const Tables tables = MakeTables();
  return tables;
}

}  // namespace

uint32_t RarCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  const Tables& t = CrcTables();
  // The state is inverted on the way in and out, so passing an earlier result continues it:
  // RarCrc32(RarCrc32(0, a), b) is the CRC of a followed by b.
  crc = ~crc;
  while (size >= 8) {
    uint32_t a = crc ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24);
    // Each byte uses the table for the number of bytes that follow it in the block; the first four
    // bytes come in through the state.
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][data[4]] ^
          t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    size -= 8;
  }
  while (size-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
