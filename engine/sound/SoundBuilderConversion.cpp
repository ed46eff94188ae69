/*
 * Converts a source sound into the raw "RSX " form inside the build archive. Convert opens the
 * source as a media stream and lets the stream write itself at the archive's current position. The
 * archive's position before and after the write gives the bytes stored. When the write succeeds on
 * a source cut inside its sample data, NoteCutSound adds a damaged-source entry saying how many
 * samples were kept. Registration hands one static instance to the builder under the sound code.
 */
#include "engine/sound/SoundBuilderConversion.h"

#include <memory>
#include <string>

#include "engine/core/MediaTypes.h"
#include "engine/sound/AudioDecoder.h"
#include "engine/sound/MediaAudioStream.h"
#include "engine/sound/RawSoundReader.h"
#include "engine/sound/SoundDecoding.h"
#include "engine/sound/SoundWriter.h"

namespace {

// A sound file cut inside its sample data: what is missing, and the samples
// of one channel that the medium holds (the stored bytes after the header).
void NoteCutSound(ConversionContext& context, MediaAudioStream& stream, int64_t storedBytes) {
  const int64_t missing = stream.GetMissingDataBytes();
  if (missing <= 0 || context.damaged == nullptr) return;
  std::unique_ptr<VAudioDecoder> decoder(stream.CreateDecoder());
  // Frames in the stored bytes past the header, in the format the raw writer stores: for example,
  // 16-bit stereo (4-byte frames) with 4014 bytes stored and a 14-byte header gives 1000 samples.
  // With no decoder the count is 0.
  const int64_t samples =
      decoder ? VRawSoundWriter::StoredFormat(decoder->GetFormat()).FramesInBytes(storedBytes - VRawSoundReader::kHeaderBytes)
              : 0;
  VString path;
  context.sourceSpec.GetPathWithSlashes(path);
  DamagedSource damaged;
  // An empty path is used when the spec yields no characters.
  damaged.file = path.GetChars() != nullptr ? path.GetChars() : "";
  damaged.damage = DescribeMissingSoundData(missing);
  damaged.held = "the " + std::to_string(samples) + " samples before the cut";
  context.damaged->push_back(damaged);
}

}  // namespace

bool SoundBuilderConversion::Convert(ConversionContext& context, BuildRecord& record) {
  EnsureStandardSoundCodecs();
  auto* stream = new MediaAudioStream(context.sourceSpec, kUnknownFileType);
  // The position is taken before the write, so the later difference is exactly what WriteSound
  // appended.
  const int64_t before = context.archive->GetPosition();
  const int32_t result = stream->HasReader() ? stream->WriteSound(*context.archive, MakeTypeCode("RSX ")) : -1;
  if (result == 0) NoteCutSound(context, *stream, context.archive->GetPosition() - before);
  // The stream is released only after NoteCutSound, which still reads its missing bytes and makes
  // a decoder from it.
  stream->Release();
  if (result != 0) {
    context.log->Text("Build aborted: An error occurred when reading/converting/writing the audio file").LineEnd();
    return false;
  }
  record.entry.type = MakeTypeCode("RSX ");
  return true;
}

void RegisterSoundBuilderConversion() {
  // A function-local static outlives every call, so the pointer handed to the registry stays
  // valid.
  static SoundBuilderConversion conversion;
  SetBuilderConversion(kSoundCode, &conversion);
}
