/*
 * Turns a JpegDataDamage record into the two phrases of a command's warning line: what happened to
 * the data, and what an output made of the decode held of the picture. kNone gives two empty
 * strings; every other kind gives a fixed sentence filled in with the record's numbers.
 */
#include "engine/image/JpegDataDamage.h"

#include <cstdio>

JpegDamageText DescribeJpegDataDamage(const JpegDataDamage& damage) {
  // Shared by the kinds that name a row, e.g. height 480 gives " of 480".
  const std::string of = " of " + std::to_string(damage.height);
  switch (damage.kind) {
    case JpegDataDamage::Kind::kNone:
      return {};
    case JpegDataDamage::Kind::kCutShort:
    case JpegDataDamage::Kind::kStopped:
      // kCutShort and kStopped differ only in the opening words, e.g. kStopped at row 64 of 480
      // reads "its picture data are damaged: they stop at row 64 of 480, ...".
      return {std::string(damage.kind == JpegDataDamage::Kind::kCutShort
                              ? "the file is cut short: its picture data end"
                              : "its picture data are damaged: they stop") +
                  " at row " + std::to_string(damage.row) + of +
                  ", the rows from there on are not all decoded (filled in flat)",
              "the picture as far as it goes"};
    case JpegDataDamage::Kind::kHeaderExtraneousBytes: {
      char name[8];
      // The low byte as two hex digits, e.g. marker 0xDB gives "0xdb"; eight chars hold "0x", two
      // digits and the terminator.
      std::snprintf(name, sizeof name, "0x%02x", static_cast<unsigned>(damage.marker & 0xFF));
      std::string what = "its header is damaged: " + std::to_string(damage.extraneous) + " extraneous byte" +
                         (damage.extraneous == 1 ? "" : "s") + " before marker " + name + " belong" +
                         (damage.extraneous == 1 ? "s" : "") + " to no segment";
      // The run count is added only when there is more than one run.
      if (damage.runs > 1) what += " (" + std::to_string(damage.runs) + " such runs in all)";
      return {what + ", passed over", "the whole picture"};
    }
    case JpegDataDamage::Kind::kExtraneousBytes: {
      char name[8];
      std::snprintf(name, sizeof name, "0x%02x", static_cast<unsigned>(damage.marker & 0xFF));
      // The marker name is used only when marker is not negative; a negative marker means the
      // bytes run to the end of the file.
      return {"its picture data are damaged: " + std::to_string(damage.extraneous) + " extraneous byte" +
                  (damage.extraneous == 1 ? " follows" : "s follow") + " them " +
                  (damage.marker < 0 ? std::string("up to the file's end") : "before marker " + std::string(name)),
              "the whole picture they give"};
    }
    case JpegDataDamage::Kind::kNoEndMarker:
      // djpeg decodes such a file whole too, and warns "Premature end of JPEG file".
      return {"the file is cut short: it ends after the data of every row, without its end-of-image marker",
              "the whole picture they give"};
    case JpegDataDamage::Kind::kWarned: {
      std::string what = "its picture data are damaged: libjpeg warns \"" + damage.warning + "\"";
      // The row is given only when the first warning fell inside the rows (row not -1), and the
      // count only when there were two or more warnings.
      if (damage.row >= 0) what += " at row " + std::to_string(damage.row) + of;
      if (damage.warnings > 1) what += " (" + std::to_string(damage.warnings) + " warnings in all)";
      return {what, "the picture as libjpeg decodes them"};
    }
  }
  // Reached only for a kind value outside the enumerators.
  return {};
}
