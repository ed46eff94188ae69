// What a decode of a JPEG file made of damaged data, and the one way it is
// told. Both decoders fill it: the engine's reader (VJPEGImageReader) and the
// libjpeg path (JpegLibraryLoader); every command that decodes a JPEG file
// tells the damage through DescribeJpegDataDamage, so one file gives one line
// whichever decoder read it.
#pragma once

#include <cstdint>
#include <string>

struct JpegDataDamage {
  enum class Kind {
    kNone,             // the data reached every row and the end-of-image marker after them
    kCutShort,         // the file ends inside the picture data: rows from `row` on are not all decoded
    kStopped,          // the data stop (a marker, damaged codes) at `row`: the rows from there on are not all decoded
    kExtraneousBytes,  // every row decoded; `extraneous` bytes that belong to no block follow the data
    kNoEndMarker,      // every row decoded; the file ends where the data do, without its end-of-image marker
    kWarned,           // libjpeg decoded on through damage it warned of (`warning`, `warnings`, `row`)
    kHeaderExtraneousBytes,  // every row decoded; `extraneous` bytes that belong to no segment lie before
                             // `marker` in the header (passed over, as libjpeg passes them), in `runs` places
  };
  Kind kind = Kind::kNone;
  // The picture's rows.
  int32_t height = 0;
  // kCutShort, kStopped: the first row of the MCU row where the data end.
  // kWarned: the row of the first warning, or -1 outside the rows.
  int32_t row = -1;
  // kExtraneousBytes: how many, counted from the last byte of the scan's data
  // to the marker after them (fill bytes before the marker not counted), and
  // that marker (0xD9 the end of the image), or -1 when they run to the
  // file's end.
  // kHeaderExtraneousBytes: the first run of them between the header's
  // segments, counted as libjpeg counts them (a byte that is not 0xFF one, a
  // stuffed 0xFF 0x00 two, fill bytes before the marker none), and the marker
  // after it; `runs` how many such runs the header holds.
  int64_t extraneous = 0;
  int32_t marker = -1;
  int32_t runs = 0;
  // kWarned: libjpeg's text of its first warning, and how many it gave.
  std::string warning;
  int32_t warnings = 0;
};

// The words of the commands' warning lines for a decode's damage: `what`
// happened to the data ("" for none) and what an output made of the decode
// `held` of the picture. Every kind but kNone is damage: a command that
// wrote an output from such a decode ends with kExitDamagedInput. Damage of
// the picture data is told before bytes that lie between the header's
// segments: a decode that found both tells the first.
struct JpegDamageText {
  std::string what;
  std::string held;
};
JpegDamageText DescribeJpegDataDamage(const JpegDataDamage& damage);
