// Decoding a movie (container atoms, then a system stream or a video
// elementary stream) into numbered PPM files, and its sound into a WAVE file.
#include "tools/MovieCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/VFile.h"
#include "engine/core/VFileSpec.h"
#include "engine/graphics/PixelFormats.h"
#include "engine/graphics/PixelMap.h"
#include "engine/mpeg/MovieContainer.h"
#include "engine/mpeg/PictureRgbRows.h"
#include "engine/mpeg/SystemStreamSplitter.h"
#include "engine/mpeg/VBitstream.h"
#include "engine/mpeg/VideoStreamDecoder.h"
#include "platform/File.h"
#include "tools/InputBound.h"
#include "tools/LayerIIWave.h"
#include "tools/OutputFile.h"
#include "tools/PixelMapPpm.h"
#include "tools/PpmFileWriter.h"
#include "tools/ToolCommands.h"

namespace {

// Rows of R, G, B bytes as a 24-bit pixel buffer.
PixelBuffer RgbRows(uint8_t* rows, ptrdiff_t stride, int32_t width, int32_t height) {
  PixelBuffer buffer;
  buffer.pixels = rows;
  buffer.rowBytes = static_cast<int32_t>(stride);
  buffer.width = width;
  buffer.height = height;
  buffer.depth = 24;
  buffer.pixelFormat = kFormatRGB24;
  return buffer;
}

// Removes a file this command wrote (only a plain file: an output given as
// a device or pipe is left alone).
void RemoveWrittenFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
}

std::string FrameFileName(const std::string& directory, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof(name), "/frame-%05d.ppm", number);
  return directory + name;
}

// The number of the picture a file of this name in the pictures' folder
// would be ("frame-NNNNN.ppm", five digits or more, in any case of its
// letters, as the pictures replace a file of their name so spelt), or -1.
int64_t FrameNumber(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() < 15 || name.compare(0, 6, "frame-") != 0 || name.compare(name.size() - 4, 4, ".ppm") != 0) {
    return -1;
  }
  int64_t number = 0;
  for (size_t i = 6; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    // Past the largest picture number the value only grows.
    number = std::min<int64_t>(number, INT32_MAX) * 10 + (name[i] - '0');
  }
  return number;
}

// Whether a file written to `path` would be one of the pictures written
// into `directory`.
bool IsFrameFile(const std::string& path, const std::string& directory) {
  const std::string target = platform::WrittenFileKey(path),
                    frame = platform::WrittenFileKey(FrameFileName(directory, 1));
  std::string folder, name, frameFolder, frameName;
  platform::SplitPath(target, &folder, &name);
  platform::SplitPath(frame, &frameFolder, &frameName);
  return !target.empty() && !frame.empty() && folder == frameFolder && FrameNumber(name) >= 0;
}

// Whether a picture would replace a file the command reads or writes (the
// movie, the sound's file): a file in the folder under a picture's name
// (refused on `err`, as each picture's own file would be, but before the
// first picture is written). How many pictures the movie holds is known
// only once they are decoded: every picture's name in the folder is looked
// at.
bool SomeFrameIsAFileOfTheRun(const std::string& directory, const platform::FolderIndex& folder, std::ostream& err) {
  std::vector<int32_t> numbers;
  for (const std::string& name : folder.GetNames()) {
    const int64_t number = FrameNumber(name);
    if (number >= 1 && number <= INT32_MAX) numbers.push_back(static_cast<int32_t>(number));
  }
  std::sort(numbers.begin(), numbers.end());
  for (const int32_t number : numbers) {
    if (OutputFile::IsFileOfTheRunInFolder(FrameFileName(directory, number), folder, err)) return true;
  }
  return false;
}

// The pictures written, and those among them that are incomplete.
struct FramesWritten {
  int32_t count = 0;
  int32_t incomplete = 0;
  int32_t firstIncomplete = 0;  // its number, when there is one
  // The numbers of those that lost slices to bad data, as runs of
  // consecutive numbers (first, last).
  std::vector<std::pair<int32_t, int32_t>> lostSlices;
  int32_t lostSlicesCount = 0;

  void NoteLostSlices(int32_t number) {
    ++lostSlicesCount;
    if (!lostSlices.empty() && lostSlices.back().second + 1 == number) {
      lostSlices.back().second = number;
    } else {
      lostSlices.emplace_back(number, number);
    }
  }
  // "frame 7", "frames 7-12", "frames 3, 7-12 and 15".
  std::string LostSlicesFrames() const {
    std::string text = lostSlicesCount == 1 ? "frame " : "frames ";
    for (size_t i = 0; i < lostSlices.size(); ++i) {
      if (i > 0) text += i + 1 == lostSlices.size() ? " and " : ", ";
      text += std::to_string(lostSlices[i].first);
      if (lostSlices[i].second != lostSlices[i].first) text += "-" + std::to_string(lostSlices[i].second);
    }
    return text;
  }
};

// At 32 bits (the default) each picture is converted straight into the
// rows of its file's buffer, whole, and written with one call; at 16 bits
// through a pixel map of that depth, whose colours are what is wanted.
bool WriteFrames(VideoStreamDecoder& decoder, const std::string& directory,
                 const platform::FolderIndex& folder, int32_t depth, FramesWritten& frames, std::ostream& err) {
  int32_t& count = frames.count;
  PpmFileWriter file;
  while (auto picture = decoder.Next()) {
    // Each picture is written beside its name and put in place when whole;
    // never over a file the command reads or wrote (the movie, the sound).
    // The frame's name comes from the movie: a link in its place is
    // replaced, never followed out of the folder.
    OutputFile frame;
    if (!frame.BeginInFolder(FrameFileName(directory, count + 1), folder, err)) {
      return false;
    }
    const int fd = frame.Descriptor();
    const int32_t width = picture->width, height = picture->height;
    std::string problem;
    if (depth == 32) {
      if (width < 1 || height < 1 || width > picture->GetLumaWidth() || height > picture->GetLumaHeight()) {
        err << "ostrevan-tool: cannot convert picture " << count + 1 << "\n";
        return false;
      }
      problem = file.Open(fd, width, height, height);
      uint8_t* rows = problem.empty() ? file.NextRows(height) : nullptr;
      if (rows) {
        const auto stride = static_cast<ptrdiff_t>(file.GetRowBytes());
        // An interlaced frame converts one field and interpolates the other.
        const bool converted = picture->progressiveSequence || picture->progressiveFrame
                                   ? ConvertPictureToRgbRows(*picture, width, height, rows, stride)
                                   : picture->ConvertToPixels(RgbRows(rows, stride, width, height), 0, 0, width,
                                                              height);
        if (!converted) {
          err << "ostrevan-tool: cannot convert picture " << count + 1 << "\n";
          return false;
        }
        problem = file.Close();
      } else if (problem.empty()) {
        problem = file.Close();
      }
    } else {
      PixelMap map(VRect(0, 0, width, height), depth, nullptr);
      if (!map.HasStorage() || !picture->ConvertToPicture(map, VRect(0, 0, width, height))) {
        err << "ostrevan-tool: cannot convert picture " << count + 1 << "\n";
        return false;
      }
      problem = WritePixelMapPPM(fd, map);
    }
    if (!problem.empty()) {
      err << "ostrevan-tool: cannot write '" << frame.Path() << "': " << problem << "\n";
      return false;
    }
    if (!frame.Commit(err)) return false;
    ++count;
    if (picture->incomplete && frames.incomplete++ == 0) frames.firstIncomplete = count;
    if (picture->lostSlices) frames.NoteLostSlices(count);
  }
  return true;
}

// What the decoders met that leaves the outputs short of the movie: the
// data ending inside a pack, a header, a picture or a sound frame; pictures
// that could not be decoded; packets of the system stream passed over as
// broken (bytes between packs are not counted: a Video CD's stream holds
// sectors of zeros there).
struct MovieDamage {
  bool cut = false;
  int32_t undecodedPictures = 0;
  uint32_t brokenPackets = 0;

  void Note(const SystemStreamSplitter& splitter) {
    cut = cut || splitter.IsCutShort();
    brokenPackets = std::max(brokenPackets, splitter.GetBrokenPackets());
  }
  void Note(const VideoStreamDecoder& decoder) {
    cut = cut || decoder.IsCutShort();
    undecodedPictures += decoder.GetPictureErrorCount();
  }

  // Once the outputs are in place: 0 for a whole movie, else one line on
  // `err` that says what the outputs hold of it, and kExitDamagedInput.
  // `sound` is the movie's sound when it was written.
  int Tell(const std::string& input, const FramesWritten& frames, const OutputFile& soundFile,
           const LayerIIWave* sound, std::ostream& err) const {
    const bool soundCut = sound && sound->report.truncated;
    const std::string soundLost = sound ? DescribeLayerIILoss(sound->report, "its sound", "sound frame") : "";
    if (!cut && !soundCut && soundLost.empty() && undecodedPictures == 0 && brokenPackets == 0 &&
        frames.incomplete == 0) {
      return 0;
    }
    err << "ostrevan-tool: " << input << ": the movie is " << (cut || soundCut ? "cut short" : "damaged");
    std::string what;
    const auto add = [&what](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
    if (undecodedPictures > 0) add(CountOf(undecodedPictures, "picture", "pictures") + " could not be decoded");
    if (frames.lostSlicesCount > 0) {
      add(CountOf(frames.lostSlicesCount, "picture", "pictures") + " lost data to bad slices: " +
          frames.LostSlicesFrames());
    }
    if (brokenPackets > 0) add(CountOf(brokenPackets, "broken packet", "broken packets"));
    if (!soundLost.empty()) add(soundLost);
    if (!what.empty()) err << " (" << what << ")";
    err << "; " << CountOf(frames.count, "frame was", "frames were") << " written";
    if (frames.incomplete == 1) {
      err << ", frame " << frames.firstIncomplete << " incomplete";
    } else if (frames.incomplete > 1) {
      err << ", " << frames.incomplete << " of them incomplete (the first is frame " << frames.firstIncomplete << ")";
    }
    if (sound) {
      err << "; '" << soundFile.Path() << "' holds " << sound->samples << " samples of sound"
          << (soundCut ? ", those before the cut" : "");
    }
    err << "\n";
    return kExitDamagedInput;
  }
};

int Frames(const std::string& input, const std::string& directory, int32_t depth, const std::string& audioOut,
           std::ostream& out, std::ostream& err) {
  // Everything that can be checked before a byte is written: the folder of
  // the pictures, and the sound's file, which may not be the movie.
  // The folder is the one named, as it is spelt; the pictures' names in it
  // are matched as the engine matches names from a movie.
  EngineNamed folder(directory);
  if (!folder.Open(EngineNamed::Kind::kFolder)) {
    err << "ostrevan-tool: '" << directory << "' is no folder (the pictures' folder must exist); nothing was written\n";
    return 1;
  }
  if (!audioOut.empty() && IsFrameFile(audioOut, directory)) {
    err << "ostrevan-tool: the sound file '" << audioOut << "' would be one of the pictures written into '"
        << directory << "'; each output needs its own file, nothing was written\n";
    return 1;
  }
  // The movie is opened, then the sound begun (neither may be the other),
  // then every picture's name checked against both, before a byte is
  // written.
  EngineNamed movie(input);
  const bool opened = movie.Open(EngineNamed::Kind::kFile);
  const int openError = errno;
  VFile file(VFileSpec(movie.EngineName().c_str()), 0, 0);
  if (!opened || !file.Open(1)) {
    // A movie is read at offsets, in passes: only a regular file serves, and
    // a named pipe or a device is refused without waiting for it.
    const bool special = (opened ? errno : openError) == EINVAL;
    err << "ostrevan-tool: cannot open " << input
        << (special ? ": not a regular file (a movie is read from a file, not from a pipe or a device)" : "") << "\n";
    return 1;
  }
  OutputFile sound;
  if (!audioOut.empty() && !sound.Begin(audioOut, err)) return 1;
  // The folder is read once: each picture's name is looked up in this index.
  const platform::FolderIndex frameFolder(folder.EngineName());
  if (SomeFrameIsAFileOfTheRun(directory, frameFolder, err)) return 1;
  SkipMovieAtoms(file);
  const MovieStreamKind kind = LocateMovieStream(file);
  if (kind == MovieStreamKind::kTransportStream) {
    err << "ostrevan-tool: " << input
        << " is an MPEG transport stream; only MPEG-1 system streams and MPEG video streams are read\n";
    return 1;
  }
  if (kind == MovieStreamKind::kStreamBehindBytes) {
    err << "ostrevan-tool: " << input
        << " holds an MPEG-1 system stream behind other bytes (a Video CD file?); only streams that begin at the "
           "start of the file (or behind container atoms) are read\n";
    return 1;
  }
  std::unique_ptr<VBitstream> bitstream;
  std::unique_ptr<SystemStreamSplitter> splitter;
  MovieDamage damage;
  LayerIIWave soundWritten;
  // Why a system stream gives nothing: refused, or no stream at all.
  auto unreadable = [&](const SystemStreamSplitter& s) {
    err << "ostrevan-tool: " << input
        << (s.IsRefused() ? " is not an MPEG-1 system stream\n" : " holds no audio or video stream\n");
    return 1;
  };
  if (kind == MovieStreamKind::kSystemStream) {
    // Each stream is read as it comes, the sound in a pass of its own before
    // the pictures, so that neither is ever held whole.
    if (!audioOut.empty()) {
      SystemStreamSplitter soundSplitter(&file, false);
      std::unique_ptr<VBitstream> audio = soundSplitter.OpenStream(SystemStreamSplitter::Kind::kAudio, 65536);
      if (audio == nullptr) {
        if (soundSplitter.IsRefused() || soundSplitter.GetStreams().empty()) return unreadable(soundSplitter);
        err << "ostrevan-tool: the movie holds no audio stream\n";
        return 1;
      }
      // Decoded and checked as `sound decode` does it; the file is put in
      // place once the pictures are.
      soundWritten = WriteLayerIIWave(*audio, sound, input, [&soundSplitter] { return soundSplitter.IsRefused(); },
                                      err);
      if (soundWritten.outcome == LayerIIWave::Outcome::kInputLost) return unreadable(soundSplitter);
      if (soundWritten.outcome != LayerIIWave::Outcome::kWritten) return 1;
      damage.Note(soundSplitter);
    }
    splitter = std::make_unique<SystemStreamSplitter>(&file, false);
    bitstream = splitter->OpenStream(SystemStreamSplitter::Kind::kVideo, 32768);
    if (bitstream == nullptr) {
      if (splitter->IsRefused() || splitter->GetStreams().empty()) return unreadable(*splitter);
      if (!audioOut.empty()) {
        // A movie of sound alone: what was asked for is its sound.
        if (sound.Descriptor() >= 0 && !sound.Commit(err)) return 1;
        out << "0 frames\n";
        return damage.Tell(input, FramesWritten(), sound, &soundWritten, err);
      }
      err << "ostrevan-tool: " << input << " holds no video stream\n";
      return 1;
    }
  } else {
    if (!audioOut.empty()) {
      err << "ostrevan-tool: " << input << " holds no audio stream\n";
      return 1;
    }
    bitstream = std::make_unique<VBitstream>(&file, 32768, true);
  }
  VideoStreamDecoder decoder(*bitstream);
  if (!decoder.Start()) {
    if (decoder.GetStartError().empty())
      err << "ostrevan-tool: " << input << " is not an MPEG video stream\n";
    else
      err << "ostrevan-tool: " << input << " cannot be decoded: " << decoder.GetStartError() << "\n";
    return 1;
  }
  FramesWritten frames;
  if (!WriteFrames(decoder, directory, frameFolder, depth, frames, err)) return 1;
  // A pack of another MPEG kind met on the way: the movie is refused as a
  // whole, and the pictures written before it are removed.
  if (splitter && splitter->IsRefused()) {
    for (int i = 1; i <= frames.count; ++i) RemoveWrittenFile(FrameFileName(directory, i));
    return unreadable(*splitter);
  }
  // A video stream that gives no picture (a movie cut after its first
  // headers) is no success.
  if (frames.count == 0) {
    err << "ostrevan-tool: " << input << " gives no picture (its video stream is cut short or damaged)\n";
    return 1;
  }
  if (sound.Descriptor() >= 0 && !sound.Commit(err)) return 1;
  out << frames.count << " frames\n";
  if (splitter) damage.Note(*splitter);
  damage.Note(decoder);
  return damage.Tell(input, frames, sound, audioOut.empty() ? nullptr : &soundWritten, err);
}

// The movie commands and the names each takes.
const std::vector<Subcommand> kMovieCommands{{"frames", {{"FILE", "DIR"}}}};

}  // namespace

int RunMovieCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Subcommand* frames = ChooseSubcommand(args, "movie", kMovieCommands, err);
  if (frames == nullptr) return 2;
  platform::CommandLine line;
  if (!ReadCommandArguments({args.begin() + 1, args.end()}, {platform::Valued("--depth"), platform::Valued("--audio")},
                            frames->names, "movie frames", line, err)) {
    return 2;
  }
  int32_t depth = 32;
  if (line.Has("--depth")) {
    const std::string value = line.Value("--depth");
    if (value != "16" && value != "32") {
      err << "ostrevan-tool: movie frames: bad depth '" << value << "' (16 or 32)\n";
      return 2;
    }
    depth = value == "16" ? 16 : 32;
  }
  const std::string audio = line.Value("--audio");
  if (line.Has("--audio") && audio.empty()) {
    err << "ostrevan-tool: movie frames: option '--audio' needs a file name\n";
    return 2;
  }
  return Frames(line.positional[0], line.positional[1], depth, audio, out, err);
}
