// Display ordering and error recovery around the video decoder.
#include "engine/mpeg/VideoStreamDecoder.h"

#include "engine/mpeg/MPEGExceptions.h"
#include "engine/mpeg/VBitstream.h"

VideoStreamDecoder::VideoStreamDecoder(VBitstream& bitstream, int32_t poolSize)
    : bitstream_(bitstream), poolSize_(poolSize < 4 ? 4 : poolSize) {}

bool VideoStreamDecoder::Start() {
  try {
    decoder_.StartSequence(&bitstream_);
    decoder_.AllocatePictures(poolSize_);
    started_ = true;
  } catch (const VBitstreamEmptyException&) {
    return false;
  } catch (const VMPEGException& e) {
    startError_ = e.what();
    return false;
  }
  return true;
}

VideoStreamDecoder::PicturePtr VideoStreamDecoder::DecodeNext() {
  while (started_ && !ended_) {
    // The data may end here, between frames, or while the slices of a
    // picture not decoded are passed over (where no end can be told from a
    // cut); anywhere else (inside a header or a picture, or between the two
    // fields of a frame) the stream is cut short.
    bool mayEnd = bitstream_.IsSourceEnded() && bitstream_.GetBitsLeft() == 0;
    try {
      if (!decoder_.ReadHeaders()) {
        ended_ = true;
        break;
      }
      decoder_.ParsePictureHeader();
      const bool decodable = decoder_.CanDecodePicture();
      if (!decodable) ++pictureErrors_;
      mayEnd = true;
      decoder_.DecodeOrSkipPicture(decodable);
      if (decodable && decoder_.IsPictureCutShort()) cutShort_ = true;
      // A frame of two field pictures is ready after its second field.
      if (decodable && !decoder_.IsSecondFieldPending()) return decoder_.GetCurrentPicture();
    } catch (const VBitstreamEmptyException&) {
      ended_ = true;
      if (!mayEnd || decoder_.IsSecondFieldPending()) cutShort_ = true;
    } catch (const VMPEGException&) {
      ++pictureErrors_;
      try {
        bitstream_.NextStartCode();
      } catch (const VBitstreamEmptyException&) {
        ended_ = true;
      }
    }
  }
  return nullptr;
}

VideoStreamDecoder::PicturePtr VideoStreamDecoder::Next() {
  for (;;) {
    PicturePtr picture = DecodeNext();
    if (!picture) {
      PicturePtr last = std::move(held_);
      held_.reset();
      return last;
    }
    if (picture->pictureCodingType == kPictureB || picture->pictureCodingType == kPictureD) return picture;
    // A reference picture is shown when the next reference picture arrives.
    PicturePtr shown = std::move(held_);
    held_ = std::move(picture);
    if (shown) return shown;
  }
}
