#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "images/grey_picture.h"
#include "products/telemetry_frames.h"

// Turning what the picture shows back into the words the satellite sent: wedges 1 to 8 and the
// zero-modulation wedge 9 are words whose values are known, so the levels they show in a frame
// map every other level of the same channel onto words.
namespace products {

// A curve fitted through the wedges, or where they do not lie on one, a straight piece between
// each pair of neighbouring wedges; either is carried on beyond the ends.
class LevelMap {
public:
    // From a channel's wedges: nothing unless wedges 1 to 9 were all read and rise with their
    // words.
    [[nodiscard]] static std::optional<LevelMap> fromWedges(const ChannelWedges& wedges);

    double word(double level) const;
    double levelOf(double word) const;
    double black() const {
        return levelOf(apt::wedgeLevel(apt::kZeroModulationWedge));
    } // zero modulation
    double white() const { return levelOf(apt::wedgeLevel(apt::kBrightnessWedges)); } // wedge 8

private:
    std::array<double, apt::kZeroModulationWedge> seen_{}, words_{};
    bool fitted_ = false;
    std::array<double, 3> curve_{}; // level^2 = a w^2 + b w + c
    // What the curve misses each wedge by, in words, so that a wedge's own level is its word.
    std::array<double, apt::kZeroModulationWedge> offCurve_{};

    double curveWord(double level) const;
    double curveLevel(double word) const;
};

// For every line of a picture, the map of each channel's nearest frame that has one.
class PictureLevels {
public:
    [[nodiscard]] static std::optional<PictureLevels>
    fromFrames(const std::vector<TelemetryFrame>& frames, int lines);

    const LevelMap& map(apt::Channel channel, int line) const;
    // Which map serves a line: lines with the same number share one map.
    std::size_t mapNumber(apt::Channel channel, int line) const;
    // The map of the frame itself, where it has one of its own.
    const LevelMap* frameMap(apt::Channel channel, std::size_t frame) const;
    int framesWithMaps() const { return framesWithMaps_; }

private:
    std::vector<std::array<std::optional<LevelMap>, 2>> frameMaps_;
    // For each line and channel, the frame and the channel whose map serves it.
    std::vector<std::array<std::pair<std::size_t, std::size_t>, 2>> nearest_;
    int framesWithMaps_ = 0;
};

// Each channel's half of the picture (both halves of every line) as words.
void lineariseWords(images::GreyPicture& aptPicture, const PictureLevels& levels);

} // namespace products
