// Small files built byte by byte in tests (their little-endian fields
// appended with bytefields::AppendLE16/32): a plain 24-bit BMP whose pixels
// are a colour ramp, and the header of a 16-bit PCM WAVE file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ByteFields.h"

namespace testsupport {

// A bottom-up 24-bit BMP of w x h pixels, rows padded to four bytes.
inline std::string RampBmp(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  std::string s = "BM";
  bytefields::AppendLE32(s, static_cast<uint32_t>(54 + row * h));
  bytefields::AppendLE32(s, 0);
  bytefields::AppendLE32(s, 54);
  bytefields::AppendLE32(s, 40);
  bytefields::AppendLE32(s, static_cast<uint32_t>(w));
  bytefields::AppendLE32(s, static_cast<uint32_t>(h));
  bytefields::AppendLE16(s, 1);
  bytefields::AppendLE16(s, 24);
  for (int i = 0; i < 6; ++i) bytefields::AppendLE32(s, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < row; ++x) s += static_cast<char>((x * 7 + y * 13) & 0xFF);
  }
  return s;
}

// The 44-byte header of a 16-bit PCM WAVE file whose data chunk claims
// `dataBytes` (the samples follow it).
inline std::string PcmWaveHeader(uint32_t channels, uint32_t rate, uint32_t dataBytes) {
  std::string s = "RIFF";
  bytefields::AppendLE32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  bytefields::AppendLE32(s, 16);
  bytefields::AppendLE16(s, 1);
  bytefields::AppendLE16(s, channels);
  bytefields::AppendLE32(s, rate);
  bytefields::AppendLE32(s, rate * channels * 2);
  bytefields::AppendLE16(s, channels * 2);
  bytefields::AppendLE16(s, 16);
  s += "data";
  bytefields::AppendLE32(s, dataBytes);
  return s;
}

}  // namespace testsupport
