#pragma once

#include <cstdint>

// The kind of an input recording, chosen from its name: a .VOC file is read in the sound blocks
// its block heads give, a .WAV or .BIN file in fixed blocks.
enum class FileKind : int16_t { Voc = 0, Wav = 1, Bin = 2 };
