#include "platform/FontRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>


#include "platform/AsciiCase.h"
#include "platform/File.h"
#include "platform/PixelBuffer.h"

// GCC says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREVAN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREVAN_LEAK_CHECKED 1
#endif
#endif
#if defined(OSTREVAN_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

struct Font::Library {
  FT_Library library = nullptr;
  Library() {
    // On failure the pointer stays null; SharedLibrary then returns null without storing it, so a
    // later call tries again.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Library() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// A font file open as a regular file, read by its face through a FreeType
// stream (FreeType's own opening of a name would wait on a named pipe).
struct Font::FileSource {
  FT_StreamRec stream{};
  int fd = -1;
  ~FileSource() { CloseFile(fd); }
};

namespace {

unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  const auto* source = static_cast<const Font::FileSource*>(stream->descriptor.pointer);
  // FreeType seeks by calling with count 0 and takes a nonzero answer as an error. With size 1000,
  // offset 1000 is accepted and 1001 is refused.
  if (count == 0) return offset > stream->size ? 1 : 0;  // a seek: 0 when it lands in the file
  const int64_t n = ReadAt(source->fd, buffer, static_cast<int64_t>(count), static_cast<int64_t>(offset));
  // A failed read counts as zero bytes read, which FreeType treats as a short read.
  return n < 0 ? 0 : static_cast<unsigned long>(n);
}

void CloseFontFile(FT_Stream stream) {
  auto* source = static_cast<Font::FileSource*>(stream->descriptor.pointer);
  CloseFile(source->fd);
  // The descriptor is marked closed so that ~FileSource does not close the same number again after
  // FT_Done_Face has called this.
  source->fd = -1;
}

// The faces of the original platform that the engine names, and the families
// installed here that stand in for them (metric-compatible where one exists).
struct Substitution {
  const char* face;
  const char* family;
};
// Looked up without regard to case, first match wins; a name not listed goes to fontconfig
// unchanged.
constexpr Substitution kSubstitutions[] = {
    {"Times", "Liberation Serif"},          {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},           {"Helvetica", "Liberation Sans"},
    {"Courier", "Liberation Mono"},         {"Courier New", "Liberation Mono"},
    {"MS Sans Serif", "DejaVu Sans"},       {"Small Fonts", "DejaVu Sans"},
    {"System", "DejaVu Sans"},              {"MS Serif", "DejaVu Serif"},
};

std::mutex& FontconfigMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Font::Library> SharedLibrary();

// Loads the fontconfig configuration once. Its parser keeps a few blocks it
// never frees; they are not ours to release, so the leak checker is told to
// ignore what the loading allocates.
bool InitFontconfig() {
  // The initializer of a function-local static runs once even across threads; a failed FcInit is
  // remembered and never retried.
  static const bool ok = [] {
#if defined(OSTREVAN_LEAK_CHECKED)
    __lsan_disable();
#endif
    const bool result = FcInit() == FcTrue;
#if defined(OSTREVAN_LEAK_CHECKED)
    __lsan_enable();
#endif
    return result;
  }();
  return ok;
}

}  // namespace

std::optional<FontFile> MatchFontFile(const std::string& face, bool bold, bool italic) {
  std::string family = face;
  for (const Substitution& s : kSubstitutions) {
    if (SameNoCase(face, s.face)) {
      family = s.family;
      break;
    }
  }
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  if (!InitFontconfig()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return std::nullopt;
  // With an empty family no family is asked, and fontconfig's default choice decides.
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configuration's substitutions and then the defaults fill in the pattern before matching.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<FontFile> file;
  FcChar8* path = nullptr;
  // The strings FcPatternGetString gives point into `match`, so they are copied into std::string
  // before the match is destroyed below.
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
    FontFile f;
    f.path = reinterpret_cast<const char*>(path);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) f.index = index;
    FcChar8* fam = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam != nullptr) {
      f.family = reinterpret_cast<const char*>(fam);
    }
    // A face may carry its family under several names (one per language).
    for (int i = 0; !f.isFamilyAsked && FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
      f.isFamilyAsked = fam != nullptr && SameNoCase(family, reinterpret_cast<const char*>(fam));
    }
    file = std::move(f);
  }
  // A match without a file path still frees the pattern and yields nullopt.
  FcPatternDestroy(match);
  return file;
}

namespace {

// The library lives while any font holds it; after the last font goes, the next call makes a new
// one.
std::shared_ptr<Font::Library> SharedLibrary() {
  static std::mutex m;
  static std::weak_ptr<Font::Library> shared;
  std::lock_guard<std::mutex> lock(m);
  std::shared_ptr<Font::Library> lib = shared.lock();
  if (!lib) {
    lib = std::make_shared<Font::Library>();
    if (lib->library == nullptr) return nullptr;
    shared = lib;
  }
  return lib;
}

// Rounds to the nearest pixel, halves away from zero. With 1854 units, 12 ppem and 2048 units per
// em: 22248 plus 1024, divided by 2048, gives 11. With -217 units: -(2604 + 1024) / 2048 gives -1.
int32_t ScaleUnits(int64_t units, int64_t ppem, int64_t unitsPerEm) {
  if (unitsPerEm <= 0) return 0;
  const int64_t v = units * ppem;
  return static_cast<int32_t>(v >= 0 ? (v + unitsPerEm / 2) / unitsPerEm : -((-v + unitsPerEm / 2) / unitsPerEm));
}

}  // namespace

std::shared_ptr<Font> Font::Create(const FontRequest& request) {
  return CreateFromFile(request, std::string(), 0);
}

std::shared_ptr<Font> Font::CreateFromFile(const FontRequest& request, const std::string& path, int index) {
  if (request.pixelHeight <= 0 || request.pixelHeight > 4096) return nullptr;
  std::optional<FontFile> file;
  if (!path.empty()) {
    // A given file keeps the requested face as its family; isFamilyAsked stays false.
    file = FontFile{path, index, request.face};
  } else {
    file = MatchFontFile(request.face, request.bold, request.italic);
  }
  if (!file) return nullptr;
  std::shared_ptr<Library> lib = SharedLibrary();
  if (!lib) return nullptr;
  std::shared_ptr<Font> font(new Font());
  font->request_ = request;
  font->file_ = *file;
  font->library_ = lib;
  // The stream lives inside the heap-held source, whose address FreeType keeps in
  // descriptor.pointer, so it must not move while the face lives.
  font->source_ = std::make_unique<FileSource>();
  FileSource& source = *font->source_;
  source.fd = OpenHostFile(file->path, kFileRead | kFileRegularOnly);
  const int64_t size = source.fd >= 0 ? GetFileSize(source.fd) : -1;
  // A failed open, an empty file or one too large for FreeType's unsigned long size gives null;
  // the descriptor is closed when the font is destroyed.
  if (size <= 0 || static_cast<uint64_t>(size) > ULONG_MAX) return nullptr;
  source.stream.size = static_cast<unsigned long>(size);
  source.stream.descriptor.pointer = &source;
  source.stream.read = ReadFontFile;
  source.stream.close = CloseFontFile;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &source.stream;
  if (FT_Open_Face(lib->library, &args, file->index, &font->face_) != 0) {
    // Cleared so that ~Font does not call FT_Done_Face on a face that never opened.
    font->face_ = nullptr;
    return nullptr;
  }
  FT_Face face = font->face_;
  if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
    // A bitmap face: the strike whose cell first reaches the character
    // height asked for (the cell holds the internal leading above it), else
    // the largest, as the system's raster fonts are chosen.
    int best = -1;
    int largest = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      const int size = face->available_sizes[i].height;
      if (size > face->available_sizes[largest].height) largest = i;
      // With strikes of 10, 13 and 16 pixels, a request of 12 takes 13; a request of 20 reaches
      // none and takes the largest, 16.
      if (size >= request.pixelHeight && (best < 0 || size < face->available_sizes[best].height)) best = i;
    }
    if (FT_Select_Size(face, best >= 0 ? best : largest) != 0) return nullptr;
  } else if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(request.pixelHeight)) != 0) {
    return nullptr;
  }
  // The result is ignored: a face without a Unicode charmap keeps its default one.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  // Cell metrics as the engine expects them: the Windows
  // ascent and descent of the OS/2 table scaled to the character height.
  FontMetrics& m = font->metrics_;
  const int64_t ppem = request.pixelHeight;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (FT_IS_SCALABLE(face) && os2 != nullptr && face->units_per_EM > 0 && (os2->usWinAscent + os2->usWinDescent) > 0) {
    m.ascent = ScaleUnits(os2->usWinAscent, ppem, face->units_per_EM);
    m.descent = ScaleUnits(os2->usWinDescent, ppem, face->units_per_EM);
  } else {
    // The size metrics are 26.6 fixed point and are rounded up: 704 gives 11, 705 gives 12. The
    // descender is negative, hence the negation.
    m.ascent = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
    m.descent = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
  }
  m.ascent = std::max(m.ascent, 1);
  m.descent = std::max(m.descent, 0);
  // With an ascent of 11, a descent of 3 and a height of 12, the leading is 2. A shorter cell
  // gives 0.
  m.internalLeading = std::max(0, m.ascent + m.descent - request.pixelHeight);
  if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
    // FreeType gives the position as negative below the baseline, so it is negated into rows
    // below. Bitmap faces keep the defaults of 1.
    m.underlinePosition = std::max(1, ScaleUnits(-face->underline_position, ppem, face->units_per_EM));
    m.underlineThickness = std::max(1, ScaleUnits(face->underline_thickness, ppem, face->units_per_EM));
  }
  return font;
}

Font::~Font() {
  if (face_ != nullptr) FT_Done_Face(face_);
}

const Glyph& Font::GetGlyph(uint8_t code) {
  std::unique_ptr<Glyph>& slot = glyphs_[code];
  if (slot) return *slot;
  // The slot is filled before loading, so a glyph that fails to load or render stays cached as an
  // empty glyph and is never tried again.
  slot = std::make_unique<Glyph>();
  Glyph& g = *slot;
  if (face_ == nullptr) return g;
  // A character the face lacks gets index 0, the face's missing-glyph shape.
  const FT_UInt index = FT_Get_Char_Index(face_, Cp1252ToUnicode(code));
  g.glyphIndex = index;
  if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return g;
  FT_GlyphSlot glyph = face_->glyph;
  // The advance is 26.6 fixed point rounded to nearest: 736 (11.5 pixels) gives 12.
  g.advance = static_cast<int32_t>((glyph->advance.x + 32) >> 6);
  // Glyphs from a bitmap strike come already as bitmaps and are not rendered.
  if (glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(glyph, FT_RENDER_MODE_MONO) != 0) return g;
  const FT_Bitmap& bm = glyph->bitmap;
  g.left = glyph->bitmap_left;
  g.top = glyph->bitmap_top;
  g.width = static_cast<int32_t>(bm.width);
  g.height = static_cast<int32_t>(bm.rows);
  g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
  for (int32_t r = 0; r < g.height; ++r) {
    // Rows are stepped by pitch, which may be wider than the pixels the row holds.
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    for (int32_t c = 0; c < g.width; ++c) {
      uint8_t on = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Eight pixels per byte, most significant bit first: column 10 is bit 5 of byte 1.
        on = (row[c >> 3] >> (7 - (c & 7))) & 1;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Gray pixels are thresholded at half; any other pixel mode leaves the glyph blank.
        on = row[c] >= 128 ? 1 : 0;
      }
      g.coverage[static_cast<size_t>(r) * static_cast<size_t>(g.width) + static_cast<size_t>(c)] = on;
    }
  }
  return g;
}

int32_t Font::GetTextWidth(const char* text, size_t length) {
  if (text == nullptr) return 0;
  int64_t width = 0;
  // Summed in 64 bits and clamped, so a long text cannot overflow the 32-bit result.
  for (size_t i = 0; i < length; ++i) width += GetGlyph(static_cast<uint8_t>(text[i])).advance;
  return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

}  // namespace platform
