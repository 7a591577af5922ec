#pragma once

#include <cstdint>
#include <vector>

#include "formats/sample_formats.h"

// Small recordings for tests, in the three formats the tool reads.
namespace recordings {

using Bytes = std::vector<uint8_t>;

inline Bytes wavFile(const Bytes& samples, uint32_t sampleRate = 9600) {
    auto header = sample_formats::makeWavHeader(sampleRate, static_cast<uint32_t>(samples.size()));
    Bytes file(header.size() + samples.size());
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(samples.begin(), samples.end(), file.begin() + header.size());
    return file;
}

// A .VOC file with one sound block per entry of `blocks`, and a terminator block when asked.
inline Bytes vocFile(const std::vector<Bytes>& blocks, bool terminator = true,
                     uint8_t timeConstant = 152) {
    auto header = sample_formats::makeVocFileHeader();
    Bytes file(header.begin(), header.end());
    for (const Bytes& block : blocks) {
        auto head = sample_formats::makeVocSoundBlockHead(static_cast<uint32_t>(block.size()),
                                                          timeConstant);
        file.insert(file.end(), head.begin(), head.end());
        file.insert(file.end(), block.begin(), block.end());
    }
    if (terminator) file.push_back(sample_formats::kVocTerminator);
    return file;
}

// A raw block head of any type and 24-bit size.
inline Bytes vocBlockHead(uint8_t type, uint32_t size) {
    return {type,
            static_cast<uint8_t>(size),
            static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size >> 16),
            152,
            0};
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What an in-place run leaves: the image over the start of the file, then the file's own bytes
// from the image's length on (the file is never shortened).
inline Bytes imageThenOwnBytes(Bytes image, const Bytes& file) {
    if (file.size() > image.size()) {
        image.insert(image.end(), file.begin() + static_cast<std::ptrdiff_t>(image.size()),
                     file.end());
    }
    return image;
}

// Samples 0, 1, 2, ... modulo 256: each pair of neighbours is distinct from every other pair of
// a short block, so a pixel tells which pair it came from when read against the table.
inline Bytes rampSamples(std::size_t count, uint8_t start = 0) {
    Bytes samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>(start + i);
    return samples;
}

// Deterministic pseudo-random samples.
inline Bytes noiseSamples(std::size_t count, uint32_t seed = 1) {
    Bytes samples(count);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<uint8_t>(state >> 24);
    }
    return samples;
}

} // namespace recordings
