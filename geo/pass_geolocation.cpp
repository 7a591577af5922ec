#include "geo/pass_geolocation.h"

#include "geo/scan_words.h"
#include "threads/work_beside.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace geo {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

constexpr std::size_t kControlWordsALine = 909 / 8 + 1 + 2; // 0, 8, ..., 904, the middle, the last

std::vector<int> makeControlWords() {
    std::vector<int> words;
    for (int word = 0; word < kChannelWords; word += 8) words.push_back(word);
    words.push_back(kMiddleWord);
    words.push_back(kChannelWords - 1);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    assert(words.size() == kControlWordsALine);
    return words;
}

// The control words' centres among the scan's samples, in which the ground moves smoothly
// (the words' own steps change from zone to zone).
const std::vector<double>& controlSamples() {
    static const std::vector<double> samples = [] {
        std::vector<double> out;
        for (int word : controlWords()) out.push_back(sampleOfWord(word));
        return out;
    }();
    return samples;
}

// A line's look directions, inertial: the nadir turned along the scan about the velocity, then
// by the pitch about the cross-track axis and the yaw about the vertical. Every turn after the
// scan's is the same for the whole line, so the look at scan angle b is
// cos b A + sin b B + (1 - cos b) C, with A, B and C the turned nadir, velocity x nadir and
// the nadir's part along the velocity.
struct LookBasis {
    Vec3 a;
    Vec3 b;
    Vec3 c;
    double roll = 0.0; // radians, added to every scan angle
};

LookBasis lookBasisOf(const SatelliteState& state, const Attitude& attitude) {
    Vec3 nadir = -unit(state.position);
    Vec3 along = unit(state.velocity);
    Vec3 across = unit(cross(nadir, state.velocity));
    auto turn = [&](Vec3 v) {
        v = rotated(v, across, -attitude.pitchDegrees * kDegree);
        return rotated(v, nadir, -attitude.yawDegrees * kDegree);
    };
    return {turn(nadir), turn(cross(along, nadir)), turn(dot(along, nadir) * along),
            attitude.rollDegrees * kDegree};
}

// The look at scan angle `angle` (positive to the right): the scan turns the nadir clockwise
// about the velocity, seen from ahead.
Vec3 lookOf(const LookBasis& basis, double angle) {
    double b = -(angle + basis.roll);
    double c = std::cos(b);
    return c * basis.a + std::sin(b) * basis.b + (1.0 - c) * basis.c;
}

// The scan's turn at a sample, the same on every line of a pass (the roll is the pass's own):
// its cosine and sine found once for all the lines.
struct ScanTurn {
    double sample = 0.0;
    double cosine = 1.0;
    double sine = 0.0;
};

ScanTurn scanTurnOf(double sample, double roll) {
    double b = -(scanAngleOfSample(sample) + roll);
    return {sample, std::cos(b), std::sin(b)};
}

Vec3 lookOf(const LookBasis& basis, const ScanTurn& turn) {
    return turn.cosine * basis.a + turn.sine * basis.b + (1.0 - turn.cosine) * basis.c;
}

// The ground point of a sample: seen from where the satellite is when the scan reaches it,
// and turned with the Earth to that instant.
std::optional<Vec3> groundOfSample(const SatelliteState& state, const LookBasis& basis,
                                   const ScanTurn& turn) {
    double seconds = turn.sample * kSampleSeconds;
    Vec3 from = state.position + seconds * state.velocity;
    std::optional<Vec3> hit = firstHit(from, lookOf(basis, turn));
    if (!hit) return std::nullopt;
    return earthFixedOf(*hit, state.sidereal + seconds * kEarthRotationRadPerSecond);
}

// Where a (fractional) word lies among the control words: the control word below it (its
// index in controlWords()) and how far towards the next its sample lies.
struct ControlInterval {
    std::size_t below = 0;
    double fraction = 0.0;
};

// Control words are the multiples of 8, the middle and the last.
ControlInterval controlIntervalOf(double word) {
    word = std::clamp(word, 0.0, static_cast<double>(kChannelWords - 1));
    int below = std::min(static_cast<int>(word) / 8 * 8, 904);
    std::size_t index = static_cast<std::size_t>(below / 8);
    if (below == 448) {
        if (word >= kMiddleWord) index += 1;
    } else if (below > 448) {
        index += 1; // past the middle's own
    }
    const std::vector<double>& samples = controlSamples();
    double from = samples[index];
    return {index, (sampleOfWord(word) - from) / (samples[index + 1] - from)};
}

// floor(x) as an int, for the lines of a picture (well within an int's range).
int floorOf(double x) {
    int truncated = static_cast<int>(x);
    return truncated - (x < truncated ? 1 : 0);
}

// The grid at a (fractional) line between the control points of a word's interval.
Vec3 pointOnGrid(const PassGeolocation& pass, double line, ControlInterval at) {
    int last = pass.lines - 1;
    int lineBelow = std::clamp(floorOf(line), 0, std::max(0, last - 1));
    int lineAbove = std::min(lineBelow + 1, last);
    const Vec3* row = pass.points.data() + static_cast<std::size_t>(lineBelow) * kControlWordsALine;
    Vec3 a = row[at.below] + at.fraction * (row[at.below + 1] - row[at.below]);
    if (lineAbove == lineBelow) return a;
    row += kControlWordsALine;
    Vec3 b = row[at.below] + at.fraction * (row[at.below + 1] - row[at.below]);
    return a + (line - lineBelow) * (b - a);
}

ScanFrame frameAt(const PassGeolocation& pass, double line) {
    int last = pass.lines - 1;
    int below = std::clamp(static_cast<int>(std::floor(line)), 0, std::max(0, last - 1));
    int above = std::min(below + 1, last);
    double f = line - below;
    const ScanFrame& a = pass.frames[static_cast<std::size_t>(below)];
    const ScanFrame& b = pass.frames[static_cast<std::size_t>(above)];
    return {a.satellite + f * (b.satellite - a.satellite), a.middle + f * (b.middle - a.middle),
            a.right + f * (b.right - a.right), a.forward + f * (b.forward - a.forward)};
}

// How far ahead of a line's scan a point lies (km): positive before the scan reaches it.
double aheadOfScan(const ScanFrame& frame, Vec3 ground) {
    return dot(ground - frame.satellite, frame.forward);
}

// Newton's steps on the interpolated grid itself from a guess, so that the inverse agrees with
// pointOfWord (the scan's own time and the Earth's turn within it included); nothing when they
// end off the picture or short of the place.
std::optional<PicturePoint> settleOnGrid(const PassGeolocation& pass, Vec3 ground,
                                         PicturePoint guess) {
    constexpr double kCloseEnoughKm = 0.05;
    double line = guess.line;
    double word = guess.word;
    // The grid's slopes at the guess serve every step: it is smooth over the few words and
    // lines the steps move.
    const ControlInterval atGuess = controlIntervalOf(word);
    Vec3 alongLines =
        pointOnGrid(pass, line + 0.5, atGuess) - pointOnGrid(pass, line - 0.5, atGuess);
    Vec3 alongWords = pointOfWord(pass, line, word + 0.5) - pointOfWord(pass, line, word - 0.5);
    double ll = dot(alongLines, alongLines);
    double lw = dot(alongLines, alongWords);
    double ww = dot(alongWords, alongWords);
    double determinant = ll * ww - lw * lw;
    if (determinant <= 0.0) return std::nullopt;
    double missed = 0.0;
    for (int step = 0; step < 6; ++step) {
        Vec3 miss =
            ground - (step == 0 ? pointOnGrid(pass, line, atGuess) : pointOfWord(pass, line, word));
        missed = norm(miss);
        if (missed < kCloseEnoughKm) break;
        double ml = dot(miss, alongLines);
        double mw = dot(miss, alongWords);
        line += (ww * ml - lw * mw) / determinant;
        word += (ll * mw - lw * ml) / determinant;
        if (line < -2.0 || line > pass.lines + 1.0 || word < -8.0 || word > kChannelWords + 8.0)
            return std::nullopt;
    }
    int last = pass.lines - 1;
    if (missed > 1.0 || line < -0.5 || line > last + 0.5 || word < -0.5 ||
        word > kChannelWords - 0.5) {
        return std::nullopt;
    }
    return PicturePoint{line, word};
}

} // namespace

const std::vector<int>& controlWords() {
    static const std::vector<int> words = makeControlWords();
    return words;
}

std::optional<Vec3> lookAtWord(const SatelliteState& state, const Attitude& attitude, double word) {
    return groundOfSample(state, lookBasisOf(state, attitude),
                          scanTurnOf(sampleOfWord(word), attitude.rollDegrees * kDegree));
}

PassGeolocation locatePass(const Ephemeris& ephemeris, const Attitude& attitude, int lines) {
    PassGeolocation pass;
    pass.lines = std::max(lines, 0);
    std::vector<ScanTurn> turns;
    for (double sample : controlSamples())
        turns.push_back(scanTurnOf(sample, attitude.rollDegrees * kDegree));
    // The states one after another (an ephemeris may hand a line the state of the line before),
    // then the lines' scans, each of its own state alone, in two halves at once.
    std::vector<SatelliteState> states;
    states.reserve(static_cast<std::size_t>(pass.lines));
    double northward = 0.0;
    for (int line = 0; line < pass.lines; ++line) {
        states.push_back(ephemeris(line * kSecondsPerLine + attitude.clockSeconds));
        northward += states.back().velocity.z;
    }
    pass.northbound = northward > 0.0;
    pass.points.resize(static_cast<std::size_t>(pass.lines) * turns.size());
    pass.frames.resize(static_cast<std::size_t>(pass.lines));
    auto locateLines = [&](int from, int to) {
        for (int line = from; line < to; ++line) {
            const SatelliteState& state = states[static_cast<std::size_t>(line)];
            LookBasis basis = lookBasisOf(state, attitude);
            Vec3* row = pass.points.data() + static_cast<std::size_t>(line) * turns.size();
            for (std::size_t i = 0; i < turns.size(); ++i) {
                std::optional<Vec3> ground = groundOfSample(state, basis, turns[i]);
                row[i] = ground ? *ground : i > 0 ? row[i - 1] : Vec3{};
            }
            Vec3 middle = earthFixedOf(lookOf(basis, 0.0), state.sidereal);
            Vec3 right = earthFixedOf(lookOf(basis, std::numbers::pi / 2), state.sidereal);
            pass.frames[static_cast<std::size_t>(line)] = {
                earthFixedOf(state.position, state.sidereal), middle, right,
                unit(cross(right, middle))};
        }
    };
    constexpr int kLinesWorthAThread = 256;
    if (pass.lines < kLinesWorthAThread) {
        locateLines(0, pass.lines);
        return pass;
    }
    const int half = pass.lines / 2;
    auto firstHalf = threads::startBeside([&] { locateLines(0, half); });
    locateLines(half, pass.lines);
    firstHalf.get();
    return pass;
}

Vec3 pointOfWord(const PassGeolocation& pass, double line, double word) {
    return pointOnGrid(pass, line, controlIntervalOf(word));
}

LatLon latLonOfWord(const PassGeolocation& pass, double line, double word) {
    return latLonOfSurfacePoint(pointOfWord(pass, line, word));
}

std::optional<PicturePoint> pictureOf(const PassGeolocation& pass, Vec3 ground,
                                      std::optional<PicturePoint> near) {
    if (pass.lines < 2) return std::nullopt;
    if (near) {
        if (auto found = settleOnGrid(pass, ground, *near)) return found;
    }
    int last = pass.lines - 1;
    auto ahead = [&](int line) {
        return aheadOfScan(pass.frames[static_cast<std::size_t>(line)], ground);
    };
    // From a line near the point: the word its scan angle gives, then Newton's steps on the
    // grid itself.
    auto settle = [&](double line) -> std::optional<PicturePoint> {
        ScanFrame frame = frameAt(pass, line);
        Vec3 seen = ground - frame.satellite;
        double down = dot(seen, frame.middle);
        double word = wordOfSample(sampleOfScanAngle(std::atan2(dot(seen, frame.right), down)));
        if (down <= 0.0 || word < -8.0 || word > kChannelWords + 8.0) return std::nullopt;
        return settleOnGrid(pass, ground, {line, word});
    };
    // The line whose scan passes over the point: where it goes from ahead of the scans to
    // behind them, looked for in strides and then between two lines. A long recording may pass
    // over a place more than once; the pass that sees it below, within the scan, is the one.
    // Half a line past either end still belongs to the picture.
    double firstAhead = ahead(0);
    double firstStep = firstAhead - ahead(1);
    if (firstAhead < 0.0 && firstAhead > -firstStep) {
        if (auto found = settle(firstAhead / firstStep)) return found;
    }
    double lastAhead = ahead(last);
    double lastStep = ahead(last - 1) - lastAhead;
    if (lastAhead >= 0.0 && lastAhead < lastStep) {
        if (auto found = settle(last + lastAhead / lastStep)) return found;
    }
    constexpr int kStride = 64;
    int from = 0;
    double aheadFrom = firstAhead;
    while (from < last) {
        int to = std::min(from + kStride, last);
        double aheadTo = ahead(to);
        if (aheadFrom >= 0.0 && aheadTo < 0.0) {
            int low = from;
            int high = to;
            while (high - low > 1) {
                int mid = (low + high) / 2;
                (ahead(mid) >= 0.0 ? low : high) = mid;
            }
            double aLow = ahead(low);
            if (auto found = settle(low + aLow / (aLow - ahead(high)))) return found;
        }
        from = to;
        aheadFrom = aheadTo;
    }
    return std::nullopt;
}

} // namespace geo
