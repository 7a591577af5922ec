#include "products/linearisation.h"

#include <algorithm>
#include <cmath>

using images::GreyPicture;

namespace products {

namespace {

constexpr double kClipMargin = 1.0; // levels this near 0 or 255 may be cut off
constexpr double kOnTheCurve = 3.0; // words that a wedge may lie off the fitted curve
// The standard error of a wedge's level below which the level shows the 8-bit samples' step.
constexpr double kSteadyWedge = 0.1;
// How many standard errors of its level a wedge may lie off the curve besides kOnTheCurve.
constexpr double kNoiseAllowance = 3.0;

// Solves the 3 x 3 system m x = v; false when it has no single answer.
bool solve(std::array<std::array<double, 3>, 3> m, std::array<double, 3> v,
           std::array<double, 3>& x) {
    for (std::size_t col = 0; col < 3; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < 3; ++row) {
            if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
        }
        if (std::abs(m[pivot][col]) < 1e-300) return false;
        std::swap(m[col], m[pivot]);
        std::swap(v[col], v[pivot]);
        for (std::size_t row = 0; row < 3; ++row) {
            if (row == col) continue;
            double factor = m[row][col] / m[col][col];
            for (std::size_t k = col; k < 3; ++k) m[row][k] -= factor * m[col][k];
            v[row] -= factor * v[col];
        }
    }
    for (std::size_t i = 0; i < 3; ++i) x[i] = v[i] / m[i][i];
    return true;
}

// The wedge of a map's point: zero modulation first, then wedges 1 to 8.
const WedgeReading& wedgeOf(const ChannelWedges& wedges, std::size_t point) {
    const int wedge = point == 0 ? apt::kZeroModulationWedge : static_cast<int>(point);
    return wedges[static_cast<std::size_t>(wedge - 1)];
}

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
    bool rises = std::is_sorted(map.seen_.begin(), map.seen_.end(), std::less_equal<>());
    // The demodulator answers the subcarrier's amplitude, which rises in proportion to the word;
    // noise adds its own power, so that the square of a level is a quadratic in the word. That
    // curve, fitted through all the wedges (a level's error weighed as itself, not its square),
    // evens out the rounding of each one. Levels cut off at the ends of the scale stay out.
    std::array<std::array<double, 3>, 3> normal{};
    std::array<double, 3> right{};
    int used = 0;
    for (std::size_t i = 0; i < map.seen_.size(); ++i) {
        double s = map.seen_[i], w = map.words_[i];
        if (s < kClipMargin || s > 255.0 - kClipMargin) continue;
        double weight = 1.0 / (s * s);
        std::array<double, 3> term{w * w, w, 1.0};
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t k = 0; k < 3; ++k) normal[r][k] += weight * term[r] * term[k];
            right[r] += weight * term[r] * s * s;
        }
        ++used;
    }
    std::array<double, 3> curve{};
    if (used >= 4 && solve(normal, right, curve) && curve[0] > 0) {
        map.curve_ = curve;
        map.fitted_ = true;
        // A wedge lies on the curve within kOnTheCurve words and what its level's own noise
        // makes of it there: on a weak signal the lowest wedges crowd together above the noise's
        // floor, where a level's noise is many words.
        bool onTheCurve = true;
        for (std::size_t i = 0; i < map.seen_.size(); ++i) {
            if (map.seen_[i] < kClipMargin || map.seen_[i] > 255.0 - kClipMargin) continue;
            const double s = map.seen_[i];
            const double wordsPerLevel = map.curveWord(s + 0.5) - map.curveWord(s - 0.5);
            const double allowed =
                kOnTheCurve + kNoiseAllowance * wedgeOf(wedges, i).error * wordsPerLevel;
            onTheCurve &= std::abs(map.curveWord(s) - map.words_[i]) <= allowed;
        }
        if (onTheCurve) {
            for (std::size_t i = 0; i < map.seen_.size(); ++i) {
                if (map.seen_[i] < kClipMargin || map.seen_[i] > 255.0 - kClipMargin) continue;
                if (wedgeOf(wedges, i).error <= kSteadyWedge)
                    map.offCurve_[i] = map.words_[i] - map.curveWord(map.seen_[i]);
            }
            return map;
        }
        map.fitted_ = false;
    }
    // A demodulator that bends the scale otherwise is followed wedge by wedge.
    if (rises) return map;
    return std::nullopt;
}

double LevelMap::curveWord(double level) const {
    // a w^2 + b w + c = level^2, the root on the rising side; below the curve's lowest point the
    // lowest point itself.
    const auto& [a, b, c] = curve_;
    double discriminant = std::max(0.0, b * b - 4.0 * a * (c - level * level));
    return (-b + std::sqrt(discriminant)) / (2.0 * a);
}

double LevelMap::curveLevel(double word) const {
    const auto& [a, b, c] = curve_;
    return std::sqrt(std::max(0.0, a * word * word + b * word + c));
}

double LevelMap::word(double level) const {
    if (fitted_) {
        // The curve, but a level within one of a wedge's own is moved towards that wedge's word:
        // the 8-bit samples round the amplitudes of neighbouring words alike, so that the levels
        // climb in steps around the curve, and a wedge shows where its step lies.
        double word = curveWord(level);
        for (std::size_t i = 0; i < seen_.size(); ++i)
            word += offCurve_[i] * std::max(0.0, 1.0 - std::abs(level - seen_[i]));
        return word;
    }
    // The piece whose ends enclose the level, or the first or last piece beyond the ends.
    auto upper = std::upper_bound(seen_.begin() + 1, seen_.end() - 1, level);
    auto i = static_cast<std::size_t>(upper - seen_.begin());
    double from = seen_[i - 1], to = seen_[i];
    double share = to > from ? (level - from) / (to - from) : 0.0;
    return words_[i - 1] + share * (words_[i] - words_[i - 1]);
}

double LevelMap::levelOf(double word) const {
    if (!fitted_) {
        auto upper = std::upper_bound(words_.begin() + 1, words_.end() - 1, word);
        auto i = static_cast<std::size_t>(upper - words_.begin());
        double share = (word - words_[i - 1]) / (words_[i] - words_[i - 1]);
        return seen_[i - 1] + share * (seen_[i] - seen_[i - 1]);
    }
    return curveLevel(word);
}

std::optional<PictureLevels> PictureLevels::fromFrames(const std::vector<TelemetryFrame>& frames,
                                                       int lines) {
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
            auto frame = nearestFrame(frames, y, [&](std::size_t f) {
                return levels.frameMaps_[f][channel].has_value();
            });
            levels.nearest_[static_cast<std::size_t>(y)][c] = {*frame, channel};
        }
    }
    return levels;
}

const LevelMap& PictureLevels::map(apt::Channel channel, int line) const {
    auto [frame, channelOfMap] =
        nearest_[static_cast<std::size_t>(line)][channel == apt::Channel::A ? 0 : 1];
    return *frameMaps_[frame][channelOfMap];
}

std::size_t PictureLevels::mapNumber(apt::Channel channel, int line) const {
    auto [frame, channelOfMap] =
        nearest_[static_cast<std::size_t>(line)][channel == apt::Channel::A ? 0 : 1];
    return 2 * frame + channelOfMap;
}

const LevelMap* PictureLevels::frameMap(apt::Channel channel, std::size_t frame) const {
    const auto& map = frameMaps_[frame][channel == apt::Channel::A ? 0 : 1];
    return map ? &*map : nullptr;
}

void lineariseWords(GreyPicture& aptPicture, const PictureLevels& levels) {
    // A lookup per level rather than per word, made once for all the lines one map serves: the
    // lines come in order, so those of one frame follow each other.
    struct Lookup {
        std::optional<std::size_t> map;
        std::array<uint8_t, 256> words{};
    };
    std::array<Lookup, 2> lookups;
    for (int y = 0; y < aptPicture.height; ++y) {
        uint8_t* row = aptPicture.row(y);
        for (apt::Channel channel : {apt::Channel::A, apt::Channel::B}) {
            Lookup& lookup = lookups[channel == apt::Channel::A ? 0 : 1];
            std::size_t number = levels.mapNumber(channel, y);
            if (lookup.map != number) {
                const LevelMap& map = levels.map(channel, y);
                for (std::size_t level = 0; level < lookup.words.size(); ++level) {
                    lookup.words[level] = static_cast<uint8_t>(
                        std::lround(std::clamp(map.word(static_cast<double>(level)), 0.0, 255.0)));
                }
                lookup.map = number;
            }
            int from = channel == apt::Channel::A ? apt::kChannelA.sync : apt::kChannelB.sync;
            for (int x = from; x < from + apt::kChannelWords; ++x) row[x] = lookup.words[row[x]];
        }
    }
}

} // namespace products
