// Small files built byte by byte in tests: little-endian fields appended to a
// string, a plain 24-bit BMP whose pixels are a colour ramp, and the header
// of a 16-bit PCM WAVE file.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A bottom-up 24-bit BMP of w x h pixels, rows padded to four bytes.
inline std::string RampBmp(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  std::string s = "BM";
  Put32(s, static_cast<uint32_t>(54 + row * h));
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(h));
  Put16(s, 1);
  Put16(s, 24);
  for (int i = 0; i < 6; ++i) Put32(s, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < row; ++x) s += static_cast<char>((x * 7 + y * 13) & 0xFF);
  }
  return s;
}

// The 44-byte header of a 16-bit PCM WAVE file whose data chunk claims
// `dataBytes` (the samples follow it).
inline std::string PcmWaveHeader(uint32_t channels, uint32_t rate, uint32_t dataBytes) {
  std::string s = "RIFF";
  Put32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, channels);
  Put32(s, rate);
  Put32(s, rate * channels * 2);
  Put16(s, channels * 2);
  Put16(s, 16);
  s += "data";
  Put32(s, dataBytes);
  return s;
}

}  // namespace testsupport
