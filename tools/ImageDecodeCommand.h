// The "image" commands of ostrevan-tool: decoding a picture file through the
// engine's reader registry into PPM (and its alpha channel into PGM).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/InputBound.h"

#include "engine/image/JpegDataDamage.h"

class OutputFile;
class VPicture;

// Dispatches "decode FILE OUT [--depth D] [--alpha ALPHA.pgm] [--libjpeg]". Exit code as
// RunTool: 0 success, 1 failure (one line on `err`), 2 a command line not
// understood (one line on `err` naming what, an option given twice among it;
// the caller prints the usage), kExitDamagedInput a picture written from a
// JPEG file whose data are damaged as DescribeJpegDataDamage tells it (data
// that end before the last row, bytes that belong to no block after them, a
// file that ends without its end-of-image marker, damage libjpeg warns of),
// whichever decoder read it (one line on `err` says what, once the output is
// in place). An empty OUT or --alpha is
// refused (1) before anything is read or written. --alpha writes a mask for
// every picture: an opaque one for a picture without an alpha channel.
int RunImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Decodes the bytes read of `input` (`held`, whose name's extension tells the
// kind of picture) at the depth (8, 15, 16, 24, 32, or -1 for the file's own)
// and writes frame 0 as binary PPM to `output`, row by row from the pixel
// map's memory; with `alpha` given, the alpha channel's levels 0..63 scaled
// to 0..255 as binary PGM (255 throughout without a channel). 0, or 1 with one line on `err`
// saying why: the extension names no picture format, the reader's reason
// (damaged data, size over the limit, an unsupported JPEG, with a pointer to
// --libjpeg when libjpeg decodes the file), or the output cannot be written.
// `damage` says, for the caller's warning line, what the decode that made
// the picture found of a JPEG file's damage (DescribeJpegDataDamage) and
// what the output holds, at any depth; "" otherwise.
int DecodeImage(const std::string& input, const HeldInput& held, const OutputFile& output, int32_t depth,
                const OutputFile* alpha, std::string& damage, std::ostream& err);

// Decodes the bytes read of a JPEG file through libjpeg (the application's
// picture path, at 24 bits without a display) with its message boxes held
// back: the picture (the caller releases it), with `damage` saying what that
// decode made of damaged data (DescribeJpegDataDamage: `what` "" when the
// data were whole). Null with `reason` saying why (data that end before the
// picture does are libjpeg's error: a file cut short is said so).
VPicture* DecodeJpegReportingDamage(const HeldInput& held, JpegDamageText& damage, std::string& reason);

// DecodeJpegReportingDamage instead of the registry's reader, written as
// binary PPM (with `alpha`, an opaque mask as PGM). 0 or 1. `damage` says,
// for the caller's warning line, what libjpeg warned of and what the output
// holds; "" when it warned of nothing.
int DecodeJpegThroughLibrary(const std::string& input, const HeldInput& held, const OutputFile& output,
                             const OutputFile* alpha, std::string& damage, std::ostream& err);

// The frame selection that reads a picture file's first picture (what the
// decode command writes): frame 0, or a layered file's merged image.
int32_t FirstPictureSelection(const std::string& path);

// The first picture of the bytes read of `path` (the name tells the kind)
// with the reader flags; null when they hold none. The caller releases it.
VPicture* LoadHeldPicture(const std::string& path, const HeldInput& input, int32_t flags);

// The first picture of the bytes read of `path` with the reader flags, as
// LoadHeldPicture reads it; null when they hold none. A JPEG file's is read
// by the engine's reader held here, which then says what it made of data
// that end early or are followed by bytes that belong to no block
// (`damage`: what, and what `outPath`, the output made from the picture,
// holds of it; "" when nothing): the one decode gives the picture and its
// damage. The caller releases the picture.
VPicture* LoadPictureWithDamage(const std::string& path, const HeldInput& held, int32_t flags,
                                const std::string& outPath, std::string& damage);

// Why the bytes read of a picture file give no picture, in the words of the
// decode command's error line: a note that the extension names no picture
// format, or the reason the reader of its format gives (a JPEG file that
// libjpeg decodes gets a pointer to --libjpeg). `flags` are the reader flags
// of the read that failed.
std::string ExplainUnreadablePicture(const std::string& path, const HeldInput& input, int32_t flags);

