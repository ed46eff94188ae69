// The container atoms that may precede the MPEG data of a movie file: each a
// 32-bit big-endian size (header included) and a four-character type.
// 'moov' and a 'free' right after it are skipped whole, of 'wide' and 'mdat'
// only the 8-byte header; anything else is the MPEG data. Then which reader
// the MPEG data needs.
#pragma once

#include <cstdint>

class VFile;

// Moves the file's window start past the atoms, so that position 0 is the
// MPEG data, and seeks to 0. An atom whose size is below 8 or reaches past
// the end of the file ends the walk (its first byte is taken as the data).
// Answers the bytes skipped.
int64_t SkipMovieAtoms(VFile& file);

// The first four bytes of the MPEG data say which reader it needs.
constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
// The first 32 bits at position 0 (big-endian), or 0 when there are fewer.
uint32_t PeekMovieCode(VFile& file);

// What the MPEG data of a movie is.
enum class MovieStreamKind {
  kSystemStream,      // starts with a pack header
  kVideoStream,       // anything else: read as a video elementary stream
  kTransportStream,   // MPEG transport packets (188 bytes, or 192 with a time code)
  kStreamBehindBytes, // a system stream behind other bytes (a Video CD's ".DAT" file)
};

// How far into the data a pack header is looked for in data that does not
// begin with one. A Video CD's ".DAT" file puts a RIFF "CDXA" header (44
// bytes) and a 24-byte sector header in front of the first pack, and a track
// may begin with 15 to 30 empty sectors of 2352 bytes (up to about 70 KB).
constexpr int64_t kMovieStreamSearchLimit = 512 * 1024;

// Judges the data at position 0 (after SkipMovieAtoms) by its first four
// bytes: a pack header is a system stream, anything else a video stream,
// whose decoder looks for its first sequence header. Two kinds the video
// path would read as pictures are told apart and not read: transport
// streams (their sync bytes) and system streams behind other bytes (a pack
// header within the search limit before any sequence header). Nothing is
// moved; the file is left at position 0.
MovieStreamKind LocateMovieStream(VFile& file);
