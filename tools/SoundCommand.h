// The "sound" commands of ostrevan-tool: decoding a WAVE or raw sound
// through the engine's readers and decoders into a PCM WAVE file.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Dispatches "decode FILE OUT.wav". 0 success, 1 refusal (one line on
// `err`), 2 a command line not understood.
int RunSoundCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "decode FILE OUT.wav" reading never more than `limit` bytes of FILE (the
// command's bound is input_bound::kSound.bound), from a file, a device or a pipe
// alike: what holds more is refused and nothing is written. 0 or 1.
int DecodeSoundWithin(const std::string& path, const std::string& outPath, int64_t limit, std::ostream& err);
