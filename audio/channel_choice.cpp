#include "audio/channel_choice.h"


std::optional<ChannelChoice> parseChannelChoice(std::string_view text) {
    if (text == "mix") return ChannelChoice::Mix;
    if (text == "left") return ChannelChoice::Left;
    if (text == "right") return ChannelChoice::Right;
    return std::nullopt;
}

void takeChannel(const float* interleaved, std::size_t frames, int channels, ChannelChoice choice,
                 float* mono) {
    const std::size_t stride = static_cast<std::size_t>(channels);
    if (channels == 1 || choice != ChannelChoice::Mix) {
        const std::size_t channel = channels > 1 && choice == ChannelChoice::Right ? 1 : 0;
        for (std::size_t i = 0; i < frames; ++i) mono[i] = interleaved[i * stride + channel];
        return;
    }
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) mono[i] = 0.5f * (interleaved[2 * i] + interleaved[2 * i + 1]);
        return;
    }
    const float share = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = interleaved + i * stride;
        float sum = 0.0f;
        for (std::size_t c = 0; c < stride; ++c) sum += frame[c];
        mono[i] = sum * share;
    }
}
