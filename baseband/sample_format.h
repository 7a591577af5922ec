#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace baseband {

// How a recording stores one I/Q pair: two numbers of the same kind, I first, little-endian.
enum class SampleFormat {
    U8,  // unsigned 8-bit about 127.5 (rtl_sdr)
    S8,  // signed 8-bit (HackRF)
    S16, // signed 16-bit
    S32, // signed 32-bit holding 24-bit figures (SDRangel's .sdriq of 24-bit samples)
    F32, // 32-bit float, full scale 1 (GQRX)
};

// "u8", "s8", "s16", "f32": the names the command lines take.
std::optional<SampleFormat> parseSampleFormat(std::string_view name);
std::string_view formatName(SampleFormat format);
// "unsigned 8-bit", for the reports.
std::string_view formatWords(SampleFormat format);
std::size_t pairBytes(SampleFormat format);

// `pairs` pairs from `bytes` as complex numbers of full scale about 1.
void decodePairs(SampleFormat format, const uint8_t* bytes, std::size_t pairs,
                 std::complex<float>* into);

} // namespace baseband
