// The equirectangular panorama map: a power-of-two number of columns spanning
// the full turn, the composed rows around the horizon plus one spare row for
// bilinear reads, in the pixel format of the frames it is projected into.
// Pictures draw themselves into it (blended by their transparency), scaled
// to their placement where a bubble is finer than the map.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/VGeometry.h"
#include "engine/graphics/PixelMap.h"
#include "engine/panorama/PanoramaRenderer.h"

class VPicture;

class PanoramaMap {
 public:
  PanoramaMap();
  ~PanoramaMap();
  PanoramaMap(const PanoramaMap&) = delete;
  PanoramaMap& operator=(const PanoramaMap&) = delete;

  // Makes the storage: `width` columns (a power of two within the renderer's
  // limits), `composedRows` + 1 rows, all black. False (and empty) otherwise.
  bool Create(int32_t width, int32_t composedRows, int32_t depth, uint16_t pixelFormat);
  void Release();
  bool IsValid() const;

  int32_t GetWidth() const { return width_; }
  int32_t GetComposedRows() const { return composedRows_; }
  int32_t GetDepth() const { return depth_; }
  uint16_t GetPixelFormat() const { return pixelFormat_; }
  int32_t GetRowBytes() const { return rowBytes_; }
  uint8_t* GetPixels();
  const uint8_t* GetPixels() const;
  // The raster the renderer reads (all stored rows).
  PanoramaRaster GetRaster();

  // Draws the current frame of the picture with its top-left at the
  // placement's, only inside `clip` and the map. A picture in the map's
  // depth and pixel format placed at its own size draws itself as it does
  // anywhere (VPicture::Draw through a port on the map): its key colour,
  // alpha channel and level blend it over what lies there. Any other
  // picture (another depth or format, or one scaled to a placement of
  // another size) goes through the same transfer as a copy in the map's
  // format at the placement's size, its opacity per pixel (key colour,
  // alpha channel and level together) as the copy's alpha channel. False
  // when nothing could be drawn.
  bool DrawPicture(VPicture& picture, const VRect& placement, const VRect& clip);
  // Drops the converted copy of the last picture drawn.
  void ForgetConvertedPicture();
  // Copies a finished map into a PixelMap-like buffer row by row (tests, the tool).
  void CopyRow(int32_t row, uint8_t* out) const;

  // The next power of two of a width, limited to the renderer's range; a
  // wider panorama is scaled down to the largest width.
  static int32_t MapWidthFor(int32_t pixels);

 private:
  // The copy of the picture's current frame in the map's format at the
  // placement's size, with its opacity as alpha channel; kept while the
  // same picture, frame and size are composed in several passes.
  bool ConvertPicture(VPicture& picture, int32_t width, int32_t height);
  void StorePixel(uint8_t* at, const VRGBColor& color) const;
  // The stored rows of the map hold no fourth byte in 32-bit pixels: cleared
  // in the rectangle after a transfer that may have carried one.
  void ClearUnusedBytes(const VRect& rect);
  // Repeats the last composed row in the spare row below it.
  void RepeatLastRow();

  std::unique_ptr<PixelMap> map_;
  int32_t width_ = 0;
  int32_t composedRows_ = 0;
  int32_t depth_ = 0;
  uint16_t pixelFormat_ = 0;
  int32_t rowBytes_ = 0;
  std::unique_ptr<PixelMap> converted_;
  const VPicture* convertedFrom_ = nullptr;
  int32_t convertedFrame_ = -1;
};
