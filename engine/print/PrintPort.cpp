/*
 * Prints through a PdfDeviceContext by scaling point coordinates (1/72 inch) to the device's dots
 * per inch and then handing the drawing to DrawPort. The settings shared by the whole process are
 * read only when a port is opened or constructed, so SetPrinterSettings and SetDocumentName must
 * come first to affect that job. The constructor starts the document, NewPage closes one page and
 * opens the next, and the destructor ends or aborts the document according to startFailed_,
 * aborted_ and pagesStarted_. Text in a system font is drawn with a printer-sized copy, and its
 * measured width is converted back to points.
 */
#include "engine/print/PrintPort.h"

#include "engine/graphics/VFont.h"
#include "platform/devices/PdfDeviceContext.h"
#include "platform/PrintTarget.h"

namespace {

// Every port shares one copy, built on first use by Settings().
struct PrinterSettings {
  std::string path;
  int32_t dotsPerInch = 300;
  std::string documentName = "Ostrevan Haus";
  bool pathSet = false;
};

PrinterSettings& Settings() {
  static PrinterSettings settings;
  return settings;
}

// An explicitly set path wins; setting an empty path clears pathSet, so the platform's default
// file comes back.
std::string DefaultPrintPath() {
  if (Settings().pathSet) return Settings().path;
  return platform::DefaultPrintFile();
}

}  // namespace

void PrintPort::SetPrinterSettings(const std::string& path, int32_t dotsPerInch) {
  Settings().path = path;
  Settings().pathSet = !path.empty();
  // A zero or negative resolution falls back to 300 rather than reaching the device context.
  Settings().dotsPerInch = dotsPerInch > 0 ? dotsPerInch : 300;
}

void PrintPort::SetDocumentName(const std::string& name) { Settings().documentName = name; }

PrintPort* PrintPort::OpenWithDialog() { return OpenDefault(); }

PrintPort* PrintPort::OpenDefault() {
  return new PrintPort(std::make_unique<platform::PdfDeviceContext>(DefaultPrintPath(), Settings().dotsPerInch));
}

// The base class takes the raw pointer before the unique_ptr is moved into printer_, which owns
// the device from then on.
PrintPort::PrintPort(std::unique_ptr<platform::PdfDeviceContext> printer)
    : DrawPort(static_cast<platform::DeviceContext*>(printer.get())), printer_(std::move(printer)),
      documentName_(Settings().documentName) {
  // Without a printer, startFailed_ keeps its default of 1 and both resolutions stay 72, so
  // scaling leaves coordinates unchanged.
  if (!printer_) return;
  // A result below 1 counts as a failed start; the destructor then sends neither an end nor an
  // abort.
  startFailed_ = printer_->StartDocument(documentName_) < 1 ? 1 : 0;
  resolutionX_ = printer_->GetDeviceCaps(platform::DeviceCap::kLogPixelsX);
  resolutionY_ = printer_->GetDeviceCaps(platform::DeviceCap::kLogPixelsY);
  printableWidth_ = printer_->GetDeviceCaps(platform::DeviceCap::kHorzRes);
  printableHeight_ = printer_->GetDeviceCaps(platform::DeviceCap::kVertRes);
}

PrintPort::~PrintPort() {
  // What the port selected goes back before the printer goes away.
  ReleaseDeviceState();
  if (printer_) {
    // With no page started, the document ends at once; otherwise the last open page must end
    // first, and if that fails the whole document is aborted.
    if (aborted_ != 0) {
      printer_->AbortDocument();
    } else if (startFailed_ == 0) {
      if (pagesStarted_ == 0 || printer_->EndPage() > 0) {
        printer_->EndDocument();
      } else {
        printer_->AbortDocument();
      }
    }
    printer_.reset();
  }
}

bool PrintPort::NewPage() {
  if (!printer_) return false;
  // The first call has no page to end. A failed EndPage or StartPage marks the job aborted, so the
  // destructor aborts it.
  if (pagesStarted_ > 0 && printer_->EndPage() < 1) {
    aborted_ = 1;
    return false;
  }
  if (printer_->StartPage() > 0) {
    ++pagesStarted_;
    return true;
  }
  aborted_ = 1;
  return false;
}

void PrintPort::FillRect(const VRect& rect, const VRGBColor* fill, const VRGBColor* frame, int32_t frameWidth,
                         int16_t fillMode, int16_t frameMode) {
  // At 300 dpi, a rectangle of (72,72,144,144) points becomes (300,300,600,600) device pixels.
  DrawPort::FillRect(ScaleRect(rect), fill, frame, frameWidth, fillMode, frameMode);
}

void PrintPort::FillEllipse(const VRect& rect, const VRGBColor* fill, const VRGBColor* frame, int32_t frameWidth,
                            int16_t fillMode, int16_t frameMode) {
  DrawPort::FillEllipse(ScaleRect(rect), fill, frame, frameWidth, fillMode, frameMode);
}

void PrintPort::DrawLine(const VPoint& from, const VPoint& to, const VRGBColor* color, int32_t width) {
  DrawPort::DrawLine(VPoint(ScaleX(from.x), ScaleY(from.y)), VPoint(ScaleX(to.x), ScaleY(to.y)), color, width);
}

void PrintPort::DrawText(const char* text, int32_t length, int32_t x, int32_t y, VFont* font, const VRGBColor* color,
                         bool transparent, const VRect* clip) {
  // With no device context, nothing is drawn.
  if (dc_ == nullptr) return;
  if (font != nullptr && font->IsSystemFont()) {
    // The clip rectangle stays in points: the clip region scales it.
    DrawPort::DrawText(text, length, ScaleX(x), ScaleY(y), font->GetPrinterFont(resolutionY_), color, transparent,
                       clip);
  } else if (font == nullptr && IsSystemFontCurrent()) {
    // The current system font is already printer-sized (SetFont).
    DrawPort::DrawText(text, length, ScaleX(x), ScaleY(y), nullptr, color, transparent, clip);
  } else {
    // Fonts other than system fonts are drawn at the unscaled coordinates.
    DrawPort::DrawText(text, length, x, y, font, color, transparent, clip);
  }
}

int32_t PrintPort::GetTextWidth(const char* text, int32_t length, VFont* font) {
  if (text == nullptr) return 0;
  // A null font is judged by the font currently selected.
  const bool systemFont = font != nullptr ? font->IsSystemFont() : IsSystemFontCurrent();
  if (!systemFont) return DrawPort::GetTextWidth(text, length, font);
  // The width is measured in device pixels with the printer-sized font and converted back to
  // points: 600 pixels at 300 dpi give 600*72/300 = 144. A null font leaves the current font in
  // place.
  SetFont(font);
  const int64_t width = DrawPort::GetTextWidth(text, length, nullptr);
  return resolutionX_ > 0 ? static_cast<int32_t>(width * 72 / resolutionX_) : 0;
}

void PrintPort::SetFont(VFont* font) {
  // A null font leaves the current font unchanged.
  if (font == nullptr) return;
  // Picture fonts have no printer copy and are made current as they are.
  DrawPort::SetFont(font->IsSystemFont() ? font->GetPrinterFont(resolutionY_) : font);
}
