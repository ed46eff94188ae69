// The "panorama" commands of ostrevan-tool: one frame of a picture shown as a
// panorama through the engine's viewer, written as PPM.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/image/JpegDataDamage.h"

class VPicture;
struct HeldInput;

// Dispatches "render PICTURE OUT.ppm --yaw Y --pitch P [--fast] [--depth 16|32]
// [--size WxH]". 0 success, 1 refusal (one line on `err`), 2 a command line
// not understood, kExitDamagedInput a frame rendered from a JPEG file whose
// data are damaged as DescribeJpegDataDamage tells it (one line on `err` says
// what, once the frame is in place).
int RunPanoramaCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The picture of a panorama file as the viewer shows it: a JPEG file (by its
// extension) through libjpeg, as bubble pictures are read, so progressive
// photographs work, with `damage` saying what that decode made of damaged
// data, as every decode of a JPEG file says it (DescribeJpegDataDamage:
// `what` "" when nothing); any other
// file through the reader registry at the file's own depth. Null with
// `reason` saying why, in the words of "image decode" (libjpeg's own message
// for a JPEG it refuses, a file cut short said so). A picture whose
// width is not a power of two is resampled to the next one, the width of the
// panorama map it makes, so that its width is the full turn. The caller
// releases the picture.
VPicture* LoadPanoramaPicture(const std::string& path, const HeldInput& input, std::string& reason,
                              JpegDamageText& damage);
// The same read from the file first (`reason` says why it was not read); the
// damage is not told.
VPicture* LoadPanoramaPicture(const std::string& path, std::string& reason);
