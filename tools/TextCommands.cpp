// ostrevan-tool text render: the mark-up file (code page 1252) is set into an
// HTML text control of the given size standing on a white 16-bit map; the
// control draws itself into the map, which is written as binary PPM. The
// pictures the mark-up names are found beside the mark-up file; one that
// cannot be read fails the command, one cut short or damaged is drawn as far
// as it goes and said, with exit code 3.
//
// ostrevan-tool text measure: each line of a text file (code page 1252) is
// measured in a system font or in a picture font read from an archive, as the
// screens measure what they draw: one line as the font's widths add up, or,
// with a wrap width, laid out in an HTML text control that breaks its lines
// there. Prints "WIDTH HEIGHT" a line: the widest line and the height.
#include "tools/TextCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/archive/ArchiveServices.h"
#include "engine/archive/MediaArchive.h"
#include "engine/controls/VHTMLTextControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PictureFileReader.h"
#include "engine/graphics/PixelFormats.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VFont.h"
#include "engine/graphics/VPicture.h"
#include "engine/image/VJPEGImageReader.h"
#include "platform/FontRasterizer.h"
#include "tools/ImageDecodeCommand.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/PixelMapPpm.h"
#include "tools/ToolCommands.h"

namespace {

constexpr int32_t kMaxSide = 8192;

// The names each text command takes.
const CommandNames kRenderNames{{"MARKUP", "OUT.ppm"}};
const CommandNames kMeasureNames{{"TEXTS"}};

bool ParseSide(const std::string& text, int32_t& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0 || v < 1 || v > kMaxSide) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Reads the mark-up once, whole, through the bound of texts, and keeps it up
// to its first zero byte (where the control's text ends). An endless input (a
// link to /dev/zero) or one larger than any mark-up is refused with the line
// on `err`, not taken for an empty text.
bool ReadMarkup(const std::string& path, std::string& bytes, std::ostream& err) {
  const HeldInput input = ReadInputWithin(path, input_bound::kText, err);
  if (!input) return false;
  bytes.assign(input.bytes->c_str());  // up to the first zero byte
  return true;
}

// The system font of the face, size and style; null, with the line on `err`,
// when the system has no face of that family (fontconfig would give another
// family's face in its place, and every measure would be that face's).
VFont* FindSystemFace(const std::string& face, int32_t size, int32_t style, std::ostream& err) {
  const std::optional<platform::FontFile> file =
      platform::MatchFontFile(face, (style & kFontStyleBold) != 0, (style & kFontStyleItalic) != 0);
  VFont* font = file && file->isFamilyAsked ? FindOrCreateFont(face.c_str(), size, style, nullptr, true) : nullptr;
  if (font == nullptr) err << "ostrevan-tool: no font '" << face << "' of size " << size << "\n";
  return font;
}

// The HTML text control of text render: the pictures the mark-up names
// (relative names from the mark-up file's folder, as a page names the
// pictures beside it) are read once each through the bound of pictures, and
// what is wrong with one is kept for the command to say: that it cannot be
// read, or that it was drawn from data cut short or damaged.
class MarkupTextControl : public VHTMLTextControl {
 public:
  MarkupTextControl(std::string markupPath, std::string outPath, int32_t width, int32_t height, VFont* font)
      : VHTMLTextControl(VControl::kAllocateId, 0, 0, 0, width, height, nullptr, font, nullptr, kAlignLeft, false, 0,
                         nullptr),
        markupPath_(std::move(markupPath)),
        outPath_(std::move(outPath)) {}

  VPicture* LoadPicture(const VString& name) override {
    if (name.IsEmpty()) return nullptr;
    const std::string written(name.GetChars(), static_cast<size_t>(name.GetLength()));
    const size_t slash = markupPath_.rfind('/');
    const std::string path =
        written[0] == '/' || slash == std::string::npos ? written : markupPath_.substr(0, slash + 1) + written;
    // The layout may ask for a picture more than once: it is read once.
    auto [entry, first] = pictures_.try_emplace(path);
    HeldInput& held = entry->second;
    if (first) {
      held = ReadInput(path, input_bound::kPicture);
      if (!held) problems_.push_back("ostrevan-tool: cannot read '" + path + "': " + held.why + "\n");
    }
    if (!held) return nullptr;
    // As the title reads a picture: pixels, alpha channel and colours.
    const int32_t flags = kReadPixels | kReadAlpha | kReadColorTable;
    std::string damage;
    VPicture* made = LoadPictureWithDamage(path, held, flags, outPath_, damage);
    if (first && made == nullptr) {
      problems_.push_back("ostrevan-tool: cannot read image '" + path +
                          "': " + ExplainUnreadablePicture(path, held, flags) + "\n");
    } else if (first && !damage.empty()) {
      damage_.push_back("ostrevan-tool: image '" + path + "': " + damage + "\n");
    }
    return made;
  }

  // One line for each picture that could not be drawn.
  const std::vector<std::string>& Problems() const { return problems_; }
  // One line for each picture drawn from data cut short or damaged.
  const std::vector<std::string>& Damage() const { return damage_; }

 private:
  std::string markupPath_;
  std::string outPath_;
  std::map<std::string, HeldInput> pictures_;  // by the path read, once each
  std::vector<std::string> problems_;
  std::vector<std::string> damage_;
};

// The usage follows the reason (exit code 2).
int BadLine(std::ostream& err, const std::string& reason, const char* command = "render") {
  err << "ostrevan-tool: text " << command << ": " << reason << "\n";
  return 2;
}

bool ParseNumber(const std::string& text, int32_t& value, long lowest, long highest) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0 || v < lowest || v > highest) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// "measure TEXTS (--font FACE,SIZE[,bold] | --picture-font ARCHIVE,ID[,METRICS]) [--wrap W]".
int Measure(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  platform::CommandLine commandLine;
  if (!ReadCommandArguments(args,
                            {platform::Valued("--font"), platform::Valued("--picture-font"), platform::Valued("--wrap")},
                            kMeasureNames, "text measure", commandLine, err)) {
    return 2;
  }
  const std::string& textsPath = commandLine.positional[0];
  std::string face;
  int32_t size = 0, style = 0, wrap = 0, glyphs = 0, metrics = 0;
  std::string archivePath;
  for (const platform::GivenOption& given : commandLine.options) {
    const std::string& option = given.name;
    const std::string& value = given.value;
    std::vector<std::string> parts;
    std::stringstream split(value);
    for (std::string part; std::getline(split, part, ',');) parts.push_back(part);
    if (option == "--wrap") {
      if (!ParseNumber(value, wrap, 1, kMaxSide)) return BadLine(err, "bad wrap width '" + value + "'", "measure");
    } else if (option == "--font") {
      if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || !ParseNumber(parts[1], size, 1, 400) ||
          (parts.size() == 3 && parts[2] != "bold")) {
        return BadLine(err, "bad font '" + value + "' (expected FACE,SIZE or FACE,SIZE,bold)", "measure");
      }
      face = parts[0];
      style = parts.size() == 3 ? kFontStyleBold : 0;
    } else {
      if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || !ParseNumber(parts[1], glyphs, 1, 65535) ||
          (parts.size() == 3 && !ParseNumber(parts[2], metrics, 1, 65535))) {
        return BadLine(err, "bad picture font '" + value + "' (expected ARCHIVE,ID or ARCHIVE,ID,METRICS)", "measure");
      }
      archivePath = parts[0];
    }
  }
  if (face.empty() == archivePath.empty()) {
    return BadLine(err, "expected one of --font and --picture-font", "measure");
  }

  // Read through a bound: a list of texts is small, and an endless input (a
  // link to a device) would otherwise be read without end.
  const HeldInput whole = ReadInputWithin(textsPath, input_bound::kText, err);
  if (!whole) return 1;
  std::istringstream file(*whole.bytes);
  std::vector<std::string> texts;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > static_cast<size_t>(VString::kMaxCapacity)) {
      err << "ostrevan-tool: " << textsPath << ": a line longer than " << VString::kMaxCapacity << " bytes\n";
      return 1;
    }
    texts.push_back(line);
  }

  // The picture font reads its glyphs and metrics from the archive, made
  // current while the font is built.
  // The archive named as it is spelt, held open while it is read.
  EngineNamed archiveNamed(archivePath);
  std::unique_ptr<MediaArchive> archive;
  std::unique_ptr<VFont> pictureFont;
  VFont* font = nullptr;
  if (!archivePath.empty()) {
    archive = std::make_unique<MediaArchive>();
    if (!archiveNamed.Open(EngineNamed::Kind::kFile) ||
        !archive->OpenArchive(VFileSpec(archiveNamed.EngineName().c_str()), false)) {
      err << "ostrevan-tool: cannot open the archive " << archivePath << "\n";
      return 1;
    }
    // The archive serves every id while the font is read (the glyph strip
    // is found by id, the metrics in the current archive).
    MediaArchive* previousDefault = SetDefaultMediaArchive(archive.get());
    MediaArchive* previous = SetCurrentArchive(archive.get());
    auto* made = new VPictureFont(static_cast<uint16_t>(glyphs), static_cast<uint16_t>(metrics));
    pictureFont.reset(made);
    if (previous != nullptr) SetCurrentArchive(previous);
    SetDefaultMediaArchive(previousDefault);
    if (made->PeekPicture() == nullptr || !made->HasMetrics()) {
      err << "ostrevan-tool: " << archivePath << " holds no picture font " << glyphs << "\n";
      return 1;
    }
    font = made;
  } else {
    font = FindSystemFace(face, size, style, err);
    if (font == nullptr) return 1;
  }

  PixelMap map(VRect(0, 0, 8, 8), 16, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, kFormat565LE, 0);
  DrawPort port(&map);
  if (!font->IsMeasured()) font->Measure(&port);
  const int32_t lineHeight = font->GetAscent(&port) + font->GetDescent(&port);
  for (const std::string& text : texts) {
    if (wrap == 0) {
      out << font->GetTextWidth(text.c_str(), static_cast<int32_t>(text.size())) << " " << lineHeight << "\n";
      continue;
    }
    // An auto-width control (width 0) breaks its lines at the wrap width and
    // takes the width of its widest line.
    auto control = std::make_unique<VHTMLTextControl>(VControl::kAllocateId, 0, 0, 0, 0, kMaxSide, nullptr, font,
                                                      nullptr, kAlignLeft, false, wrap, nullptr);
    control->SetText(new VString(text.c_str(), static_cast<int32_t>(text.size())), false);
    control->UpdateLayout();
    out << control->GetWidth() << " " << control->GetTextHeight() << "\n";
  }
  return 0;
}

int Render(const std::vector<std::string>& args, std::ostream& err) {
  platform::CommandLine line;
  if (!ReadCommandArguments(args, {platform::Valued("--width"), platform::Valued("--height"), platform::Valued("--font")},
                            kRenderNames, "text render", line, err)) {
    return 2;
  }
  const std::vector<std::string>& names = line.positional;
  int32_t width = 310, height = 200;
  std::string face = "Times";
  int32_t size = 12;
  const std::string sides = " (a whole number from 1 to " + std::to_string(kMaxSide) + ")";
  for (const platform::GivenOption& given : line.options) {
    const std::string& option = given.name;
    const std::string& value = given.value;
    if (option == "--width") {
      if (!ParseSide(value, width)) return BadLine(err, "bad width '" + value + "'" + sides);
    } else if (option == "--height") {
      if (!ParseSide(value, height)) return BadLine(err, "bad height '" + value + "'" + sides);
    } else {
      const size_t comma = value.rfind(',');
      if (comma == std::string::npos || comma == 0 || !ParseSide(value.substr(comma + 1), size)) {
        return BadLine(err, "bad font '" + value + "' (expected FACE,SIZE)");
      }
      face = value.substr(0, comma);
    }
  }

  std::string bytes;
  if (!ReadMarkup(names[0], bytes, err)) return 1;
  VFont* font = FindSystemFace(face, size, 0, err);
  if (font == nullptr) return 1;

  // Pictures named by the text are read at the map's depth, as the title
  // reads them at the display's.
  ScopedLoadPixelFormat loadDepth(16);
  RegisterJPEGImageReader();
  PixelMap map(VRect(0, 0, width, height), 16, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, kFormat565LE, 0);
  const VRGBColor white(255, 255, 255);
  map.FillRect(nullptr, &white);
  std::vector<std::string> damage;
  {
    auto control = std::make_unique<MarkupTextControl>(names[0], names[1], width, height, font);
    control->SetBackgroundColor(white);
    DrawPort port(&map);
    control->SetText(new VString(bytes.c_str(), static_cast<int32_t>(bytes.size())), false);
    // A picture the text shows that cannot be read: the page would be drawn
    // without it, which is not the page asked for.
    if (!control->Problems().empty()) {
      for (const std::string& line : control->Problems()) err << line;
      return 1;
    }
    control->DrawContent(&port, VRect(0, 0, width, height));
    damage = control->Damage();
  }
  // Begun once the mark-up is drawn: the pictures it shows are read then,
  // and the output may be none of them.
  OutputFile output;
  if (!output.Begin(names[1], err)) return 1;
  if (const std::string problem = WritePixelMapPPM(output.Descriptor(), map); !problem.empty()) {
    err << "ostrevan-tool: cannot write '" << names[1] << "': " << problem << "\n";
    return 1;
  }
  if (!output.Commit(err)) return 1;
  // Said once the picture is in place, as image decode says it.
  for (const std::string& line : damage) err << line;
  return damage.empty() ? 0 : kExitDamagedInput;
}

// The text commands and the names each takes.
const std::vector<Subcommand> kTextCommands{{"render", kRenderNames}, {"measure", kMeasureNames}};

}  // namespace

int RunTextCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Subcommand* command = ChooseSubcommand(args, "text", kTextCommands, err);
  if (command == nullptr) return 2;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  return command->word == "render" ? Render(rest, err) : Measure(rest, out, err);
}
