/*
 * Writes audio streams to files through a two-step header-then-samples scheme. The base Write
 * sends the stream's format to WriteHeader and then calls WriteSamples. The raw "RSX " writer
 * instead takes its format from a decoder of the stream, so it stores decoded samples. WriteHeader
 * fixes the stored format in target_, and WriteSamples later converts each decoded piece into it,
 * so the two calls must run in that order.
 */
#include "engine/sound/SoundWriter.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/ByteFields.h"
#include "engine/core/MediaTypes.h"
#include "engine/sound/AudioDecoder.h"
#include "engine/sound/AudioStream.h"
#include "engine/sound/RawSoundReader.h"

namespace {
constexpr int32_t kPieceBytes = 32768;
}  // namespace

int32_t VSoundWriter::Write(VAudioStream& stream) {
  if (WriteHeader(stream, stream.GetFormat()) != 0) return -1;
  return WriteSamples(stream);
}

VSoundWriter* CreateSoundWriter(VFile& file, uint32_t typeCode) {
  // "RSX " is the only type with a writer; every other code gets null.
  if (typeCode == MakeTypeCode("RSX ")) return new VRawSoundWriter(file);
  return nullptr;
}

int32_t VRawSoundWriter::Write(VAudioStream& stream) {
  // The samples are those the stream's decoder gives (ADPCM becomes 16-bit).
  std::unique_ptr<VAudioDecoder, void (*)(VAudioDecoder*)> decoder(stream.CreateDecoder(),
                                                                    [](VAudioDecoder* d) { delete d; });
  // Without a decoder there is no decoded format to put in the header.
  if (!decoder) return -1;
  if (WriteHeader(stream, decoder->GetFormat()) != 0) return -1;
  return WriteSamples(stream);
}

VAudioEncodingFormat VRawSoundWriter::StoredFormat(const VAudioEncodingFormat& decoded) {
  // Widths up to 8 are stored as 8-bit unsigned and anything wider as 16-bit signed, so decoded
  // 4-bit data would be stored as 8 bits.
  const int32_t bits = decoded.bits < 9 ? 8 : 16;
  return VAudioEncodingFormat(decoded.rate, bits, decoded.stereo != 0,
                              bits == 8 ? kAudioEncodingUnsigned : kAudioEncodingSigned);
}

int32_t VRawSoundWriter::WriteHeader(VAudioStream& /*stream*/, const VAudioEncodingFormat& sampleFormat) {
  target_ = StoredFormat(sampleFormat);
  const int32_t bits = target_.bits;
  uint8_t header[VRawSoundReader::kHeaderBytes] = {'R', 'S', 'X', ' '};
  const auto rate = static_cast<uint32_t>(sampleFormat.rate);
  // The 32-bit rate is split into two 16-bit halves: 44100 is stored as 44100 and 0, and 96000
  // fits in the low half too.
  bytefields::StoreLE16(header + 4, rate & 0xFFFF);
  bytefields::StoreLE16(header + 6, rate >> 16);
  bytefields::StoreLE16(header + 8, static_cast<uint32_t>(bits));
  bytefields::StoreLE16(header + 10, sampleFormat.stereo ? 2u : 1u);
  bytefields::StoreLE16(header + 12, 0);
  return file_.Write(header, sizeof header) == static_cast<int32_t>(sizeof header) ? 0 : -1;
}

int32_t VRawSoundWriter::WriteSamples(VAudioStream& stream) {
  std::unique_ptr<VAudioDecoder, void (*)(VAudioDecoder*)> decoder(stream.CreateDecoder(),
                                                                    [](VAudioDecoder* d) { delete d; });
  if (!decoder) return -1;
  // The stream and the new decoder are both put back at the start, so the samples begin at the
  // first frame whatever earlier reads did.
  stream.Reset(0);
  decoder->Rewind();
  const VAudioEncodingFormat in = decoder->GetFormat();
  if (in.FrameBytes() <= 0) return -1;
  // Pieces hold about 32768 input bytes, and always at least one frame: with 4-byte frames that is
  // 8192 frames.
  const int32_t pieceFrames = std::max(kPieceBytes / in.FrameBytes(), 1);
  // The output buffer is sized for a full piece in the stored format.
  std::vector<uint8_t> out(static_cast<size_t>(target_.BytesForFrames(pieceFrames)));
  for (;;) {
    int32_t frames = pieceFrames;
    bool failed = false;
    uint8_t* data = decoder->Decode(nullptr, frames, target_, failed);
    if (failed) return -1;
    if (!data || frames <= 0) {
      // An empty piece counts as success only at the decoder's end.
      if (decoder->IsAtEnd()) return 0;
      return -1;  // a stream that stops delivering before its end
    }
    // Each piece is converted into the stored format; zero bytes or a short file write ends the
    // write with -1.
    const int32_t bytes = ConvertAudioFormat(data, in, frames, out.data(), target_, frames, 0, nullptr);
    if (bytes <= 0 || file_.Write(out.data(), bytes) != bytes) return -1;
  }
}
