/*
 * Draws the device context's primitives into a cairo PDF surface whose bytes stream into a
 * FileReplacement. StartDocument opens the replacement, the surface and the cairo context and
 * scales user units to dots; StartPage and EndPage keep a flag and emit pages; EndDocument
 * finishes the surface through Close and commits the file, while AbortDocument drops it. Each
 * drawing call brackets its work in Begin and End, which save the cairo state, apply the clip and
 * restore it, so operators, fill rules and transforms never carry over from one call to the next.
 * Cairo faces are made once per Font and cached until Close.
 */
#include "platform/devices/PdfDeviceContext.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/devices/WindowQueue.h"

namespace platform {

namespace {

// Only this key's address matters: cairo uses it to find the Font reference that FaceFor attaches
// to a face.
const cairo_user_data_key_t kFontKey{};

// Called by cairo when a face is freed; drops that face's reference to its Font.
void ReleaseFont(void* data) { delete static_cast<std::shared_ptr<Font>*>(data); }

// Adds a closed ellipse by scaling a unit circle; the restore undoes the scale before any fill,
// and the path keeps its shape. Nonpositive semi-axes add nothing, so a pen wider than the radius
// leaves no inner path.
void EllipsePath(cairo_t* cr, double cx, double cy, double a, double b) {
  if (a <= 0.0 || b <= 0.0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, a, b);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// cairo's writer: the document's bytes go through the replacement, with its
// stop test (a stream whose reader takes nothing holds them no longer than a
// request to end the program).
cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
  // closure is the FileReplacement given to cairo_pdf_surface_create_for_stream; a failed write
  // becomes a cairo write error, which Close sees in the surface status.
  auto* output = static_cast<FileReplacement*>(closure);
  return output->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

PdfDeviceContext::PdfDeviceContext(std::string path, int32_t dotsPerInch, double pageWidthInches,
                                   double pageHeightInches)
    : path_(std::move(path)), dpi_(std::clamp(dotsPerInch, 1, 4800)) {
  widthPoints_ = std::clamp(pageWidthInches, 0.1, 200.0) * 72.0;
  heightPoints_ = std::clamp(pageHeightInches, 0.1, 200.0) * 72.0;
  // Example: an 8.5 x 11 inch page is 612 x 792 points and, at 300 dpi, 2550 x 3300 dots;
  // fractions of a dot are cut off.
  widthDots_ = static_cast<int32_t>(widthPoints_ * dpi_ / 72.0);
  heightDots_ = static_cast<int32_t>(heightPoints_ * dpi_ / 72.0);
}

PdfDeviceContext::~PdfDeviceContext() { Close(); }

bool PdfDeviceContext::Close() {
  // Drops the cache's references; the context may still hold a face until it is destroyed below.
  for (auto& [font, face] : faces_) cairo_font_face_destroy(face);
  faces_.clear();
  bool ok = true;
  if (cr_ != nullptr) {
    // Read before destroying the context: any earlier drawing error makes the result false.
    ok = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr_);
  }
  cr_ = nullptr;
  if (surface_ != nullptr) {
    // Finishing writes the document's last bytes through WriteToOutput, so the status after it
    // covers those writes too.
    cairo_surface_finish(surface_);
    ok = ok && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  // output_ is left alone; EndDocument commits it and AbortDocument resets it.
  pageOpen_ = false;
  return ok;
}

int32_t PdfDeviceContext::StartDocument(const std::string& title) {
  // A document already open is left as it is and the call fails.
  if (surface_ != nullptr) return 0;
  output_ = std::make_unique<FileReplacement>();
  // A named pipe's wait for its reader ends with a request to end the
  // program, as every wait of the run does.
  if (!output_->Begin(path_, FileReplacement::Name::kChosen, 0666, TerminationAsked)) {
    output_.reset();
    return 0;
  }
  // cairo writes through WriteToOutput into output_, so output_ must outlive the surface; every
  // path therefore runs Close or destroys the surface before resetting output_.
  surface_ = cairo_pdf_surface_create_for_stream(&WriteToOutput, output_.get(), widthPoints_, heightPoints_);
  // cairo answers an error object rather than null, so the status is checked and the object still
  // destroyed.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    output_.reset();
    return 0;
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    Close();
    output_.reset();
    return 0;
  }
  // Device coordinates are printer dots.
  cairo_scale(cr_, 72.0 / dpi_, 72.0 / dpi_);
  return 1;
}

int32_t PdfDeviceContext::StartPage() {
  // No cairo call is needed to begin a page; the flag only keeps StartPage and EndPage paired.
  if (cr_ == nullptr || pageOpen_) return 0;
  pageOpen_ = true;
  return 1;
}

int32_t PdfDeviceContext::EndPage() {
  if (cr_ == nullptr || !pageOpen_) return 0;
  cairo_show_page(cr_);
  pageOpen_ = false;
  // Counted even when the page's status is an error.
  ++pagesEnded_;
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

int32_t PdfDeviceContext::EndDocument() {
  if (surface_ == nullptr) return 0;
  // A page still open is ended so its drawing is kept.
  if (pageOpen_) EndPage();
  // Commit runs only when Close succeeded; otherwise output_ is reset uncommitted and the old file
  // contents stay.
  const bool ok = Close() && output_->Commit(FileReplacement::Sync::kNone);
  output_.reset();
  return ok ? 1 : 0;
}

void PdfDeviceContext::AbortDocument() {
  Close();
  output_.reset();
}

Rect PdfDeviceContext::DeviceBounds() const { return Rect{0, 0, widthDots_, heightDots_}; }

int32_t PdfDeviceContext::GetDeviceCaps(DeviceCap cap) const {
  switch (cap) {
    case DeviceCap::kLogPixelsX:
    case DeviceCap::kLogPixelsY:
      return dpi_;
    case DeviceCap::kHorzRes:
      return widthDots_;
    case DeviceCap::kVertRes:
      return heightDots_;
    case DeviceCap::kBitsPixel:
      return 24;
    case DeviceCap::kRasterCaps:
      return kRasterCapBitBlt | kRasterCapStretchDib;
  }
  return 0;
}

bool PdfDeviceContext::Begin() {
  if (cr_ == nullptr) return false;
  // An empty effective clip skips the drawing altogether.
  const Rect clip = EffectiveClip();
  if (clip.IsEmpty()) return false;
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr_);
  // Applies to everything drawn until End restores the state.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  return true;
}

// Restores the state Begin saved; only valid after Begin answered true.
void PdfDeviceContext::End() { cairo_restore(cr_); }

void PdfDeviceContext::SetSourceColor(Color c) {
  cairo_set_source_rgb(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void PdfDeviceContext::FillSolidRect(const Rect& rect, Color color) {
  if (rect.IsEmpty() || !Begin()) return;
  SetSourceColor(color);
  cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_fill(cr_);
  End();
}

void PdfDeviceContext::InvertRect(const Rect& rect) {
  if (rect.IsEmpty() || !Begin()) return;
  // DIFFERENCE with white turns each channel c into 1 - c; End restores the operator.
  cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr_, 1.0, 1.0, 1.0);
  cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_fill(cr_);
  End();
}

void PdfDeviceContext::DrawRectangle(const Rect& rect) {
  if (rect.IsEmpty() || !Begin()) return;
  const Pen& pen = GetPen();
  // A null pen draws no frame; any other pen is at least one dot wide.
  const int32_t w = pen.style == PenStyle::kNull ? 0 : std::max(pen.width, 1);
  // Example: a 10 x 10 rectangle with a 2-dot pen leaves a 6 x 6 interior starting 2 dots in.
  const double iw = std::max(0, rect.right - rect.left - 2 * w);
  const double ih = std::max(0, rect.bottom - rect.top - 2 * w);
  if (!GetBrush().null && iw > 0 && ih > 0) {
    SetSourceColor(GetBrush().color);
    cairo_rectangle(cr_, rect.left + w, rect.top + w, iw, ih);
    cairo_fill(cr_);
  }
  if (w > 0) {
    SetSourceColor(pen.color);
    // Even-odd fill of the outer and inner rectangles paints only the frame, so the pen never
    // covers the brush; with no interior the whole rectangle takes the pen colour.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (iw > 0 && ih > 0) cairo_rectangle(cr_, rect.left + w, rect.top + w, iw, ih);
    cairo_fill(cr_);
  }
  End();
}

void PdfDeviceContext::DrawEllipse(const Rect& rect) {
  if (rect.IsEmpty() || !Begin()) return;
  const Pen& pen = GetPen();
  const int32_t w = pen.style == PenStyle::kNull ? 0 : std::max(pen.width, 1);
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  const double a = (rect.right - rect.left) / 2.0, b = (rect.bottom - rect.top) / 2.0;
  // The brush fills the ellipse shrunk by the pen width; when that has no size, EllipsePath adds
  // nothing and the fill draws nothing.
  if (!GetBrush().null) {
    SetSourceColor(GetBrush().color);
    EllipsePath(cr_, cx, cy, a - w, b - w);
    cairo_fill(cr_);
  }
  if (w > 0) {
    SetSourceColor(pen.color);
    // Outer and inner ellipse filled even-odd give a ring of pen width.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    EllipsePath(cr_, cx, cy, a, b);
    EllipsePath(cr_, cx, cy, a - w, b - w);
    cairo_fill(cr_);
  }
  End();
}

void PdfDeviceContext::DrawLine(Point from, Point to) {
  if (!Begin()) return;
  const Pen& pen = GetPen();
  SetSourceColor(pen.color);
  // Lines are at least one dot wide; wider ones get round caps.
  const int32_t w = std::max(pen.width, 1);
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, w > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  // The half-dot offset centres a one-dot stroke on the dots' squares, so it covers whole dots
  // rather than halves of two.
  cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr_, to.x + 0.5, to.y + 0.5);
  cairo_stroke(cr_);
  End();
}

cairo_font_face_t* PdfDeviceContext::FaceFor(Font& font) {
  // Keyed by address; since the face keeps its Font alive, that address cannot pass to another
  // Font while the entry exists.
  auto it = faces_.find(&font);
  if (it != faces_.end()) return it->second;
  // Without a FreeType face there is no cairo face; DrawText then only measures.
  if (font.GetFace() == nullptr) return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(font.GetFace(), 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  // The cairo face keeps the font (and so its FreeType face) alive for as
  // long as cairo holds it.
  auto* keep = new std::shared_ptr<Font>(font.shared_from_this());
  // On failure cairo has not taken the reference, so it is freed here.
  if (cairo_font_face_set_user_data(face, &kFontKey, keep, ReleaseFont) != CAIRO_STATUS_SUCCESS) {
    delete keep;
    cairo_font_face_destroy(face);
    return nullptr;
  }
  faces_[&font] = face;
  return face;
}

void PdfDeviceContext::DrawText(int32_t x, int32_t baseline, const char* text, size_t length, Font& font) {
  if (!Begin()) return;
  cairo_font_face_t* face = FaceFor(font);
  SetSourceColor(GetTextColor());
  // Each glyph is placed at the running position, then the position moves by its advance in dots.
  int64_t pen = x;
  if (face != nullptr) {
    cairo_set_font_face(cr_, face);
    // The pixel height is used as the size in dots, under the scale set in StartDocument.
    cairo_set_font_size(cr_, font.GetRequest().pixelHeight);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(length);
    for (size_t i = 0; i < length; ++i) {
      // Each byte, read unsigned, is one glyph.
      const Glyph& g = font.GetGlyph(static_cast<uint8_t>(text[i]));
      glyphs.push_back(cairo_glyph_t{g.glyphIndex, static_cast<double>(pen), static_cast<double>(baseline)});
      pen += g.advance;
    }
    cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
  } else {
    // No glyphs are drawn, but the width is still measured so an underline gets its length.
    pen += font.GetTextWidth(text, length);
  }
  if (font.GetRequest().underline) {
    const FontMetrics& m = font.GetMetrics();
    // Spans from x to the end of the text, placed by the font's metrics relative to the baseline.
    cairo_rectangle(cr_, x, baseline + m.underlinePosition, static_cast<double>(pen - x), m.underlineThickness);
    cairo_fill(cr_);
  }
  End();
}

bool PdfDeviceContext::StretchPixels(const Rect& destination, const Rect& source, const PixelBuffer& pixels,
                                     const PixelPalette* palette) {
  if (!pixels.IsValid() || destination.IsEmpty() || source.IsEmpty()) return false;
  // Only the part of the source inside the pixel buffer is converted.
  const Rect src = IntersectRects(source, Rect{0, 0, pixels.width, pixels.height});
  if (src.IsEmpty() || !Begin()) return false;
  const int32_t w = src.right - src.left, h = src.bottom - src.top;
  // RGB24 keeps 32 bits per pixel with the top byte unused, so rows are written as uint32_t values
  // of 0x00RRGGBB.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    End();
    return false;
  }
  // cairo needs a flush before its data is written directly and mark_dirty after.
  cairo_surface_flush(image);
  uint8_t* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int sbpp = LayoutBytesPerPixel(pixels.layout);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = pixels.first + static_cast<ptrdiff_t>(src.top + y) * pixels.rowStep +
                         static_cast<ptrdiff_t>(src.left + x) * sbpp;
      const Color c = UnpackPixel(LoadPixel(s, pixels.layout, pixels.bigEndianWords), pixels.layout, palette);
      row[x] = (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
    }
  }
  cairo_surface_mark_dirty(image);
  // The part of the source rectangle that lies in the pixels keeps its place
  // within the destination.
  const double sx = static_cast<double>(destination.right - destination.left) / (source.right - source.left);
  const double sy = static_cast<double>(destination.bottom - destination.top) / (source.bottom - source.top);
  cairo_rectangle(cr_, destination.left, destination.top, destination.right - destination.left,
                  destination.bottom - destination.top);
  // Keeps scaled pixels inside the destination rectangle.
  cairo_clip(cr_);
  cairo_translate(cr_, destination.left + (src.left - source.left) * sx, destination.top + (src.top - source.top) * sy);
  cairo_scale(cr_, sx, sy);
  cairo_set_source_surface(cr_, image, 0.0, 0.0);
  // Nearest filtering keeps each source pixel a sharp block when scaled.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, 0, 0, w, h);
  cairo_fill(cr_);
  // The source pattern holds its own reference to the image until End restores the state.
  cairo_surface_destroy(image);
  End();
  return true;
}

}  // namespace platform
