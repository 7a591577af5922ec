#pragma once

#include <array>
#include <cstdint>

// The three recording formats: byte layouts shared by the reader, the tests and the tools that
// write recordings. Multi-byte numbers are little-endian.
namespace sample_formats {

inline constexpr int kVocFileHeaderLength = 26;
inline constexpr int kWavHeaderLength = 44;
inline constexpr int kVocBlockHeadLength = 6;
inline constexpr uint8_t kVocSoundBlock = 1;
inline constexpr uint8_t kVocTerminator = 0;
inline constexpr uint32_t kVocLargestBlockSize = 32768; // 2 + the samples of one sound block

// A .WAV or .BIN recording is read in blocks of this many samples.
inline constexpr uint16_t kFixedBlockSamples = 32768;
// The sound block that the old sound cards wrote (a size field of 32762 + 2); the block loop's
// opening line shows this figure whatever the input.
inline constexpr uint16_t kVocBlockSamples = 32762;

// A VOC block head: type, 24-bit size (what follows the size field: for a sound block the time
// constant, the pack byte and the samples), time constant, pack.
struct VocBlockHead {
    uint8_t type = 0;
    uint32_t size = 0;
};

inline VocBlockHead decodeVocBlockHead(const uint8_t* head) {
    return {head[0], static_cast<uint32_t>(head[1]) | static_cast<uint32_t>(head[2]) << 8 |
                         static_cast<uint32_t>(head[3]) << 16};
}

inline void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The canonical header of a mono unsigned 8-bit PCM WAV file.
inline std::array<uint8_t, kWavHeaderLength> makeWavHeader(uint32_t sampleRate,
                                                           uint32_t sampleCount) {
    std::array<uint8_t, kWavHeaderLength> h{
        'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0,   0,
        1,   0,   1,   0,   0, 0, 0, 0, 0,   0,   0,   0,   1,   0,   8,   0,   'd', 'a', 't', 'a'};
    putLittleEndian(&h[4], 36 + sampleCount, 4);
    putLittleEndian(&h[24], sampleRate, 4);
    putLittleEndian(&h[28], sampleRate, 4); // bytes per second
    putLittleEndian(&h[40], sampleCount, 4);
    return h;
}

// The WAV header bytes that matter: PCM format (byte 20), one channel (22), one byte per sample
// frame (32), eight bits (34). Only the low byte of each field is looked at.
[[nodiscard]] inline bool isMonoEightBitWav(const uint8_t* header) {
    return header[20] == 1 && header[22] == 1 && header[32] == 1 && header[34] == 8;
}

inline std::array<uint8_t, kVocFileHeaderLength> makeVocFileHeader() {
    std::array<uint8_t, kVocFileHeaderLength> h{'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V',
                                                'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l', 'e', 0x1A};
    putLittleEndian(&h[20], kVocFileHeaderLength, 2);
    putLittleEndian(&h[22], 0x010A, 2);                                           // version 1.10
    putLittleEndian(&h[24], static_cast<uint32_t>(~0x010A + 0x1234) & 0xFFFF, 2); // check word
    return h;
}

// The time constant byte that encodes a sample rate: 256 - 1000000 / rate.
inline uint8_t vocTimeConstant(double sampleRate) {
    double value = 256.0 - 1000000.0 / sampleRate + 0.5;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The sample rate that a time constant byte encodes.
inline double vocSampleRate(uint8_t timeConstant) { return 1000000.0 / (256.0 - timeConstant); }

inline std::array<uint8_t, kVocBlockHeadLength> makeVocSoundBlockHead(uint32_t sampleCount,
                                                                      uint8_t timeConstant) {
    std::array<uint8_t, kVocBlockHeadLength> h{kVocSoundBlock, 0, 0, 0, timeConstant, 0};
    putLittleEndian(&h[1], sampleCount + 2, 3);
    return h;
}

} // namespace sample_formats
