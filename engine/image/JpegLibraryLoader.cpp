#include "engine/image/JpegLibraryLoader.h"

// libjpeg's headers need the declarations of <stdio.h> first.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/archive/ArchiveServices.h"
#include "engine/archive/MediaArchive.h"
#include "engine/core/Memory.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "engine/core/VFileSpec.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VPicture.h"
#include "engine/image/ImageRegistry.h"
#include "engine/image/JpegKernels.h"
#include "engine/image/VJPEGImageReader.h"
#include "platform/MessageBox.h"

namespace {

// libjpeg's error manager followed by the recovery point of the call in progress.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf recovery;
};

// The memory source: libjpeg's source manager, then (unused here) a file
// handle, the start of the data block and the start-of-data flag; the data
// not yet handed to libjpeg, their end, and the most handed out at a time.
struct JpegMemorySource {
  jpeg_source_mgr pub;
  FILE* file;
  const JOCTET* start;
  uint8_t startOfData;
  const JOCTET* rest;
  const JOCTET* end;
  size_t piece;
};

// libjpeg-turbo decodes an MCU on its fast Huffman path only while the worst
// case of the whole MCU (512 bytes a block) is in its buffer, and that path
// takes a bad code (longer than 16 bits) for zero without a warning; pieces
// shorter than one block's worst case keep every MCU on the path that warns.
constexpr size_t kEveryCodePiece = 511;

// Large pictures are refused by libjpeg (its memory error) before they can
// take the process's memory: the application's pictures are far smaller.
constexpr long kMaxJpegMemory = 256L * 1024 * 1024;
// Media larger than this are not read into memory.
constexpr uint32_t kMaxJpegData = 64u * 1024 * 1024;

struct JpegState {
  jpeg_decompress_struct decompressor;
  JpegErrorManager errors;
  bool created = false;
  uint32_t dataLength = 0;
  uint8_t* data = nullptr;
  uint32_t outputWidth = 0;
  uint32_t outputHeight = 0;
  JSAMPARRAY rowBuffer = nullptr;
  // CMYK pictures: the row after conversion to red, green, blue.
  JSAMPARRAY rgbBuffer = nullptr;
  PixelMap* decodingMap = nullptr;
  std::string failureReason;
  // The last failure was the data running out before their end-of-image marker.
  bool dataEndedEarly = false;
  // libjpeg's warnings in the decode under way (or the last one).
  JpegDamage damage;
  // Rows are being decoded (ReadJpegLines): a warning then has a row.
  bool readingRows = false;
  // The header was read: from here on data that run out end with an
  // end-of-image marker of the source's own (libjpeg's warning "Premature
  // end of JPEG file"), as djpeg's source ends them.
  bool headerRead = false;
  bool endMarkerInserted = false;
  // Of libjpeg's warnings, whether all were of the kinds that leave every
  // row decoded (bytes before a marker that belong to no block, the file's
  // end where the end-of-image marker belongs), and the count and marker of
  // the extraneous bytes.
  bool onlyDataEndWarnings = true;
  int64_t extraneousBytes = 0;
  int32_t markerAfterExtraneous = -1;
  // libjpeg's warnings of bytes between the header's segments (before the
  // scan): the first one's count and marker, and how many.
  int64_t headerExtraneous = 0;
  int32_t headerExtraneousMarker = -1;
  int32_t headerExtraneousRuns = 0;
  // The warnings but those of the header's extraneous bytes: the damage of
  // the picture data.
  JpegDamage dataDamage;
  // The marker that stopped the scan's data (libjpeg's first data warning
  // "premature end of data segment": the rows after it decode from no data),
  // else -1; and whether the other data warnings are only those of the
  // bytes libjpeg then passed over up to the next marker.
  int32_t stopMarker = -1;
  bool onlyStopWarnings = true;
  // DecodeJpegWithLibrary is under way: a scan whose data stopped at a
  // marker libjpeg does not know keeps its rows (see FinishJpegDecompress).
  bool keepRowsAtUnknownStopMarker = false;
  // The error that ended the last libjpeg call was that marker's (see
  // IsUnknownStopMarker).
  bool errorAtUnknownStopMarker = false;
};

JpegState gJpeg;

// Runs one libjpeg call with the recovery point set in this frame, which
// holds no C++ objects (the call is a lambda capturing references only), so
// the jump back from JpegErrorExit skips nothing that needs destroying.
// True when the call returned, false when libjpeg reported a fatal error.
template <class Call>
__attribute__((noinline)) bool GuardedCall(Call call) {
  if (setjmp(gJpeg.errors.recovery) != 0) return false;
  call();
  return true;
}

// Nothing of libjpeg's is printed: its errors reach JpegErrorExit, its
// warnings NoteJpegMessage.
void SilentOutputMessage(j_common_ptr) {}

// The first row of the MCU row libjpeg is decoding, or -1 outside the rows.
int32_t RowOfWarning(j_common_ptr cinfo, int code) {
  // The file's end where its end-of-image marker belongs comes after the
  // data of every row (a scan that needs more fails in NoteJpegMessage): it
  // has no row.
  if (!gJpeg.readingRows || code == JWRN_JPEG_EOF) return -1;
  // input_iMCU_row counts the MCU rows completed: the one being decoded.
  // The output is not scaled, so an MCU row is max_v_samp_factor blocks of
  // DCTSIZE rows.
  const auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
  const uint64_t row = uint64_t{decompressor->input_iMCU_row} *
                       static_cast<uint64_t>(decompressor->max_v_samp_factor) * DCTSIZE;
  return static_cast<int32_t>(std::min<uint64_t>(row, decompressor->output_height));
}

// Counts a warning in `damage`, keeping the first one's text and row.
void CountWarning(JpegDamage& damage, j_common_ptr cinfo, int code) {
  if (damage.warnings++ > 0) return;
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  damage.firstWarning = text;
  damage.row = RowOfWarning(cinfo, code);
}

// libjpeg's messages: trace messages (shown only at a trace level, none set
// here) are dropped; warnings, corrupt data that libjpeg decodes on, are
// counted (num_warnings too, as libjpeg's own handler does) and the first
// one's text and row kept for GetJpegDamage; they are also sorted for
// DecodeJpegWithLibrary's account of the damage.
void NoteJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_HIT_MARKER && gJpeg.endMarkerInserted) {
    // The scan needs data past the file's end: the file is cut inside the
    // picture, which is not made.
    gJpeg.dataEndedEarly = true;
    ERREXIT(cinfo, JERR_INPUT_EMPTY);
  }
  ++cinfo->err->num_warnings;
  CountWarning(gJpeg.damage, cinfo, code);
  if (code == JWRN_EXTRANEOUS_DATA && !gJpeg.headerRead) {
    // Between the header's segments: libjpeg passed them over to the marker.
    if (gJpeg.headerExtraneousRuns++ == 0) {
      gJpeg.headerExtraneous = cinfo->err->msg_parm.i[0];
      gJpeg.headerExtraneousMarker = cinfo->err->msg_parm.i[1];
    }
    return;
  }
  if (code == JWRN_EXTRANEOUS_DATA && gJpeg.extraneousBytes == 0) {
    // After the scan's data.
    gJpeg.extraneousBytes = cinfo->err->msg_parm.i[0];
    gJpeg.markerAfterExtraneous = gJpeg.endMarkerInserted ? -1 : cinfo->err->msg_parm.i[1];
  } else if (code != JWRN_JPEG_EOF) {
    gJpeg.onlyDataEndWarnings = false;
  }
  if (code == JWRN_HIT_MARKER && gJpeg.dataDamage.warnings == 0) {
    gJpeg.stopMarker = reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker;
  } else if (code != JWRN_EXTRANEOUS_DATA || gJpeg.stopMarker < 0) {
    gJpeg.onlyStopWarnings = false;
  }
  CountWarning(gJpeg.dataDamage, cinfo, code);
}

// libjpeg's error while DecodeJpegWithLibrary finishes a picture whose rows
// are all decoded: the marker that stopped the scan's data, which libjpeg
// refuses as it reads the markers after the scan ("Unsupported marker
// type"). djpeg has written every row by then; so has the decode.
bool IsUnknownStopMarker(j_common_ptr cinfo) {
  if (!gJpeg.keepRowsAtUnknownStopMarker || !cinfo->is_decompressor || gJpeg.stopMarker < 0) return false;
  const auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
  return cinfo->err->msg_code == JERR_UNKNOWN_MARKER && cinfo->err->msg_parm.i[0] == gJpeg.stopMarker &&
         decompressor->output_height > 0 && decompressor->output_scanline >= decompressor->output_height;
}

// After a libjpeg error: the decompressor is destroyed, the rows decoded so
// far are dropped and the data block is freed.
void AbandonJpegDecode() {
  if (gJpeg.created) {
    jpeg_destroy_decompress(&gJpeg.decompressor);
    gJpeg.created = false;
  }
  gJpeg.rowBuffer = nullptr;
  gJpeg.rgbBuffer = nullptr;
  delete gJpeg.decodingMap;
  gJpeg.decodingMap = nullptr;
  FreeJpegData();
}

// A picture refused after the header was read (not a libjpeg error): the
// reason is shown like libjpeg's messages, and the decode abandoned.
void RefuseJpegDecode(const char* reason) {
  gJpeg.failureReason = reason;
  platform::ShowMessageBox("JPEG Fatal Error", reason, platform::MessageBoxIcon::kNone);
  AbandonJpegDecode();
}

// ---- The memory source

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegMemorySource*>(cinfo->src)->startOfData = 1;
}

// The next piece of the block; asking for more once the whole block was
// handed out means the data ended before their end-of-image marker. In the
// header that is an error; after it the source gives an end-of-image marker
// of its own with libjpeg's warning, as djpeg's source does: a file whose
// data reach every row is decoded whole, one cut inside a scan fails when
// the scan asks for bits past the end (NoteJpegMessage).
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  auto* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  if (src->rest == src->end) {
    if (!gJpeg.headerRead || gJpeg.endMarkerInserted) {
      gJpeg.dataEndedEarly = true;
      ERREXIT(cinfo, JERR_INPUT_EMPTY);
      return FALSE;
    }
    gJpeg.endMarkerInserted = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEndOfImage;
    src->pub.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  const size_t count = std::min(src->piece, static_cast<size_t>(src->end - src->rest));
  src->pub.next_input_byte = src->rest;
  src->pub.bytes_in_buffer = count;
  src->rest += count;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count < 1) return;
  jpeg_source_mgr* src = cinfo->src;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    (void)src->fill_input_buffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// ---- Rows

// The channel each byte of a 32-bit layout takes (-1: the unused byte, 0).
constexpr int8_t kSpreadRGBX[4] = {0, 1, 2, -1};
constexpr int8_t kSpreadBGRX[4] = {2, 1, 0, -1};
constexpr int8_t kSpreadXRGB[4] = {-1, 0, 1, 2};
constexpr int8_t kSpreadXBGR[4] = {-1, 2, 1, 0};

uint8_t NearestIndex(const ColorTableData& palette, uint8_t r, uint8_t g, uint8_t b) {
  if (palette.nearestIndex) return palette.nearestIndex[NearestIndexKey(r, g, b)];
  const int32_t index = FindNearestColorIndex(palette, VRGBColor(r, g, b));
  return static_cast<uint8_t>(index < 0 ? 0 : index);
}

}  // namespace

void ConvertJpegRgbRow(const uint8_t* rgb, uint8_t* d, int32_t width, uint16_t pixelFormat,
                       const ColorTableData* palette) {
  if (!rgb || !d) return;
  const bool bigEndian = (pixelFormat & 0x8000) == 0;
  // One loop per layout, chosen once per row: a whole panorama's rows go
  // through here. The 16- and 32-bit layouts, the screens' own, go through
  // the vector kernels.
  const auto each = [&](auto store) {
    for (int32_t x = 0; x < width; ++x, rgb += 3) store(x, rgb[0], rgb[1], rgb[2]);
  };
  switch (pixelFormat & 0x7FFF) {
    case kFormat555:
      JpegPackRow16(rgb, d, width, false, bigEndian);
      break;
    case kFormat565:
      JpegPackRow16(rgb, d, width, true, bigEndian);
      break;
    case kFormatRGB24:
      std::memcpy(d, rgb, static_cast<size_t>(width > 0 ? width : 0) * 3);
      break;
    case kFormatBGR24:
      each([&](int32_t x, uint8_t r, uint8_t g, uint8_t b) { d[3 * x] = b, d[3 * x + 1] = g, d[3 * x + 2] = r; });
      break;
    case kFormatRGBX32:
      JpegSpreadRow32(rgb, d, width, kSpreadRGBX);
      break;
    case kFormatBGRX32:
      JpegSpreadRow32(rgb, d, width, kSpreadBGRX);
      break;
    case kFormatXRGB32:
      JpegSpreadRow32(rgb, d, width, kSpreadXRGB);
      break;
    case kFormatXBGR32:
      JpegSpreadRow32(rgb, d, width, kSpreadXBGR);
      break;
    case kFormatGrey8:
      each([&](int32_t x, uint8_t r, uint8_t g, uint8_t b) {
        d[x] = static_cast<uint8_t>((r * 19595 + g * 38470 + b * 7471 + 32768) >> 16);
      });
      break;
    case kFormatIndexed8:
      if (!palette || !palette->colors) return;
      each([&](int32_t x, uint8_t r, uint8_t g, uint8_t b) { d[x] = NearestIndex(*palette, r, g, b); });
      break;
    default:
      return;
  }
}

void ConvertJpegCmykRow(const uint8_t* cmyk, uint8_t* rgb, int32_t width) {
  if (!cmyk || !rgb) return;
  for (int32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const uint32_t k = cmyk[3];
    // round(ink x k / 255), exactly, in integers.
    for (int32_t c = 0; c < 3; ++c) {
      const uint32_t v = cmyk[c] * k + 128;
      rgb[c] = static_cast<uint8_t>((v + (v >> 8)) >> 8);
    }
  }
}

void ConvertJpegGreyRow(const uint8_t* grey, uint8_t* destination, int32_t width, uint16_t pixelFormat,
                        const ColorTableData* palette) {
  if (!grey || !destination) return;
  if ((pixelFormat & 0x7FFF) == kFormatGrey8) {
    std::memcpy(destination, grey, static_cast<size_t>(width > 0 ? width : 0));
    return;
  }
  // Every other layout takes the grey as equal red, green and blue.
  uint8_t rgb[3 * 64];
  for (int32_t x = 0; x < width; x += 64) {
    const int32_t n = width - x < 64 ? width - x : 64;
    for (int32_t i = 0; i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[x + i];
    const int32_t bytes = (pixelFormat & 0x7FFF) <= kFormat565 ? 2 : ((pixelFormat & 0x7FFF) <= kFormatBGR24 ? 3 : 4);
    const int32_t step = (pixelFormat & 0x7FFF) == kFormatIndexed8 ? 1 : bytes;
    ConvertJpegRgbRow(rgb, destination + x * step, n, pixelFormat, palette);
  }
}

void SetJpegMemorySource(jpeg_decompress_struct* cinfo, const uint8_t* data, uint32_t length, JpegCodeCheck check) {
  if (!cinfo->src) {
    cinfo->src = static_cast<jpeg_source_mgr*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
  }
  auto* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  const size_t size = data ? length : 0;
  src->piece = check == JpegCodeCheck::kEveryCode ? kEveryCodePiece : size;
  src->pub.next_input_byte = data;
  src->pub.bytes_in_buffer = std::min(src->piece, size);
  src->file = nullptr;
  src->start = data;
  src->startOfData = 0;
  src->rest = src->end = data;
  if (data) {
    src->rest += src->pub.bytes_in_buffer;
    src->end += size;
  }
}

void JpegErrorExit(jpeg_common_struct* cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  gJpeg.failureReason = text;
  // The marker that stopped the scan's data, refused once every row is
  // decoded: no box, FinishJpegDecompress keeps the rows.
  gJpeg.errorAtUnknownStopMarker = IsUnknownStopMarker(cinfo);
  if (!gJpeg.errorAtUnknownStopMarker) {
    platform::ShowMessageBox("JPEG Fatal Error", text, platform::MessageBoxIcon::kNone);
  }
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

bool FreeJpegData() {
  gJpeg.dataLength = 0;
  FreeMemory(gJpeg.data);
  gJpeg.data = nullptr;
  return true;
}

bool SetJpegData(const uint8_t* data, uint32_t length) {
  FreeJpegData();
  if (length == 0) return true;
  if (!data || length > kMaxJpegData) return false;
  gJpeg.data = static_cast<uint8_t*>(AllocateMemory(static_cast<int32_t>(length)));
  if (!gJpeg.data) return false;
  std::memcpy(gJpeg.data, data, length);
  gJpeg.dataLength = length;
  return true;
}

bool LoadJpegData(uint16_t mediaId) {
  FreeJpegData();
  MediaArchive* archive = GetArchiveForMedia(mediaId);
  if (!archive) return false;
  VFile file;
  uint32_t type = MakeTypeCode("JPEG");
  MediaEntry entry;
  if (!archive->OpenMedia(mediaId, file, type, &entry)) return false;
  if (entry.size > kMaxJpegData) return false;
  if (entry.size == 0) return true;
  gJpeg.data = static_cast<uint8_t*>(AllocateMemory(static_cast<int32_t>(entry.size)));
  if (!gJpeg.data) return false;
  gJpeg.dataLength = entry.size;
  if (file.Read(gJpeg.data, static_cast<int32_t>(entry.size)) != static_cast<int32_t>(entry.size)) {
    FreeJpegData();
    return false;
  }
  return true;
}

namespace {

// Makes the program-wide decompressor with this file's error handling and
// reads the header of `length` bytes at `data`: false (the decompressor
// gone again) on a libjpeg error.
bool CreateDecompressorAndReadHeader(const uint8_t* data, uint32_t length, JpegCodeCheck check) {
  gJpeg.failureReason.clear();
  gJpeg.dataEndedEarly = false;
  gJpeg.damage = JpegDamage{};
  gJpeg.headerRead = gJpeg.endMarkerInserted = false;
  gJpeg.onlyDataEndWarnings = true;
  gJpeg.extraneousBytes = 0;
  gJpeg.markerAfterExtraneous = -1;
  gJpeg.headerExtraneous = 0;
  gJpeg.headerExtraneousMarker = -1;
  gJpeg.headerExtraneousRuns = 0;
  gJpeg.dataDamage = JpegDamage{};
  gJpeg.stopMarker = -1;
  gJpeg.onlyStopWarnings = true;
  gJpeg.errorAtUnknownStopMarker = false;
  jpeg_decompress_struct* cinfo = &gJpeg.decompressor;
  std::memset(cinfo, 0, sizeof *cinfo);
  cinfo->err = jpeg_std_error(&gJpeg.errors.pub);
  gJpeg.errors.pub.error_exit = JpegErrorExit;
  gJpeg.errors.pub.emit_message = NoteJpegMessage;
  gJpeg.errors.pub.output_message = SilentOutputMessage;

  if (!GuardedCall([&] { jpeg_create_decompress(cinfo); })) return false;
  gJpeg.created = true;
  cinfo->mem->max_memory_to_use = kMaxJpegMemory;
  if (!GuardedCall([&] {
        SetJpegMemorySource(cinfo, data, length, check);
        jpeg_read_header(cinfo, TRUE);
        gJpeg.headerRead = true;
      })) {
    jpeg_destroy_decompress(cinfo);
    gJpeg.created = false;
    return false;
  }
  return true;
}

}  // namespace

bool ReadJpegPictureSize(const uint8_t* data, uint32_t length, uint32_t& width, uint32_t& height) {
  width = height = 0;
  if (gJpeg.decodingMap || gJpeg.rowBuffer || gJpeg.created || data == nullptr || length == 0) return false;
  if (!CreateDecompressorAndReadHeader(data, length, JpegCodeCheck::kFastPath)) return false;
  width = gJpeg.decompressor.image_width;
  height = gJpeg.decompressor.image_height;
  jpeg_destroy_decompress(&gJpeg.decompressor);
  gJpeg.created = false;
  return true;
}

bool StartJpegDecompress(JpegCodeCheck check) {
  if (gJpeg.decodingMap || gJpeg.rowBuffer || gJpeg.created) return false;
  if (!CreateDecompressorAndReadHeader(gJpeg.data, gJpeg.dataLength, check)) {
    AbandonJpegDecode();
    return false;
  }
  jpeg_decompress_struct* cinfo = &gJpeg.decompressor;
  // The size is known from the header: nothing is allocated for a picture
  // over the engine's limit.
  if (uint64_t{cinfo->image_width} * cinfo->image_height > static_cast<uint64_t>(kMaxImagePixels)) {
    RefuseJpegDecode("size over the limit");
    return false;
  }
  // CMYK and YCCK (Adobe's inverted inks) come out as CMYK rows, turned
  // into RGB here as djpeg does; every other space libjpeg names gives
  // greyscale or RGB.
  const bool inks = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  if (inks) cinfo->out_color_space = JCS_CMYK;
  const bool started = GuardedCall([&] {
    jpeg_start_decompress(cinfo);
    gJpeg.outputWidth = cinfo->output_width;
    gJpeg.outputHeight = cinfo->output_height;
    gJpeg.rowBuffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  cinfo->output_width * cinfo->output_components, 1);
    if (inks) {
      gJpeg.rgbBuffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                    cinfo->output_width * 3, 1);
    }
  });
  if (!started) {
    AbandonJpegDecode();
    return false;
  }
  const int32_t components = cinfo->output_components;
  if (!(components == 1 || components == 3 || (inks && components == 4))) {
    RefuseJpegDecode("unsupported colour space");
    return false;
  }

  const int32_t previousDepth = PixelMap::SetDefaultPixelDepth(0);
  const int16_t previousKind = PixelMap::SetDefaultStorageKind(PixelMap::kStorageMemory);
  gJpeg.decodingMap = new PixelMap(VRect(0, 0, static_cast<int32_t>(gJpeg.outputWidth),
                                         static_cast<int32_t>(gJpeg.outputHeight)),
                                   0, nullptr, nullptr, nullptr, PixelMap::kStorageDefault, 1, 0);
  PixelMap::SetDefaultStorageKind(previousKind);
  PixelMap::SetDefaultPixelDepth(previousDepth);
  if (!gJpeg.decodingMap->HasStorage()) {
    RefuseJpegDecode("out of memory");
    return false;
  }
  gJpeg.decodingMap->ClearAttributes();
  gJpeg.decodingMap->SetDibSection(false);
  // Every row's pixels are written by the decode, and a picture is made only
  // once all rows are there: only the padding at the rows' ends is cleared,
  // not the whole map (a panorama's map is several megabytes).
  PixelMap& map = *gJpeg.decodingMap;
  PixelMapLock lock(&map);
  const int32_t used = map.GetWidth() * ((map.GetDepth() + 7) / 8);
  const int32_t padding = map.GetRowBytes() - used;
  if (padding > 0 && map.GetPixels() != nullptr) {
    for (int32_t y = 0; y < map.GetHeight(); ++y) {
      std::memset(map.GetPixelAddress(VPoint(0, y)) + used, 0, static_cast<size_t>(padding));
    }
  }
  return true;
}

bool ReadJpegLines(int32_t count) {
  if (count < 1 || !gJpeg.decodingMap || !gJpeg.rowBuffer || !gJpeg.created) return false;
  jpeg_decompress_struct* cinfo = &gJpeg.decompressor;
  bool failed = false;
  {
    PixelMap& map = *gJpeg.decodingMap;
    PixelMapLock lock(&map);
    VColorTable* table = map.GetDepth() == 8 ? map.PeekColorTable() : nullptr;
    ColorTableData palette;
    if (table) palette = table->GetColorTableData(true);
    const bool writable = map.GetPixels() != nullptr;
    if (!writable) gJpeg.failureReason = "out of memory";
    int32_t read = 0;
    gJpeg.readingRows = true;
    while (cinfo->output_scanline < cinfo->output_height && read < count) {
      if (!GuardedCall([&] { jpeg_read_scanlines(cinfo, gJpeg.rowBuffer, 1); })) {
        failed = true;
        break;
      }
      ++read;
      if (!writable) {
        failed = true;
        break;
      }
      uint8_t* row = map.GetPixelAddress(VPoint(0, static_cast<int32_t>(cinfo->output_scanline) - 1));
      if (cinfo->output_components == 4 && gJpeg.rgbBuffer) {
        ConvertJpegCmykRow(gJpeg.rowBuffer[0], gJpeg.rgbBuffer[0], static_cast<int32_t>(gJpeg.outputWidth));
        ConvertJpegRgbRow(gJpeg.rgbBuffer[0], row, static_cast<int32_t>(gJpeg.outputWidth), map.GetPixelFormat(),
                          table ? &palette : nullptr);
      } else if (cinfo->output_components == 3) {
        ConvertJpegRgbRow(gJpeg.rowBuffer[0], row, static_cast<int32_t>(gJpeg.outputWidth), map.GetPixelFormat(),
                          table ? &palette : nullptr);
      } else if (cinfo->output_components == 1) {
        ConvertJpegGreyRow(gJpeg.rowBuffer[0], row, static_cast<int32_t>(gJpeg.outputWidth), map.GetPixelFormat(),
                           table ? &palette : nullptr);
      }
    }
    gJpeg.readingRows = false;
  }
  if (failed) {
    AbandonJpegDecode();
    return false;
  }
  return true;
}

bool FinishJpegDecompress() {
  if (!gJpeg.created) return false;
  const uint32_t remaining = GetJpegRemainingLines();
  if (remaining > 0 && !ReadJpegLines(static_cast<int32_t>(remaining))) return false;
  if (!GuardedCall([&] { jpeg_finish_decompress(&gJpeg.decompressor); })) {
    if (!gJpeg.errorAtUnknownStopMarker) {
      AbandonJpegDecode();
      return false;
    }
    // The marker that stopped the scan's data, unknown to libjpeg: every row
    // is decoded (djpeg writes them all too); the damage is the scan's stop.
    gJpeg.failureReason.clear();
  }
  jpeg_destroy_decompress(&gJpeg.decompressor);
  gJpeg.created = false;
  gJpeg.rowBuffer = nullptr;  // it went with the decompressor's pools
  return true;
}

VPicture* CreateJpegPicture() {
  gJpeg.rowBuffer = nullptr;
  gJpeg.rgbBuffer = nullptr;
  if (!gJpeg.decodingMap) return nullptr;
  if (gJpeg.created) {
    // The rows are not all there: the picture is not made.
    AbandonJpegDecode();
    return nullptr;
  }
  // The rows were decoded straight into a map of the picture's layout: the
  // picture takes that map over (no second map, no copy).
  PixelMap* map = gJpeg.decodingMap;
  gJpeg.decodingMap = nullptr;
  return new VPicture(map);
}

uint32_t GetJpegOutputWidth() { return gJpeg.outputWidth; }
uint32_t GetJpegOutputHeight() { return gJpeg.outputHeight; }
uint32_t GetJpegRemainingLines() {
  if (!gJpeg.created) return 0;
  return gJpeg.decompressor.output_height - gJpeg.decompressor.output_scanline;
}
bool IsJpegDecompressing() { return gJpeg.created; }
const std::string& GetJpegFailureReason() { return gJpeg.failureReason; }

bool JpegDataEndedEarly() { return gJpeg.dataEndedEarly; }

const JpegDamage& GetJpegDamage() { return gJpeg.damage; }

VPicture* DecodeJpegMedium(uint16_t id) {
  VPicture* picture = nullptr;
  if (LoadJpegData(id) && StartJpegDecompress()) {
    const uint32_t rows = GetJpegOutputHeight();
    if (rows > 0 && ReadJpegLines(static_cast<int32_t>(rows)) && FinishJpegDecompress()) {
      picture = CreateJpegPicture();
    }
  }
  if (picture == nullptr && IsJpegDecompressing()) {
    // Rows missing: this drops the decompressor and its map.
    if (VPicture* partial = CreateJpegPicture()) partial->Release();
  }
  FreeJpegData();
  return picture;
}

namespace {

// The bytes that belong to no block before the marker after the scan, as the
// engine's reader counts them from the last byte of the scan's data. libjpeg
// counts only those it had not already read ahead into its bit buffer (a few
// bytes short, more or fewer by how it was fed); the engine's reader knows
// where the data end. -1 when it cannot decode the file or finds otherwise.
int64_t CountExtraneousBytes(const uint8_t* data, uint32_t length, int32_t marker) {
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), length);
  VFile file;
  auto* object = new VFileObject(VFileSpec(), bytes);
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
  if (!file.Open(VFileObject::kRead)) return -1;
  VJPEGImageReader reader(&file);
  if (reader.ReadHeader() != 0) return -1;
  std::string band;
  const auto room = [&band, &reader](int32_t count) {
    band.resize(static_cast<size_t>(count) * 3 * static_cast<size_t>(reader.GetWidth(0)));
    return reinterpret_cast<uint8_t*>(band.data());
  };
  if (reader.ReadRgbRows(16, room) != 0) return -1;
  const JpegDataDamage damage = reader.GetDataDamage();
  if (damage.kind != JpegDataDamage::Kind::kExtraneousBytes || damage.marker != marker) return -1;
  return damage.extraneous;
}

// What libjpeg's warnings in the decode of `data` tell of them, in the terms
// the engine's reader tells them where they leave every row decoded.
JpegDataDamage DescribeLibraryDamage(const uint8_t* data, uint32_t length, int32_t height) {
  JpegDataDamage damage;
  damage.height = height;
  const JpegDamage& warned = gJpeg.dataDamage;
  if (warned.warnings == 0) {
    // Only bytes between the header's segments, if any: every row is whole.
    if (gJpeg.headerExtraneousRuns > 0) {
      damage.kind = JpegDataDamage::Kind::kHeaderExtraneousBytes;
      damage.extraneous = gJpeg.headerExtraneous;
      damage.marker = gJpeg.headerExtraneousMarker;
      damage.runs = gJpeg.headerExtraneousRuns;
    }
    return damage;
  }
  if (gJpeg.onlyDataEndWarnings && gJpeg.extraneousBytes > 0) {
    damage.kind = JpegDataDamage::Kind::kExtraneousBytes;
    damage.marker = gJpeg.markerAfterExtraneous;
    const int64_t counted = CountExtraneousBytes(data, length, damage.marker);
    damage.extraneous = counted > 0 ? counted : gJpeg.extraneousBytes;
    return damage;
  }
  if (gJpeg.onlyDataEndWarnings && gJpeg.endMarkerInserted) {
    damage.kind = JpegDataDamage::Kind::kNoEndMarker;
    return damage;
  }
  if (gJpeg.stopMarker >= 0 && gJpeg.onlyStopWarnings && warned.row >= 0) {
    // The scan's data stop at a marker, as the engine's reader finds them
    // stop: libjpeg decodes the rows from there on from no data.
    damage.kind = JpegDataDamage::Kind::kStopped;
    damage.row = warned.row;
    return damage;
  }
  damage.kind = JpegDataDamage::Kind::kWarned;
  damage.warning = warned.firstWarning;
  damage.warnings = warned.warnings;
  damage.row = warned.row;
  return damage;
}

}  // namespace

VPicture* DecodeJpegWithLibrary(const uint8_t* data, uint32_t length, JpegDataDamage* damage) {
  if (damage != nullptr) *damage = JpegDataDamage{};
  if (gJpeg.decodingMap || gJpeg.created) return nullptr;
  gJpeg.failureReason.clear();
  gJpeg.dataEndedEarly = false;
  gJpeg.damage = JpegDamage{};
  if (!SetJpegData(data, length)) {
    gJpeg.failureReason = length > kMaxJpegData ? "file too large" : "out of memory";
    return nullptr;
  }
  VPicture* picture = nullptr;
  gJpeg.keepRowsAtUnknownStopMarker = true;
  if (StartJpegDecompress(JpegCodeCheck::kEveryCode) && ReadJpegLines(static_cast<int32_t>(GetJpegOutputHeight())) &&
      FinishJpegDecompress()) {
    picture = CreateJpegPicture();
  }
  gJpeg.keepRowsAtUnknownStopMarker = false;
  if (!picture) AbandonJpegDecode();
  FreeJpegData();
  if (picture != nullptr && damage != nullptr) *damage = DescribeLibraryDamage(data, length, picture->GetHeight());
  return picture;
}
