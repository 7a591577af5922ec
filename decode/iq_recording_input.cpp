/*
 * Turns a baseband I/Q recording into the 8-bit sample stream that the engine reads.
 * openIqRecording builds the demodulator, the resampler and the open descriptor, and hands them to
 * one input object. The first readSome runs the whole recording through demodulate(), since the
 * 8-bit level hangs on the peak of the entire signal. The resampled audio is held meanwhile, and
 * later reads only fetch it piece by piece and quantize it at that level. A demodulation that
 * fails is final: later reads fail again with the same message.
 */
#include "decode/iq_recording_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "apt/apt_format.h"
#include "audio/held_signal.h"
#include "audio/resampler.h"
#include "audio/sample_level.h"
#include "audio/sound_file.h"
#include "baseband/downlink.h"
#include "baseband/fm_demodulator.h"

using audio::defaultResamplerQuality;
using audio::EightBitLevel;
using audio::HeldSignal;
using audio::levelForPeak;
using audio::LevelGauge;
using audio::quantize;
using audio::Resampler;
using audio::SoundFile;

namespace decode {

namespace {

// The sign goes into the word and the number is printed bare, so -452.3 reads "452 Hz below the
// centre". Under half a hertz the number would round to 0, and the words "at the centre" take its
// place.
std::string hertzFrom(double frequency) {
    char text[48];
    if (std::abs(frequency) < 0.5) return "at the centre";
    std::snprintf(text, sizeof text, "%.0f Hz %s the centre", std::abs(frequency),
                  frequency < 0 ? "below" : "above");
    return text;
}

class IqRecording final : public RecordingInput {
public:
    IqRecording(int fd, baseband::IqLayout layout, baseband::DemodulatorSettings demodulation,
                std::unique_ptr<baseband::FmDemodulator> demodulator,
                std::unique_ptr<Resampler> resampler)
        : fd_(fd), layout_(std::move(layout)), demodulation_(demodulation),
          demodulator_(std::move(demodulator)), resampler_(std::move(resampler)),
          held_(0.0f, SoundFile::kDefaultPipeMemoryLimit, expectedBytes()) {}
    // The object owns the descriptor from its construction on, and this is the one place that
    // closes it.
    ~IqRecording() override { ::close(fd_); }

    // Fills `into` with up to `size` bytes, one for each held sample. The first call returns only
    // when the whole recording is demodulated. A count below `size` without `failed` means that
    // the signal has ended.
    ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) override {
        ByteStream::ReadResult result;
        if (phase_ == Phase::Unmeasured && !demodulate()) phase_ = Phase::Failed;
        if (phase_ == Phase::Failed) {
            result.failed = true;
            return result;
        }
        while (result.count < size) {
            // The last piece is cut to the room left: a request for 20000 bytes asks for 8192,
            // 8192 and then 3616 samples, if each read fills its piece.
            piece_.resize(std::min<std::size_t>(size - result.count, kPieceSamples));
            auto got = held_.read(position_, piece_);
            if (!got) {
                failure_ = "cannot read back the demodulated signal: " + got.error().message;
                result.failed = true;
                break;
            }
            if (got->empty()) break;
            quantize(*got, level_, into + result.count);
            // The same samples at the same level, but before rounding, go to fine_ in the same
            // order, one float for each byte given, so that its sample numbers stay those of the
            // engine's stream.
            if (fine_) {
                audio::levelUnrounded(*got, level_, fine_->room(got->size()).data());
                fine_->keep(got->size());
            }
            result.count += got->size();
        }
        return result;
    }
    // The recording lasts pairs / rate seconds, and each output sample is one byte: 2400000 pairs
    // at 48000 a second are 50 s, or 480000 bytes at 9600 a second. The constructor calls this
    // too, so it may use layout_ only.
    int64_t expectedBytes() const override {
        return std::llround(static_cast<double>(layout_.pairs) * apt::kSampleRate / layout_.rate);
    }
    std::string readFailure() const override { return failure_; }
    // The pointer is borrowed and must outlive the reads. It has to be set before the first byte
    // is read, or the fine samples would start later than the engine's.
    bool sendUnroundedTo(FinePixels* fine) override {
        fine_ = fine;
        return true;
    }
    // The demodulation is counted as the bytes it will give.
    int64_t workBeforeBytes() const override { return expectedBytes(); }
    // To be set before the first read, as all the counting happens within it; with no counter set,
    // nothing is counted.
    void countWorkInto(std::atomic<int64_t>* count) override { workDone_ = count; }

    // Fills in what the layout alone can tell. The carrier's facts are added by demodulate(), so
    // they are not there before the first read.
    void describe() {
        facts_.converted = true;
        facts_.baseband = true;
        facts_.engineKind = FileKind::Wav;
        facts_.format = layout_.container + ", " +
                        std::string(baseband::formatWords(layout_.format)) + " I/Q pairs (by " +
                        layout_.recognisedBy + ")";
        facts_.channels = 2;
        facts_.takenRate = layout_.rate;
        facts_.statedRate = layout_.rate;
        facts_.statedBy = layout_.rateSource;
        facts_.centreFrequency = layout_.centreFrequency;
        facts_.startMilliseconds = layout_.startMilliseconds;
        facts_.centreFrom = layout_.centreFrom;
        facts_.startFrom = layout_.startFrom;
    }

private:
    static constexpr std::size_t kPieceSamples = 8192;
    // Leaves Unmeasured at the first read, for Streaming or Failed, and does not come back.
    enum class Phase { Unmeasured, Streaming, Failed };

    // The whole recording: read, demodulated, resampled and held, its peak measured.
    bool demodulate() {
        const std::size_t pairSize = baseband::pairBytes(layout_.format);
        std::vector<uint8_t> bytes(baseband::FmDemodulator::kPairsAtOnce * pairSize);
        std::vector<float> audio, resampled;
        LevelGauge gauge;
        // Takes what the demodulator has given through the resampler, the gauge and the store, so
        // that the peak is measured over just the samples held. On the last call the rest of the
        // audio goes in before the resampler is finished. Both vectors are emptied but keep their
        // capacity for the next block.
        auto hold = [&](bool last) {
            resampled.clear();
            resampler_->process(audio, resampled);
            if (last) resampler_->finish(resampled);
            audio.clear();
            gauge.add(std::span<const float>(resampled));
            auto held = held_.append(std::span<const float>(resampled));
            if (!held) {
                failure_ = "cannot hold its demodulated signal: " + held.error().message;
                return false;
            }
            return true;
        };
        // Moves on by the pairs really read, not by those wanted, so a short block leaves no gap.
        for (int64_t pair = 0; pair < layout_.pairs;) {
            const auto wanted = static_cast<std::size_t>(std::min<int64_t>(
                layout_.pairs - pair, static_cast<int64_t>(baseband::FmDemodulator::kPairsAtOnce)));
            std::size_t got = 0;
            const std::size_t want = wanted * pairSize;
            // pread may give less than it was asked for, so the block is filled in a loop up to
            // the file's end. The offset is worked out afresh from `pair` and `got`, and an
            // interrupted call is simply made again.
            while (got < want) {
                ssize_t n = ::pread(fd_, bytes.data() + got, want - got,
                                    layout_.dataOffset + pair * static_cast<int64_t>(pairSize) +
                                        static_cast<int64_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    failure_ = std::strerror(errno);
                    return false;
                }
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            // A pair cut off by the file's end is left out: 10 bytes of 4-byte pairs give 2 pairs.
            // The next round starts at the 2 bytes over, gets no whole pair and ends the loop.
            const std::size_t pairs = got / pairSize;
            // A file shorter than its layout says is no failure: what was there is decoded.
            if (pairs == 0) break;
            demodulator_->process(layout_.format, bytes.data(), pairs, audio);
            if (!hold(false)) return false;
            pair += static_cast<int64_t>(pairs);
            // Counted in output bytes, as workBeforeBytes() is. Each block is rounded by itself,
            // so the sum can differ a little from that total. Relaxed order is enough for a bare
            // count that publishes no other data.
            if (workDone_) {
                workDone_->fetch_add(
                    std::llround(static_cast<double>(pairs) * apt::kSampleRate / layout_.rate),
                    std::memory_order_relaxed);
            }
        }
        // The demodulator is finished first, so that its last audio still passes through the
        // resampler, and its carrier report is read only after that.
        demodulator_->finish(audio);
        if (!hold(true)) return false;
        const baseband::CarrierReport& carrier = demodulator_->carrier();
        if (!carrier.found) {
            failure_ = baseband::noCarrierMessage(demodulation_);
            return false;
        }
        facts_.carrier = carrierText(carrier);
        // The middle of the range the carrier moved over: from -470 to -430 Hz gives -450.
        facts_.carrierOffset = (carrier.lowest + carrier.highest) / 2;
        // Only now has the gauge seen the last sample. level_ is set before the phase becomes
        // Streaming, so no sample is quantized without it.
        level_ = levelForPeak(gauge.robustPeak());
        phase_ = Phase::Streaming;
        return true;
    }

    int fd_;
    // Must stay declared before held_, whose initialiser calls expectedBytes() and so reads the
    // layout; members are built in the order of their declaration.
    baseband::IqLayout layout_;
    baseband::DemodulatorSettings demodulation_;
    std::unique_ptr<baseband::FmDemodulator> demodulator_;
    std::unique_ptr<Resampler> resampler_;
    HeldSignal held_;
    EightBitLevel level_;
    Phase phase_ = Phase::Unmeasured;
    int64_t position_ = 0; // samples of the held signal given
    std::vector<float> piece_ = std::vector<float>(kPieceSamples);
    std::string failure_;
    std::atomic<int64_t>* workDone_ = nullptr;
    FinePixels* fine_ = nullptr; // where the unrounded samples go, if anywhere
};

} // namespace

std::string carrierText(const baseband::CarrierReport& carrier) {
    char text[256];
    // With no windows at all the share is 0 rather than a division by zero; 45 seen of 60 gives 75
    // %.
    const double share = carrier.windows > 0 ? 100.0 * static_cast<double>(carrier.seen) /
                                                   static_cast<double>(carrier.windows)
                                             : 0;
    std::snprintf(
        text, sizeof text,
        "found %s at %.1f s, from %+.0f to %+.0f Hz over the recording, C/N0 up to %.1f dB-Hz "
        "(median %.1f), seen in %.0f %% of it",
        hertzFrom(carrier.firstFrequency).c_str(), carrier.firstSeconds, carrier.lowest,
        carrier.highest, carrier.strongestCn0, carrier.medianCn0, share);
    return text;
}

tulma::Result<std::unique_ptr<RecordingInput>, RecordingInputError>
openIqRecording(const std::string& recording, const baseband::IqLayout& layout,
                const DecodeSettings& settings) {
    using Kind = RecordingInputError::Kind;
    baseband::DemodulatorSettings demodulation;
    demodulation.inputRate = layout.rate;
    demodulation.offset = settings.iqOffset;
    demodulation.tracker = settings.iqTracker;
    // A radio tuned away from the satellite: its downlink is looked for where it lies.
    if (layout.centreFrequency) {
        // Where no offset comes back for this centre frequency and rate, the search stays about
        // the recording's own centre.
        demodulation.searchCentre =
            baseband::downlinkOffset(*layout.centreFrequency, layout.rate, demodulation.searchSpan,
                                     demodulation.channelHalfWidth)
                .value_or(0.0);
    }
    // At least one thread, also when the setting is 0.
    demodulation.threads = std::max(1u, settings.pngThreads);
    auto demodulator = baseband::FmDemodulator::create(demodulation);
    if (!demodulator) {
        return tulma::fail(RecordingInputError{Kind::Demodulation,
                                               recording + ": " + demodulator.error().message});
    }
    // Needs the demodulator made first, for the rate of the audio that it gives.
    auto resampler =
        Resampler::create((*demodulator)->audioRate(), apt::kSampleRate, defaultResamplerQuality());
    if (!resampler) {
        return tulma::fail(RecordingInputError{
            Kind::Demodulation,
            recording + ": cannot resample its demodulated signal: " + resampler.error().message});
    }
    // Opened after everything else that can be refused, so that no failure return above has a
    // descriptor to close.
    int fd = ::open(recording.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return tulma::fail(RecordingInputError{Kind::Unreadable, "cannot read " + recording + ": " +
                                                                     std::strerror(errno)});
    }
    auto input = std::make_unique<IqRecording>(fd, layout, demodulation, std::move(*demodulator),
                                               std::move(*resampler));
    input->describe();
    return std::unique_ptr<RecordingInput>(std::move(input));
}

} // namespace decode
