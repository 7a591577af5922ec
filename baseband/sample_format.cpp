/*
 * Turns stored I/Q pairs into complex floats and answers the other questions about a format (its
 * name, its words for reports, its bytes a pair) from one table. The name and size calls look up a
 * row of kFormats, while decodePairs chooses its arithmetic in a switch of its own, so a new
 * format needs both a row and a case. Nothing here keeps state between calls.
 */
#include "baseband/sample_format.h"

#include <cstring>

namespace baseband {

namespace {

struct FormatRow {
    SampleFormat format;
    std::string_view name;
    std::string_view words;
    std::size_t pairBytes;
};

constexpr FormatRow kFormats[] = {
    {SampleFormat::U8, "u8", "unsigned 8-bit", 2},
    {SampleFormat::S8, "s8", "signed 8-bit", 2},
    {SampleFormat::S16, "s16", "signed 16-bit", 4},
    {SampleFormat::S32, "s32", "signed 24-bit in 32", 8},
    {SampleFormat::F32, "f32", "32-bit float", 8},
};

// A format without a row gets the first one, u8's.
const FormatRow& rowOf(SampleFormat format) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) return row;
    }
    return kFormats[0];
}

// Copied with memcpy because `bytes` may stand at an address not aligned for T.
template <class T>
T littleEndian(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value); // the machines tulma runs on are little-endian
    return value;
}

// Pairs of little-endian numbers of type T, each times `scale`.
template <class T>
void decodeNumbers(const uint8_t* bytes, std::size_t pairs, float scale,
                   std::complex<float>* into) {
    for (std::size_t i = 0; i < pairs; ++i) {
        into[i] = {static_cast<float>(littleEndian<T>(bytes + 2 * sizeof(T) * i)) * scale,
                   static_cast<float>(littleEndian<T>(bytes + 2 * sizeof(T) * i + sizeof(T))) *
                       scale};
    }
}

} // namespace

std::optional<SampleFormat> parseSampleFormat(std::string_view name) {
    for (const FormatRow& row : kFormats) {
        // "s32" has a row for formatName and pairBytes but is refused here, so a user cannot ask
        // for it by name.
        if (row.name == name && row.format != SampleFormat::S32) return row.format;
    }
    return std::nullopt;
}

std::string_view formatName(SampleFormat format) { return rowOf(format).name; }
std::string_view formatWords(SampleFormat format) { return rowOf(format).words; }
std::size_t pairBytes(SampleFormat format) { return rowOf(format).pairBytes; }

void decodePairs(SampleFormat format, const uint8_t* bytes, std::size_t pairs,
                 std::complex<float>* into) {
    switch (format) {
    case SampleFormat::U8: {
        // Byte 0 becomes -1 and byte 255 becomes +1; no byte gives exactly 0, as 127 and 128 fall
        // on either side.
        constexpr float kScale = 1.0f / 127.5f;
        for (std::size_t i = 0; i < pairs; ++i) {
            into[i] = {(static_cast<float>(bytes[2 * i]) - 127.5f) * kScale,
                       (static_cast<float>(bytes[2 * i + 1]) - 127.5f) * kScale};
        }
        break;
    }
    case SampleFormat::S8: decodeNumbers<int8_t>(bytes, pairs, 1.0f / 128.0f, into); break;
    case SampleFormat::S16: decodeNumbers<int16_t>(bytes, pairs, 1.0f / 32768.0f, into); break;
    // The divisor is 2^23, not 2^31, as the figures have 24 bits: -8388608 becomes -1.
    case SampleFormat::S32: decodeNumbers<int32_t>(bytes, pairs, 1.0f / 8388608.0f, into); break;
    case SampleFormat::F32: decodeNumbers<float>(bytes, pairs, 1.0f, into); break;
    }
}

} // namespace baseband
