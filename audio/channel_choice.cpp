/*
 * Reduces interleaved frames to one float a frame. Both takeChannel overloads only choose the
 * factor for their sample type and share takeScaled, so float and 16-bit input follow the same
 * path. The caller gives `mono` room for `frames` floats.
 */
#include "audio/channel_choice.h"

namespace audio {

std::optional<ChannelChoice> parseChannelChoice(std::string_view text) {
    if (text == "mix") return ChannelChoice::Mix;
    if (text == "left") return ChannelChoice::Left;
    if (text == "right") return ChannelChoice::Right;
    return std::nullopt;
}

namespace {

// `scale` brings a sample to full scale 1; the mean of two channels folds in its half.
template <typename Sample>
void takeScaled(const Sample* interleaved, std::size_t frames, int channels, ChannelChoice choice,
                float scale, float* mono) {
    const std::size_t stride = static_cast<std::size_t>(channels);
    if (channels == 1 || choice != ChannelChoice::Mix) {
        // Right on a mono recording still reads channel 0: index 1 would take the next frame's
        // sample, and at the last frame run past the input.
        const std::size_t channel = channels > 1 && choice == ChannelChoice::Right ? 1 : 0;
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] = static_cast<float>(interleaved[i * stride + channel]) * scale;
        return;
    }
    if (channels == 2) {
        // One multiplication a frame does both scaling and averaging: 16-bit samples 16384 and 0
        // give 16384 * 0.5 / 32768 = 0.25.
        const float half = 0.5f * scale;
        for (std::size_t i = 0; i < frames; ++i) {
            mono[i] = (static_cast<float>(interleaved[2 * i]) +
                       static_cast<float>(interleaved[2 * i + 1])) *
                      half;
        }
        return;
    }
    const float share = scale / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const Sample* frame = interleaved + i * stride;
        float sum = 0.0f;
        for (std::size_t c = 0; c < stride; ++c) sum += static_cast<float>(frame[c]);
        mono[i] = sum * share;
    }
}

} // namespace

void takeChannel(const float* interleaved, std::size_t frames, int channels, ChannelChoice choice,
                 float* mono) {
    takeScaled(interleaved, frames, channels, choice, 1.0f, mono);
}

void takeChannel(const int16_t* interleaved, std::size_t frames, int channels, ChannelChoice choice,
                 float* mono) {
    // -32768 becomes exactly -1, while 32767 stays just below 1.
    takeScaled(interleaved, frames, channels, choice, 1.0f / 32768.0f, mono);
}

} // namespace audio
