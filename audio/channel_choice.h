#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace audio {

// Which signal of a recording of two or more channels is converted. A mono recording is taken
// as it is, whatever the choice.
enum class ChannelChoice { Mix, Left, Right };

// "mix", "left" or "right".
std::optional<ChannelChoice> parseChannelChoice(std::string_view text);

// One sample a frame from `frames` interleaved frames of `channels` channels: the mean of all
// channels for Mix, the first for Left, the second for Right.
void takeChannel(const float* interleaved, std::size_t frames, int channels, ChannelChoice choice,
                 float* mono);
// The same from 16-bit samples, scaled to full scale 1 as libsndfile's float reading scales them.
void takeChannel(const int16_t* interleaved, std::size_t frames, int channels, ChannelChoice choice,
                 float* mono);

} // namespace audio
