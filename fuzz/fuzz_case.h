#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/file_kind.h"

// One run chosen by a fuzz input. The input's layout, which the seed corpus is written in:
//
//   byte 0       how to run: bits 0-1 the file kind (0 and 3 .VOC, 1 .WAV, 2 .BIN); bit 2 in
//                place instead of to an output file; bit 3 through the tool's own run over
//                files in a temporary folder instead of streams in memory; bit 4 a disk that
//                takes no more than `writeBudget` bytes (memory only)
//   byte 1       the write budget in KiB
//   byte 2       n > 0: the recording is grown to n * 1024 bytes by repeating what follows its
//                header, so that a short input can make a recording of many blocks
//   text to '\n' the options, separated by blanks; a word that is not an option is left out
//   text to '\n' the keys, in the order the keyboard gives them (the overwrite answer first)
//   the rest     the recording
struct FuzzCase {
    FileKind kind = FileKind::Voc;
    bool inPlace = false;
    bool throughFiles = false;
    bool limitWrites = false;
    std::size_t writeBudget = 0;
    uint8_t growth = 0;
    std::vector<std::string> options;
    std::string keys;
    std::vector<uint8_t> recording; // as the fuzz input gives it, before any growth
};

// Reads a fuzz input; every byte string is some case.
FuzzCase decodeFuzzCase(const uint8_t* data, std::size_t size);

// The fuzz input for a case: what the seed corpus is made of.
std::vector<uint8_t> encodeFuzzCase(const FuzzCase& fuzzCase);

// The recording as the run sees it, grown when the case asks so.
std::vector<uint8_t> recordingOf(const FuzzCase& fuzzCase);

// The input's name for the command line: it chooses the kind.
std::string inputNameOf(FileKind kind);
