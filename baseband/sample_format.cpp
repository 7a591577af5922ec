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

const FormatRow& rowOf(SampleFormat format) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) return row;
    }
    return kFormats[0];
}

template <class T>
T littleEndian(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value); // the machines tulma runs on are little-endian
    return value;
}

} // namespace

std::optional<SampleFormat> parseSampleFormat(std::string_view name) {
    for (const FormatRow& row : kFormats) {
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
        constexpr float kScale = 1.0f / 127.5f;
        for (std::size_t i = 0; i < pairs; ++i) {
            into[i] = {(static_cast<float>(bytes[2 * i]) - 127.5f) * kScale,
                       (static_cast<float>(bytes[2 * i + 1]) - 127.5f) * kScale};
        }
        break;
    }
    case SampleFormat::S8: {
        constexpr float kScale = 1.0f / 128.0f;
        for (std::size_t i = 0; i < pairs; ++i) {
            into[i] = {static_cast<float>(static_cast<int8_t>(bytes[2 * i])) * kScale,
                       static_cast<float>(static_cast<int8_t>(bytes[2 * i + 1])) * kScale};
        }
        break;
    }
    case SampleFormat::S16: {
        constexpr float kScale = 1.0f / 32768.0f;
        for (std::size_t i = 0; i < pairs; ++i) {
            into[i] = {static_cast<float>(littleEndian<int16_t>(bytes + 4 * i)) * kScale,
                       static_cast<float>(littleEndian<int16_t>(bytes + 4 * i + 2)) * kScale};
        }
        break;
    }
    case SampleFormat::S32: {
        constexpr float kScale = 1.0f / 8388608.0f;
        for (std::size_t i = 0; i < pairs; ++i) {
            into[i] = {static_cast<float>(littleEndian<int32_t>(bytes + 8 * i)) * kScale,
                       static_cast<float>(littleEndian<int32_t>(bytes + 8 * i + 4)) * kScale};
        }
        break;
    }
    case SampleFormat::F32:
        for (std::size_t i = 0; i < pairs; ++i) {
            into[i] = {littleEndian<float>(bytes + 8 * i), littleEndian<float>(bytes + 8 * i + 4)};
        }
        break;
    }
}

} // namespace baseband
