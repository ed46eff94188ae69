// Readers of Windows and OS/2 bitmap files (".BMP"). The engine's reader
// takes 8-bit indexed files (uncompressed or RLE8), 4-bit RLE4 files (one
// index per byte), 16-bit 5-5-5 and 24-bit files, with the OS/2 or a 40-byte
// or longer info header; it refuses 1-bit and uncompressed 4-bit files,
// 32-bit files and bit fields. Set to read every kind Windows' own picture
// loader reads (the launchers' pictures), it also takes 1- and 4-bit rows,
// 5-6-5, 32-bit and other bit fields (4-4-4, 10-10-10, colours above an
// alpha field..., delivered as 24-bit RGB, alpha dropped). And the PICT
// reader, which is recognised by type and refuses every file.
#pragma once

#include <cstdint>

#include "engine/image/ImageRegistry.h"

class VBMPImageReader : public VImageReader {
 public:
  using VImageReader::VImageReader;
  // Before ReadHeader: whether every kind of file Windows' picture loader
  // reads is taken (off: the engine's kinds).
  void SetEveryWindowsKind(bool on) { everyWindowsKind_ = on; }
  // 0, or -1 for a file that is not a BMP this reader handles (bad magic,
  // unknown header size, zero width or height, an unsupported depth or
  // compression, a palette that runs past the file).
  int32_t ReadHeader() override;
  // 0, or -1 for a wrong target depth, short data or a bad RLE stream, and
  // for 1-bit and uncompressed 4-bit files unless every Windows kind is taken.
  int32_t ReadImage(PixelMap& target, int32_t flags, int32_t frame, int32_t frameCountMode) override;

 private:
  int32_t ReadPackedRows(PixelMap& target);
  int32_t ReadRunLength(PixelMap& target);
  // Pixels of other bit fields, scaled to 8 bits a component.
  int32_t ReadMaskedRows(PixelMap& target);

  uint32_t imageByteCount_ = 0;
  uint8_t bottomUp_ = 1;
  uint32_t compression_ = 0;
  int32_t bitCount_ = 0;
  int64_t dataOffset_ = 0;
  bool everyWindowsKind_ = false;
  bool refused_ = false;      // a header the engine's reader reads but whose rows it refuses
  bool masked_ = false;       // other bit fields: ReadMaskedRows
  uint32_t masks_[3] = {};    // red, green, blue
};

class VPICTImageReader : public VImageReader {
 public:
  using VImageReader::VImageReader;
  int32_t ReadHeader() override { return -1; }
  int32_t ReadImage(PixelMap&, int32_t flags, int32_t, int32_t) override { return (flags & kReadPixels) ? -1 : 0; }
};
