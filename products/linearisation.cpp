#include "products/linearisation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace products {

namespace {

constexpr double kClipMargin = 1.0;     // levels this near 0 or 255 may be cut off
constexpr double kStraightEnough = 3.0; // words that a wedge may lie off the fitted line

} // namespace

std::optional<LevelMap> LevelMap::fromWedges(const ChannelWedges& wedges) {
    LevelMap map;
    // Ordered by word: zero modulation first, then wedges 1 to 8.
    for (int i = 0; i < apt::kZeroModulationWedge; ++i) {
        int wedge = i == 0 ? apt::kZeroModulationWedge : i;
        const WedgeReading& reading = wedges[static_cast<std::size_t>(wedge - 1)];
        if (!reading.read()) return std::nullopt;
        map.seen_[static_cast<std::size_t>(i)] = reading.level;
        map.words_[static_cast<std::size_t>(i)] = apt::wedgeLevel(wedge);
    }
    // The demodulator answers the subcarrier's amplitude in proportion, so the wedges lie on a
    // straight line but for the rounding of each level; a line fitted through them all evens
    // that out. Levels cut off at the ends of the scale stay out of the fit.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < map.seen_.size(); ++i) {
        if (map.seen_[i] < kClipMargin || map.seen_[i] > 255.0 - kClipMargin) continue;
        n += 1, sx += map.seen_[i], sy += map.words_[i], sxx += map.seen_[i] * map.seen_[i], sxy += map.seen_[i] * map.words_[i];
    }
    double spread = n * sxx - sx * sx;
    bool rises = std::is_sorted(map.seen_.begin(), map.seen_.end(), std::less_equal<>());
    if (n < 3 || spread <= 0) return rises ? std::optional(map) : std::nullopt;
    double slope = (n * sxy - sx * sy) / spread, intercept = (sy - slope * sx) / n;
    double worst = 0;
    for (std::size_t i = 0; i < map.seen_.size(); ++i) worst = std::max(worst, std::abs(slope * map.seen_[i] + intercept - map.words_[i]));
    // A demodulator that bends the scale (or clips it) is followed wedge by wedge instead.
    if (worst > kStraightEnough && rises) return map;
    if (slope <= 0) return std::nullopt;
    for (std::size_t i = 0; i < map.seen_.size(); ++i) map.seen_[i] = (map.words_[i] - intercept) / slope;
    return map;
}

double LevelMap::word(double level) const {
    // The piece whose ends enclose the level, or the first or last piece beyond the ends.
    auto upper = std::upper_bound(seen_.begin() + 1, seen_.end() - 1, level);
    auto i = static_cast<std::size_t>(upper - seen_.begin());
    double from = seen_[i - 1], to = seen_[i];
    double share = to > from ? (level - from) / (to - from) : 0.0;
    return words_[i - 1] + share * (words_[i] - words_[i - 1]);
}

std::optional<PictureLevels> PictureLevels::fromFrames(const std::vector<TelemetryFrame>& frames, int lines) {
    PictureLevels levels;
    levels.frameMaps_.resize(frames.size());
    std::array<bool, 2> any{};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        bool framed = false;
        for (std::size_t c = 0; c < 2; ++c) {
            levels.frameMaps_[f][c] = LevelMap::fromWedges(frames[f].channels[c].wedges);
            any[c] |= levels.frameMaps_[f][c].has_value();
            framed |= levels.frameMaps_[f][c].has_value();
        }
        levels.framesWithMaps_ += framed ? 1 : 0;
    }
    if (!any[0] && !any[1]) return std::nullopt;
    levels.nearest_.resize(static_cast<std::size_t>(lines));
    for (int y = 0; y < lines; ++y) {
        for (std::size_t c = 0; c < 2; ++c) {
            // A channel whose wedges were never read borrows the other's maps.
            std::size_t channel = any[c] ? c : 1 - c;
            long bestDistance = std::numeric_limits<long>::max();
            for (std::size_t f = 0; f < frames.size(); ++f) {
                if (!levels.frameMaps_[f][channel]) continue;
                long middle = frames[f].firstLine + apt::kFrameLines / 2;
                long distance = std::labs(middle - y);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    levels.nearest_[static_cast<std::size_t>(y)][c] = f * 2 + channel;
                }
            }
        }
    }
    return levels;
}

const LevelMap& PictureLevels::map(apt::Channel channel, int line) const {
    std::size_t code = nearest_[static_cast<std::size_t>(line)][channel == apt::Channel::A ? 0 : 1];
    return *frameMaps_[code / 2][code % 2];
}

const LevelMap* PictureLevels::frameMap(apt::Channel channel, std::size_t frame) const {
    const auto& map = frameMaps_[frame][channel == apt::Channel::A ? 0 : 1];
    return map ? &*map : nullptr;
}

void lineariseWords(GreyPicture& aptPicture, const PictureLevels& levels) {
    for (int y = 0; y < aptPicture.height; ++y) {
        uint8_t* row = aptPicture.row(y);
        for (apt::Channel channel : {apt::Channel::A, apt::Channel::B}) {
            const LevelMap& map = levels.map(channel, y);
            // One lookup per level of the line's channel rather than one per word.
            std::array<uint8_t, 256> words{};
            for (int level = 0; level < 256; ++level) {
                words[static_cast<std::size_t>(level)] = static_cast<uint8_t>(std::lround(std::clamp(map.word(level), 0.0, 255.0)));
            }
            int from = channel == apt::Channel::A ? apt::kChannelA.sync : apt::kChannelB.sync;
            for (int x = from; x < from + apt::kChannelWords; ++x) row[x] = words[row[x]];
        }
    }
}

} // namespace products
