// JPEG pictures decoded by libjpeg (interface 62) for the application's own
// pictures (bubble pictures, sequence pictures): the compressed medium is read
// into memory, fed to libjpeg through a memory source, and its rows written
// straight into a pixel map in the screen's layout, which becomes a VPicture.
//
// One JPEG is decoded at a time (program-wide state, main thread only). The
// calls come in this order: LoadJpegData (or SetJpegData), StartJpegDecompress,
// ReadJpegLines, FinishJpegDecompress, CreateJpegPicture, FreeJpegData.
// Every libjpeg call runs under its own recovery point: a libjpeg error shows
// libjpeg's message in a message box ("JPEG Fatal Error"), destroys the
// decompressor, drops the rows decoded so far and frees the data; the call
// then answers false, and the later calls of the sequence answer false (or
// null) until the next one starts.
// libjpeg's warnings (corrupt data it decodes anyway) show nothing: they are
// counted for the caller (GetJpegDamage). Data that run out after the header
// end with an end-of-image marker of the source's own and libjpeg's warning
// "Premature end of JPEG file", as djpeg's source ends them: a file whose
// data reach every row is decoded whole; one whose scan needs data past the
// file's end fails with "Empty input file" (JpegDataEndedEarly).
#pragma once

#include <cstdint>
#include <string>

#include "engine/graphics/ColorEntries.h"
#include "engine/image/JpegDataDamage.h"

struct jpeg_decompress_struct;
struct jpeg_common_struct;
class VPicture;

// Reads the medium of that id (from the archive that serves it) into the
// data block, freeing any earlier block. False when no archive serves the id,
// the entry does not open or is too large, or fewer bytes arrive.
bool LoadJpegData(uint16_t mediaId);
// Takes a copy of `length` bytes as the data block (tools and tests), freeing
// any earlier block; false when memory is short.
bool SetJpegData(const uint8_t* data, uint32_t length);
// How closely libjpeg reads the entropy-coded data. libjpeg-turbo decodes on
// its fast Huffman path while a whole MCU's worst case is in its buffer, and
// that path takes a bad code for zero without a warning. kFastPath hands it
// the whole data block (the fast path nearly throughout); kEveryCode hands
// it the block in pieces too short for that path, so that every bad code is
// warned of (GetJpegDamage), at some cost in speed. The pixels are the same.
enum class JpegCodeCheck { kFastPath, kEveryCode };

// Sets libjpeg up on the data block, reads the header, starts decompression
// and makes the decoding map (the screen's depth and layout, 24-bit BGR
// without a screen map; plain memory). CMYK and YCCK pictures (Adobe's
// inverted inks) are turned into RGB as djpeg does. False when a decode is
// already under way, on a libjpeg error, for a picture over kMaxImagePixels
// or without memory for its map (see GetJpegFailureReason).
bool StartJpegDecompress(JpegCodeCheck check = JpegCodeCheck::kFastPath);
// Decodes up to `count` rows into the decoding map. False when count < 1,
// without a decode under way, or on a libjpeg error.
bool ReadJpegLines(int32_t count);
// Decodes the remaining rows, finishes and destroys the decompressor. True
// unless no decode was under way or libjpeg failed. Within
// DecodeJpegWithLibrary one error is no failure and shows no box: the
// marker that stopped the scan's data, which libjpeg refuses as unknown when
// it reads on after the last row ("Unsupported marker type"); every row is
// decoded by then, as djpeg writes them all.
bool FinishJpegDecompress();
// The finished picture (the caller owns it; release it), or null when no
// decoding map exists (nothing started, or an error ended the decode). The
// picture takes the decoding map over.
VPicture* CreateJpegPicture();
// Frees the data block; always true.
bool FreeJpegData();

// The size a picture's header gives (libjpeg reads the header only; nothing
// is allocated for the pixels), so a caller can refuse a picture larger than
// it takes before decoding it. False, with a reason (GetJpegFailureReason),
// when libjpeg cannot read the header or a decode is under way. The data
// are read where they are, not copied.
bool ReadJpegPictureSize(const uint8_t* data, uint32_t length, uint32_t& width, uint32_t& height);

uint32_t GetJpegOutputWidth();
uint32_t GetJpegOutputHeight();
// Output height minus the rows decoded so far.
uint32_t GetJpegRemainingLines();
// Whether a decompressor exists (between a successful start and the finish
// or an error).
bool IsJpegDecompressing();
// Why the last decode failed, for a person: libjpeg's message, or one of
// "size over the limit" (more than kMaxImagePixels pixels, refused before
// anything is allocated for them), "unsupported colour space", "out of
// memory", "file too large"; "" after a success. Valid until the next call.
const std::string& GetJpegFailureReason();
// Whether the last decode failed because the data ran out (libjpeg's "Empty
// input file"): in the header, or inside a scan that needed more of them.
bool JpegDataEndedEarly();

// What libjpeg made of damaged data in the last decode: the warnings it gave
// while it decoded on (corrupt data: a scan stopped by a marker, a bad
// Huffman code, bytes before a marker that do not belong there; djpeg's
// warnings, for which it exits with 2). No warning: the data were whole.
// Nothing is shown for them; the picture is made as libjpeg decodes it, and
// the caller decides what the damage means.
struct JpegDamage {
  int32_t warnings = 0;
  // libjpeg's text of the first warning.
  std::string firstWarning;
  // The first row of the MCU row libjpeg was decoding at the first warning,
  // or -1 when it came outside the rows (in the header, or after the last
  // row, while the data up to the end-of-image marker were read).
  int32_t row = -1;
};
// The damage of the last decode (see JpegDamage), from its start on; valid
// until the next decode starts.
const JpegDamage& GetJpegDamage();

// The whole sequence on a block of bytes: the picture (caller releases it)
// or null. The data are copied; the program-wide state is idle afterwards.
// Every code is checked (JpegCodeCheck::kEveryCode): GetJpegDamage then
// tells all libjpeg found damaged, and `damage` (when given, with a picture)
// what the decode made of the data in the terms every decoder tells them
// (bytes before a marker that belong to no block counted as the engine's
// reader counts them, a file that ends without its end-of-image marker after
// the data of every row, scan data that stop at a marker and the row of it,
// bytes between the header's segments), else libjpeg's first warning after
// the header's.
VPicture* DecodeJpegWithLibrary(const uint8_t* data, uint32_t length, JpegDataDamage* damage = nullptr);

// The whole sequence on the medium `id` of the current archive: the picture
// (caller releases it) or null, every step checked; the program-wide state
// is idle afterwards whatever happened. The title's pictures: decoded on
// libjpeg's fast path (JpegCodeCheck::kFastPath), damage shown as decoded.
VPicture* DecodeJpegMedium(uint16_t id);

// Installs the memory source on the decompressor (allocated from libjpeg's
// permanent pool on first use and reused): libjpeg reads the block directly,
// whole or in pieces as `check` asks; running past its end is libjpeg's error
// "Empty input file" in the header, and after it an end-of-image marker of the
// source's own (see above).
void SetJpegMemorySource(jpeg_decompress_struct* decompressor, const uint8_t* data, uint32_t length,
                         JpegCodeCheck check = JpegCodeCheck::kFastPath);
// The error manager's error_exit: shows libjpeg's message and returns to the
// recovery point of the libjpeg call in progress. Never returns.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* decompressor);

// Write one decoded row of `width` pixels into pixel-map memory in the
// layout of `pixelFormat` (5-5-5 and 5-6-5 words big-endian for formats 3
// and 4, little-endian with 0x8000 set; 24- and 32-bit layouts 5 to 10;
// 8-bit grey 11; 8-bit palette 2 through the table's nearest colours, which
// needs `palette`). Rows of other layouts are not written.
void ConvertJpegRgbRow(const uint8_t* rgb, uint8_t* destination, int32_t width, uint16_t pixelFormat,
                       const ColorTableData* palette = nullptr);
// A row of CMYK samples as libjpeg gives them (Adobe's inverted inks: 255 is
// no ink) as red, green, blue: each channel = ink x K / 255, rounded, as
// djpeg writes such pictures.
void ConvertJpegCmykRow(const uint8_t* cmyk, uint8_t* rgb, int32_t width);
void ConvertJpegGreyRow(const uint8_t* grey, uint8_t* destination, int32_t width, uint16_t pixelFormat,
                        const ColorTableData* palette = nullptr);
