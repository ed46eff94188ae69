// "movie" commands of ostrevan-tool: decoding a movie's pictures to PPM
// frames and its sound to a WAVE file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// movie frames FILE DIR [--depth 16|32] [--audio OUT.wav]: FILE is a video
// elementary stream or a system stream, either after optional container
// atoms. Writes every picture in display order as DIR/frame-00001.ppm ...
// through a pixel map of the depth, and with --audio the decoded sound as
// 16-bit PCM WAVE.
// 0 on success, 1 on a failure (with a message), 2 on bad arguments,
// kExitDamagedInput when the movie is cut short or damaged: the frames that
// could be made (and the sound) are written, and one line says what they
// hold, the sound's losses among it as `sound decode` tells them. The sound
// is decoded and checked as `sound decode` does it, before any picture is
// written: one whose rate or channel count changes midway (one WAVE header
// describes one layout), or that cannot be decoded from its first frame, is
// refused (1), and nothing is written. --audio given twice is a command line
// not understood.
int RunMovieCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
