/*
 * Wraps 8-bit samples in the framing of the chosen format and returns the whole recording in
 * memory. Bin passes the samples through, Wav puts one header before them, and Voc cuts them into
 * sound blocks between a file header and a terminator.
 */
#include "synth/recording_writer.h"

#include <algorithm>
#include <cmath>

#include "formats/sample_formats.h"

namespace synth {

std::vector<uint8_t> encodeRecording(const std::vector<uint8_t>& samples, RecordingFormat format,
                                     double sampleRate, long vocBlockSamples) {
    std::vector<uint8_t> bytes;
    switch (format) {
    case RecordingFormat::Bin: return samples;
    case RecordingFormat::Wav: {
        // The header takes whole hertz, so a rate of 11025.4 goes in as 11025.
        auto header = sample_formats::makeWavHeader(static_cast<uint32_t>(std::lround(sampleRate)),
                                                    static_cast<uint32_t>(samples.size()));
        bytes.assign(header.begin(), header.end());
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        return bytes;
    }
    case RecordingFormat::Voc: {
        auto header = sample_formats::makeVocFileHeader();
        bytes.assign(header.begin(), header.end());
        uint8_t timeConstant = sample_formats::vocTimeConstant(sampleRate);
        // A last block of fewer than three samples is left out: tulma needs three to use it.
        for (std::size_t at = 0; at + 3 <= samples.size();
             at += static_cast<std::size_t>(vocBlockSamples)) {
            // With 70 samples and blocks of 32, the counts are 32, 32 and 6.
            std::size_t count =
                std::min(samples.size() - at, static_cast<std::size_t>(vocBlockSamples));
            // The loop condition leaves three samples or more, so this stops only a
            // `vocBlockSamples` of 0, 1 or 2, which gives a file without sound blocks.
            if (count < 3) break;
            auto head =
                sample_formats::makeVocSoundBlockHead(static_cast<uint32_t>(count), timeConstant);
            bytes.insert(bytes.end(), head.begin(), head.end());
            bytes.insert(bytes.end(), samples.begin() + static_cast<long>(at),
                         samples.begin() + static_cast<long>(at + count));
        }
        bytes.push_back(sample_formats::kVocTerminator);
        return bytes;
    }
    }
    return bytes;
}

} // namespace synth
