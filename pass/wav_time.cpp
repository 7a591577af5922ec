/*
 * Walks the chunks of a RIFF WAVE, from memory or from a file, and picks out the times written in
 * them. Both walks hand a chunk's body to readChunk, which fills whichever field is still empty,
 * and civilAt turns the fixed text positions into a civil time. Damaged or truncated input ends
 * the walk, and the times found up to then are still returned.
 */
#include "pass/wav_time.h"

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace pass {

namespace {

// The bext chunk: Description (256), Originator (32), OriginatorReference (32), then
// OriginationDate "yyyy-mm-dd" (10) and OriginationTime "hh:mm:ss" (8), any separators.
constexpr std::size_t kBextDateOffset = 320;
// The date starts at 256 + 32 + 32 = 320 and takes 10 characters, which puts the time at 330.
constexpr std::size_t kBextTimeOffset = 330;
// Caps the memory a declared chunk size can claim at 1 MiB; a larger bext or LIST chunk is skipped
// like the samples.
constexpr std::size_t kLargestChunkRead = 1 << 20;

// Putting the bytes together one at a time works at any alignment and on any host byte order: 10
// 00 00 00 in hex is 16.
std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// "yyyy?mm?dd" at `at`, and "hh?mm?ss" at `timeAt`, whatever the separators: a time of day is
// needed, a date alone cannot place a pass of minutes.
std::optional<orbit::CivilTime> civilAt(std::string_view text, std::size_t at, std::size_t timeAt) {
    // For ICRD the positions are 0 and 11, so the text needs at least 19 characters and a bare
    // "2021-03-12" gives nothing.
    if (at + 10 > text.size() || timeAt + 8 > text.size()) return std::nullopt;
    const std::string_view date = text.substr(at, 10), time = text.substr(timeAt, 8);
    std::string iso;
    iso.append(date.substr(0, 4)).append("-").append(date.substr(5, 2)).append("-");
    iso.append(date.substr(8, 2)).append("T").append(time.substr(0, 2)).append(":");
    iso.append(time.substr(3, 2)).append(":").append(time.substr(6, 2)).append("Z");
    // The separators were replaced above, so the one ISO parser judges the fields; text it refuses
    // leaves the time empty.
    const auto utc = orbit::parseIsoTime(iso);
    if (!utc) return std::nullopt;
    return orbit::civilOfUtc(*utc);
}

void readChunk(std::string_view id, std::string_view body, WavTimes& times) {
    if (id == "bext" && !times.bextOrigination) {
        times.bextOrigination = civilAt(body, kBextDateOffset, kBextTimeOffset);
    } else if (id == "LIST" && body.size() >= 4 && body.substr(0, 4) == "INFO") {
        std::size_t at = 4;
        while (at + 8 <= body.size()) {
            const auto* header = reinterpret_cast<const std::uint8_t*>(body.data() + at);
            const std::uint32_t size = littleEndian32(header + 4);
            // The loop condition keeps this subtraction from wrapping below zero. An entry that
            // claims more than the list holds ends the scan.
            if (size > body.size() - at - 8) break;
            if (body.substr(at, 4) == "ICRD" && !times.infoCreation) {
                // "2021-03-12 15:30:00" or "2021-03-12T15:30:00"
                times.infoCreation = civilAt(body.substr(at + 8, size), 0, 11);
            }
            // RIFF pads odd sizes to an even boundary: a 19-byte entry moves on by 8 + 19 + 1 =
            // 28.
            at += 8 + size + (size & 1);
        }
    }
}

} // namespace

WavTimes wavTimesOfBytes(std::span<const std::uint8_t> bytes) {
    WavTimes times;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return times;
    }
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view id(reinterpret_cast<const char*>(bytes.data() + at), 4);
        const std::uint32_t size = littleEndian32(bytes.data() + at + 4);
        // When the bytes stop inside a chunk, the part that is there is still searched.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
        readChunk(id, {reinterpret_cast<const char*>(bytes.data() + at + 8), available}, times);
        at += 8 + std::size_t(size) + (size & 1);
    }
    return times;
}

WavTimes wavTimesOfFile(const std::filesystem::path& path) {
    WavTimes times;
    std::ifstream file(path, std::ios::binary);
    std::uint8_t header[12];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        return times;
    }
    // Chunk by chunk, skipping the samples without reading them.
    for (int chunk = 0; chunk < 64; ++chunk) {
        // The loop's bound of 64 chunks limits the work on a file made of very many tiny ones.
        std::uint8_t chunkHeader[8];
        if (!file.read(reinterpret_cast<char*>(chunkHeader), sizeof chunkHeader)) break;
        const std::string_view id(reinterpret_cast<const char*>(chunkHeader), 4);
        const std::uint32_t size = littleEndian32(chunkHeader + 4);
        // The sum is made in the wider type, since the largest 32-bit size plus its pad byte would
        // wrap to 0.
        const std::streamoff skip = std::streamoff(size) + (size & 1);
        if ((id == "bext" || id == "LIST") && size <= kLargestChunkRead) {
            std::vector<char> body(size);
            if (!file.read(body.data(), std::streamsize(size))) break;
            readChunk(id, {body.data(), body.size()}, times);
            if (size & 1) file.seekg(1, std::ios::cur);
        } else {
            file.seekg(skip, std::ios::cur);
        }
        if (!file) break;
    }
    return times;
}

} // namespace pass
