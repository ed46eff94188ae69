// The "sound" commands of ostrevan-tool: decoding a WAVE or raw sound
// through the engine's readers and decoders into a PCM WAVE file.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Dispatches "decode FILE OUT.wav". 0 success, 1 refusal (one line on
// `err`), 2 a command line not understood, kExitDamagedInput the sound of an
// input cut short or damaged written (one line on `err` says so).
int RunSoundCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "decode FILE OUT.wav" reading never more than `limit` bytes of FILE (the
// command's bound is input_bound::kSound.bound), from a file, a device or a pipe
// alike: what holds more is refused and nothing is written. A Layer II
// stream whose rate or channel count changes (to or from MPEG-2 half-rate
// frames, which are not decoded, as well) is refused (a file is not put in
// place; a stream gets the samples before the change). 0, 1, or
// kExitDamagedInput when the input was cut or damaged: a WAVE whose data
// chunk declares more than the file holds, a Layer II stream that ends
// inside a frame or a header, lost sync or had frames that could not be
// decoded.
int DecodeSoundWithin(const std::string& path, const std::string& outPath, int64_t limit, std::ostream& err);
