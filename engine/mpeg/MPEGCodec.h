// The variable-length code tables of MPEG video, shared by every decoder and
// built once from their text form into direct lookup tables.
#pragma once

#include <cstdint>
#include <vector>

// One prefix-code table: Lookup takes the next `maxLength` bits of the
// stream (most significant first) and gives the code's length and value.
class VMPEGCodeTable {
 public:
  struct Entry {
    int16_t length = 0;  // 0: no code matches
    int32_t value = 0;
  };
  // `codes` holds pairs of a code of '0'/'1' characters and its value.
  VMPEGCodeTable(const char* const* codes, const int32_t* values, int count);
  int GetMaxLength() const { return maxLength_; }
  const Entry& Lookup(uint32_t bits) const { return entries_[bits]; }

 private:
  int maxLength_ = 0;
  std::vector<Entry> entries_;
};

// Values of the coefficient tables: run << 8 | (level & 0xFF); these runs mark
// the end of block and the escape code.
inline constexpr int32_t kRunEndOfBlock = 255;
inline constexpr int32_t kRunEscape = 254;

// macroblock_type flags.
inline constexpr int32_t kMacroblockQuant = 128;
inline constexpr int32_t kMacroblockForward = 64;
inline constexpr int32_t kMacroblockBackward = 32;
inline constexpr int32_t kMacroblockPattern = 16;
inline constexpr int32_t kMacroblockIntra = 8;

// The tables of the macroblock layer. Macroblock address increments: value 0
// is the escape (adds 33), -1 stuffing.
struct VMPEGMacroblockCodes {
  const VMPEGCodeTable& addressIncrement;
  const VMPEGCodeTable& typeI;
  const VMPEGCodeTable& typeP;
  const VMPEGCodeTable& typeB;
  const VMPEGCodeTable& codedBlockPattern;
  const VMPEGCodeTable& motionCode;  // magnitudes 0..16; the sign bit follows
};

// Every table of the decoder: the macroblock layer's and the block layer's.
struct VMPEGCodec : VMPEGMacroblockCodes {
  const VMPEGCodeTable& dualPrime;
  const VMPEGCodeTable& dcLuma;
  const VMPEGCodeTable& dcChroma;
  const VMPEGCodeTable& coefficients0;  // the sign bit follows a regular code
  const VMPEGCodeTable& coefficients1;
};

// The shared tables (built on first use, thread-safe).
const VMPEGCodec& AcquireMPEGCodec();

// Scan orders (scan position -> raster index) and the default intra matrix in raster order.
inline constexpr uint8_t kZigZagScan[64] = {
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
inline constexpr uint8_t kAlternateScan[64] = {
    0, 8, 16, 24, 1, 9, 2, 10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18, 3, 11, 4, 12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28, 5, 13, 6, 14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};
extern const uint8_t kDefaultIntraMatrix[64];
// quantiser_scale of the non-linear scale type by quantiser_scale_code.
extern const uint8_t kNonLinearQuantiserScale[32];
