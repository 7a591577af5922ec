#include "baseband/fm_demodulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <liquid/liquid.h>

#include "baseband/carrier_search.h"
#include "baseband/fir_kernel.h"
#include "baseband/mixer.h"
#include "threads/thread_team.h"

namespace baseband {

namespace {

// A piece of a job: items [begin, end).
struct Share {
    std::size_t begin, end;
};

// The first decimation keeps this much and more: the span searched and the channel about it.
constexpr double kLeastSearchRate = 200000;
// The channel's rate: its band and the transition of its filter.
constexpr double kLeastChannelRate = 56000;
constexpr double kLowestInputRate = 50000;
constexpr double kStopbandDb = 60;
constexpr double kWindowSeconds = 0.5;
// Near a carrier already found, it is looked for this far either way; near --iq-offset too.
constexpr double kFollowSpan = 2500;
constexpr double kOffsetSpan = 5000;
// After this many half seconds without it, the whole span is searched again.
constexpr std::size_t kMissesBeforeSearch = 10;
// The groups a window's spectrum frames are summed in, whatever the number of threads.
constexpr std::size_t kSpectrumGroups = 16;
// Over this, a quarter of the frames place the carrier as well as all of them.
constexpr double kClearBandSnrDb = 10;
// The loop's share of the mean frequency error it corrects each half second.
constexpr double kLoopGain = 0.5;
// The demodulated signal is held within this much of the full deviation: noise spikes near
// the FM threshold go far beyond it.
constexpr float kLargestSwing = 1.25f;

// A low-pass filter of liquid's Kaiser design, flat to `pass` and down by kStopbandDb from
// `stop` (Hz at `rate`), of at least `least` taps.
std::vector<float> lowPass(double pass, double stop, double rate, std::size_t least) {
    const double transition = (stop - pass) / rate;
    auto taps = static_cast<std::size_t>(
                    std::ceil((kStopbandDb - 8) / (2.285 * 2 * std::numbers::pi * transition))) +
                1;
    taps = std::max(taps, least) | 1;
    std::vector<float> h(taps);
    liquid_firdes_kaiser(static_cast<unsigned>(taps), static_cast<float>((pass + stop) / 2 / rate),
                         static_cast<float>(kStopbandDb), 0.0f, h.data());
    return h;
}

// A decimating FIR over a buffer that keeps its filter's history in front of the samples not
// yet used: output j takes taps.size() samples from j * factor on.
struct Decimation {
    std::size_t factor = 1;
    std::vector<float> taps;
    std::unique_ptr<FirKernel> kernel;

    std::size_t history() const { return taps.size() - factor; }
};

} // namespace

struct FmDemodulator::State {
    DemodulatorSettings settings;
    threads::ThreadTeam team;
    Decimation wide, channel;
    double searchRate = 0, audioRate = 0;

    // Before the first decimation: its history, then what is not yet used.
    std::vector<std::complex<float>> wideIn;
    std::size_t wideHeld = 0; // samples in wideIn after the history
    std::vector<std::complex<float>> wideOut;
    // The half second being gathered: the channel filter's history (mixed), then the window.
    std::vector<std::complex<float>> window;
    std::size_t windowHeld = 0;
    std::size_t windowLength = 0; // samples at searchRate, a multiple of channel.factor
    std::vector<std::complex<float>> filtered;
    std::complex<float> lastFiltered{1, 0};
    std::vector<float> swing;
    std::vector<std::unique_ptr<PowerSpectrum>> spectra;
    std::vector<freqdem> demodulators;

    // The band is first moved by this much (Hz), so that the carrier is looked for about 0:
    // --iq-offset or the search's centre. Every frequency below is after the move.
    double shift = 0;
    double shiftPhase = 0; // radians of that move at the next pair

    // The carrier as it is followed.
    double frequency = 0;                     // Hz
    double phase = 0;                         // radians of the mixer at the window's first sample
    double historyPhase = 0, historyStep = 0; // the mixer over the history before it
    std::vector<std::vector<std::complex<float>>> scratch; // each member's mixed samples
    double meanError = 0; // Hz: the demodulated signal's mean over the last window
    std::size_t misses = 0;
    double lastBandSnrDb = 0;
    double windowsDone = 0;
    std::vector<double> cn0s;
    CarrierReport report;

    explicit State(unsigned threads) : team(std::max(1u, threads)) {}
    ~State() {
        for (freqdem demodulator : demodulators) freqdem_destroy(demodulator);
    }

    static void makeKernel(Decimation& decimation) {
        decimation.kernel = std::make_unique<FirKernel>(decimation.taps);
    }

    // `count` outputs of `decimation` over `in` into `out`.
    void decimate(const Decimation& decimation, const std::complex<float>* in, std::size_t count,
                  std::complex<float>* out) {
        team.run(count, [&](std::size_t begin, std::size_t end, unsigned) {
            const Share share{begin, end};
            const FirKernel& kernel = *decimation.kernel;
            for (std::size_t j = share.begin; j < share.end; ++j)
                out[j] = kernel.apply(in + j * decimation.factor);
        });
    }

    void takeSearchRate(const std::complex<float>* samples, std::size_t count,
                        std::vector<float>& audio) {
        while (count > 0) {
            const std::size_t room = windowLength - windowHeld;
            const std::size_t taken = std::min(room, count);
            std::copy(samples, samples + taken,
                      window.begin() + static_cast<std::ptrdiff_t>(channel.history() + windowHeld));
            windowHeld += taken;
            samples += taken;
            count -= taken;
            if (windowHeld == windowLength) demodulateWindow(windowLength, audio);
        }
    }

    CarrierSearch searchNow() const {
        CarrierSearch search;
        search.halfWidth = settings.channelHalfWidth;
        const double reach = std::max(0.0, searchRate / 2 - settings.channelHalfWidth);
        if (report.found && misses < kMissesBeforeSearch) {
            search.near = frequency;
            search.span = kFollowSpan;
        } else if (settings.offset) {
            search.span = kOffsetSpan;
        } else {
            search.span = std::min(settings.searchSpan, reach);
        }
        return search;
    }

    // Looks for the carrier in the window's samples and decides the mixer's frequency.
    void followCarrier(std::size_t length) {
        const std::complex<float>* samples = window.data() + channel.history();
        // A carrier being followed is looked for close by, where every other frame is enough
        // (every fourth while it stands well above the noise); a search takes them all, to
        // find a weak one.
        const std::size_t stride = !report.found || misses > 0       ? 1
                                   : lastBandSnrDb > kClearBandSnrDb ? 4
                                                                     : 2;
        for (auto& spectrum : spectra) spectrum->clear();
        const std::size_t size = spectra[0]->size();
        const std::size_t frames = length / size;
        // The frames are summed in a fixed number of groups, each group's in order, and then the
        // groups in order: the same sums whichever member takes which piece, so the same carrier
        // on a busy machine as on an idle one.
        const std::size_t taken = (frames + stride - 1) / stride;
        team.run(spectra.size(), [&](std::size_t begin, std::size_t end, unsigned) {
            for (std::size_t group = begin; group < end; ++group) {
                const std::size_t first = taken * group / spectra.size();
                const std::size_t last = taken * (group + 1) / spectra.size();
                for (std::size_t frame = first; frame < last; ++frame) {
                    spectra[group]->add({samples + frame * stride * size, size});
                }
            }
        });
        for (std::size_t group = 1; group < spectra.size(); ++group)
            spectra[0]->add(*spectra[group]);
        const std::optional<CarrierSighting> sighting = findCarrier(*spectra[0], searchNow());
        const double seconds = windowsDone * kWindowSeconds;
        if (!report.found) {
            if (!sighting) return;
            report.found = true;
            report.firstFrequency = sighting->frequency;
            report.firstSeconds = seconds;
            report.lowest = report.highest = sighting->frequency;
            frequency = sighting->frequency;
        } else if (settings.tracker == CarrierTracker::FrequencyLoop) {
            frequency += kLoopGain * meanError;
            // A loop pulled away by noise is put back where the spectrum sees the carrier.
            if (sighting &&
                std::abs(sighting->frequency - frequency) > settings.channelHalfWidth / 4) {
                frequency = sighting->frequency;
            }
        } else if (sighting) {
            frequency = sighting->frequency;
        }
        ++report.windows;
        if (sighting) {
            ++report.seen;
            misses = 0;
            report.lowest = std::min(report.lowest, frequency);
            report.highest = std::max(report.highest, frequency);
            report.strongestCn0 = report.windows == 1
                                      ? sighting->cn0DbHz
                                      : std::max(report.strongestCn0, sighting->cn0DbHz);
            cn0s.push_back(sighting->cn0DbHz);
            lastBandSnrDb = sighting->bandSnrDb;
        } else {
            ++misses;
        }
    }

    void demodulateWindow(std::size_t length, std::vector<float>& audio) {
        length -= length % channel.factor;
        followCarrier(length);
        const std::size_t outputs = length / channel.factor;
        const std::size_t history = channel.history(), factor = channel.factor;
        const std::size_t taps = channel.taps.size();
        const double step = -2 * std::numbers::pi * frequency / searchRate;
        const std::size_t first = audio.size();
        audio.resize(first + outputs);
        float* out = audio.data() + first;
        // Each member mixes the samples that its outputs take (the history at the frequency of
        // the window before, the window at this one's), filters and demodulates them: one
        // hand-off a window. The output before its first is made again for the discriminator.
        team.run(outputs, [&](std::size_t shareBegin, std::size_t shareEnd, unsigned member) {
            const Share share{shareBegin, shareEnd};
            const std::size_t from = share.begin > 0 ? share.begin - 1 : 0;
            const std::size_t begin = from * factor, end = (share.end - 1) * factor + taps;
            std::vector<std::complex<float>>& mixed = scratch[member];
            mixed.assign(window.begin() + static_cast<std::ptrdiff_t>(begin),
                         window.begin() + static_cast<std::ptrdiff_t>(end));
            const std::size_t split = std::clamp(history, begin, end) - begin;
            mix(mixed.data(), split, historyPhase + historyStep * static_cast<double>(begin),
                historyStep);
            mix(mixed.data() + split, mixed.size() - split,
                phase + step * (static_cast<double>(begin + split) - static_cast<double>(history)),
                step);
            const FirKernel& kernel = *channel.kernel;
            std::complex<float> before = lastFiltered;
            for (std::size_t j = from; j < share.end; ++j) {
                const std::complex<float> sum = kernel.apply(mixed.data() + (j - from) * factor);
                if (j < share.begin)
                    before = sum;
                else
                    filtered[j] = sum;
            }
            freqdem demodulator = demodulators[member];
            freqdem_reset(demodulator);
            float ignored = 0;
            freqdem_demodulate(demodulator, before, &ignored);
            freqdem_demodulate_block(demodulator, filtered.data() + share.begin,
                                     static_cast<unsigned>(share.end - share.begin),
                                     out + share.begin);
        });
        if (outputs > 0) lastFiltered = filtered[outputs - 1];
        // The next window's history: the last samples of this one, mixed at its frequency.
        historyPhase = phase + step * (static_cast<double>(length) - static_cast<double>(history));
        historyStep = step;
        phase = std::remainder(phase + step * static_cast<double>(length), 2 * std::numbers::pi);
        double sum = 0;
        for (std::size_t j = 0; j < outputs; ++j) {
            out[j] = std::clamp(out[j], -kLargestSwing, kLargestSwing);
            sum += out[j];
        }
        meanError = outputs > 0 ? sum / static_cast<double>(outputs) * settings.deviation : 0.0;
        // Before the carrier is found there is only noise: silence stands for it.
        if (!report.found) std::fill(out, out + outputs, 0.0f);
        // The history and what is left of the window move to the front, as they are.
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(length),
                  window.begin() + static_cast<std::ptrdiff_t>(history + windowHeld),
                  window.begin());
        const std::size_t rest = windowHeld - length;
        windowHeld = rest;
        windowsDone += 1;
    }
};

tulma::Result<std::unique_ptr<FmDemodulator>, BasebandError>
FmDemodulator::create(const DemodulatorSettings& settings) {
    if (!(settings.inputRate >= kLowestInputRate) || !std::isfinite(settings.inputRate)) {
        return tulma::fail(
            BasebandError{BasebandErrorKind::BadSettings,
                          "the rate of its I/Q pairs must be 50000 a second or more to hold an APT "
                          "carrier's ±21 kHz"});
    }
    if (settings.offset &&
        !(std::abs(*settings.offset) < settings.inputRate / 2 - settings.channelHalfWidth)) {
        return tulma::fail(
            BasebandError{BasebandErrorKind::BadSettings,
                          "--iq-offset puts the carrier's channel outside the recording's band"});
    }
    auto state = std::make_unique<State>(settings.threads);
    state->settings = settings;
    state->shift = settings.offset.value_or(settings.searchCentre);
    const double rate = settings.inputRate;
    state->wide.factor =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate / kLeastSearchRate)));
    state->searchRate = rate / static_cast<double>(state->wide.factor);
    if (state->wide.factor > 1) {
        const double pass = settings.searchSpan + settings.channelHalfWidth;
        state->wide.taps = lowPass(pass, state->searchRate - pass, rate, 2 * state->wide.factor);
        State::makeKernel(state->wide);
    } else {
        state->wide.taps = {1.0f};
    }
    state->channel.factor = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::floor(state->searchRate / kLeastChannelRate)));
    state->audioRate = state->searchRate / static_cast<double>(state->channel.factor);
    const double stop =
        std::min(state->audioRate / 2 + 2000, state->audioRate - settings.channelHalfWidth);
    state->channel.taps =
        lowPass(settings.channelHalfWidth, std::max(stop, settings.channelHalfWidth + 2000),
                state->searchRate, 2 * state->channel.factor);
    State::makeKernel(state->channel);

    state->wideIn.assign(state->wide.history() + kPairsAtOnce + state->wide.factor, {0, 0});
    state->wideOut.resize(kPairsAtOnce / state->wide.factor + 1);
    const auto windowOutputs = static_cast<std::size_t>(std::lround(
        state->searchRate * kWindowSeconds / static_cast<double>(state->channel.factor)));
    state->windowLength = windowOutputs * state->channel.factor;
    state->window.assign(state->channel.history() + state->windowLength, {0, 0});
    state->filtered.resize(windowOutputs + 1);
    // A bin of 100 to 130 Hz or so.
    std::size_t bins = 256;
    while (static_cast<double>(bins) * 128 < state->searchRate) bins *= 2;
    const float kf = static_cast<float>(settings.deviation / state->audioRate);
    for (std::size_t group = 0; group < kSpectrumGroups; ++group) {
        state->spectra.push_back(std::make_unique<PowerSpectrum>(bins, state->searchRate));
    }
    for (unsigned member = 0; member < state->team.members(); ++member) {
        state->scratch.emplace_back();
        state->demodulators.push_back(freqdem_create(kf));
    }
    return std::unique_ptr<FmDemodulator>(new FmDemodulator(std::move(state)));
}

FmDemodulator::FmDemodulator(std::unique_ptr<State> state) : state_(std::move(state)) {}
FmDemodulator::~FmDemodulator() = default;

double FmDemodulator::audioRate() const { return state_->audioRate; }
double FmDemodulator::searchRate() const { return state_->searchRate; }

void FmDemodulator::process(SampleFormat format, const uint8_t* bytes, std::size_t pairs,
                            std::vector<float>& audio) {
    State& s = *state_;
    const double shiftStep = -2 * std::numbers::pi * s.shift / s.settings.inputRate;
    while (pairs > 0) {
        const std::size_t taken = std::min(pairs, kPairsAtOnce);
        std::complex<float>* into = s.wideIn.data() + s.wide.history() + s.wideHeld;
        const std::size_t size = pairBytes(format);
        s.team.run(taken, [&](std::size_t begin, std::size_t end, unsigned) {
            const Share share{begin, end};
            decodePairs(format, bytes + share.begin * size, share.end - share.begin,
                        into + share.begin);
            if (shiftStep != 0) {
                mix(into + share.begin, share.end - share.begin,
                    s.shiftPhase + shiftStep * static_cast<double>(share.begin), shiftStep);
            }
        });
        s.shiftPhase = std::remainder(s.shiftPhase + shiftStep * static_cast<double>(taken),
                                      2 * std::numbers::pi);
        s.wideHeld += taken;
        bytes += taken * size;
        pairs -= taken;
        const std::size_t outputs = s.wideHeld / s.wide.factor;
        if (s.wide.factor == 1) {
            s.takeSearchRate(s.wideIn.data(), outputs, audio);
        } else {
            s.decimate(s.wide, s.wideIn.data(), outputs, s.wideOut.data());
            s.takeSearchRate(s.wideOut.data(), outputs, audio);
        }
        const std::size_t used = outputs * s.wide.factor;
        std::copy(s.wideIn.begin() + static_cast<std::ptrdiff_t>(used),
                  s.wideIn.begin() + static_cast<std::ptrdiff_t>(s.wide.history() + s.wideHeld),
                  s.wideIn.begin());
        s.wideHeld -= used;
    }
}

void FmDemodulator::finish(std::vector<float>& audio) {
    State& s = *state_;
    if (s.windowHeld >= s.channel.factor) s.demodulateWindow(s.windowHeld, audio);
    // The report gives the frequencies from the recording's centre.
    s.report.firstFrequency += s.shift;
    s.report.lowest += s.shift;
    s.report.highest += s.shift;
    if (!s.cn0s.empty()) {
        std::vector<double> sorted(s.cn0s);
        std::nth_element(sorted.begin(),
                         sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        s.report.medianCn0 = sorted[sorted.size() / 2];
    }
}

const CarrierReport& FmDemodulator::carrier() const { return state_->report; }

std::string noCarrierMessage(const DemodulatorSettings& settings) {
    char text[128];
    if (!settings.offset && settings.searchCentre != 0) {
        std::snprintf(text, sizeof text,
                      "no FM carrier found within ±%.0f kHz of the satellite's downlink, %.0f Hz "
                      "%s the centre",
                      settings.searchSpan / 1000, std::abs(settings.searchCentre),
                      settings.searchCentre < 0 ? "below" : "above");
    } else if (settings.offset) {
        std::snprintf(text, sizeof text,
                      "no FM carrier found within ±%.0f kHz of --iq-offset's %.0f Hz",
                      kOffsetSpan / 1000, *settings.offset);
    } else {
        std::snprintf(text, sizeof text, "no FM carrier found within ±%.0f kHz of the centre",
                      settings.searchSpan / 1000);
    }
    return text;
}

} // namespace baseband
