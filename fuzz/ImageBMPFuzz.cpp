// Fuzz target: arbitrary bytes read as BMP files through the reader registry
// at several load depths, reader flags and frame selections, and once more
// by the reader set to every kind Windows' picture loader reads (the
// launchers' pictures).
#include <cstdint>
#include <memory>

#include "ImageFuzzSupport.h"
#include "engine/core/MediaTypes.h"
#include "engine/image/BMPImageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!imagefuzz::WriteScratch("bmp", data, size)) return 0;
  imagefuzz::ReadAllWays("bmp", MakeTypeCode(".BMP"));
  VFile file(VFileSpec(imagefuzz::ScratchPath("bmp")), kUnknownFileType, kUnknownFileType);
  if (!file.Open(1)) return 0;
  VBMPImageReader reader(&file);
  reader.SetEveryWindowsKind(true);
  const int32_t previous = SetLoadPixelFormat(24);
  volatile uint32_t sink = imagefuzz::ConsumeChain(ReadImageWithReader(reader, kReadPixels | kReadColorTable, -1, -1));
  (void)sink;
  SetLoadPixelFormat(previous);
  file.Close();
  return 0;
}
