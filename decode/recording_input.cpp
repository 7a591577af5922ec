/*
 * Chooses how a recording reaches the engine and hands back one RecordingInput that delivers its
 * bytes. The selector at the end of the file tries I/Q baseband first, then the engine's own file
 * kinds, then audio conversion. Both inputs here follow the same path: a static open checks the
 * source and returns either an error message for the user or a ready object with facts_ filled in,
 * after which readSome is called until it delivers less than was asked for. The texts from
 * readFailure and shortfall describe how that reading ended, so they mean something only
 * afterwards.
 */
#include "decode/recording_input.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apt/apt_format.h"
#include "audio/audio_conversion.h"
#include "audio/recording_route.h"
#include "decode/iq_recording_input.h"
#include "decode/recording_decode.h"
#include "formats/formatted.h"
#include "formats/sample_formats.h"

using audio::AudioConversion;
using audio::AudioError;
using audio::AudioInfo;
using audio::ChannelChoice;
using audio::ConversionOptions;
using audio::kindByExtension;
using audio::PeakPass;
using audio::RecordingRoute;
using audio::routeOfRecording;

namespace decode {

namespace {

std::string rateText(double rate) { return formatted("%.0f", rate); }

std::string secondsText(double seconds) { return formatted("%.2f s", seconds); }

// A recording the engine reads as it is, straight from its file.
class FileRecording final : public RecordingInput {
public:
    static tulma::Result<std::unique_ptr<RecordingInput>, RecordingInputError>
    open(const std::string& recording, FileKind kind) {
        int fd = ::open(recording.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        // A directory can be opened read-only, and fstat succeeds on it, so it has to be refused
        // by its mode. errno says nothing in that case, hence EISDIR below. Because status starts
        // zeroed, a failed fstat cannot pass for a directory and keeps its own errno. The reason
        // is taken before close, which may overwrite errno.
        if (fd < 0 || ::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
            int reason = fd < 0 || !S_ISDIR(status.st_mode) ? errno : EISDIR;
            if (fd >= 0) ::close(fd);
            return tulma::fail(
                RecordingInputError{RecordingInputError::Kind::Unreadable,
                                    "cannot read " + recording + ": " + std::strerror(reason)});
        }
        // From here the object owns the descriptor and its destructor closes it, so later returns
        // need no close.
        std::unique_ptr<FileRecording> input(new FileRecording(fd));
        // Only a regular file has a size that foretells how much will be read; a pipe or device
        // leaves 0, for unknown.
        input->size_ = S_ISREG(status.st_mode) ? status.st_size : 0;
        input->describe(kind);
        return std::unique_ptr<RecordingInput>(std::move(input));
    }
    ~FileRecording() override { ::close(fd_); }

    // Fills the whole buffer however small the pieces read gives: for 4096 bytes from a pipe that
    // yields 1000 at a time, it loops until 4096 are there. A short count therefore means the end
    // or a failure, and failed tells which. Bytes read before a failure are still counted.
    ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) override {
        ByteStream::ReadResult result;
        while (result.count < size) {
            ssize_t n = ::read(fd_, into + result.count, size - result.count);
            // A signal that interrupts read before it has delivered anything is no failure, so the
            // call is repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure_ = errno;
                result.failed = true;
                break;
            }
            if (n == 0) break;
            result.count += static_cast<std::size_t>(n);
        }
        return result;
    }
    int64_t expectedBytes() const override { return size_; }
    std::string readFailure() const override { return std::strerror(failure_); }

private:
    explicit FileRecording(int fd) : fd_(fd) {}

    void describe(FileKind kind) {
        facts_.engineKind = kind;
        switch (kind) {
        case FileKind::Wav:
            facts_.format = "WAV, unsigned 8-bit mono";
            facts_.statedRate = apt::kSampleRate;
            facts_.statedBy = "the header";
            break;
        case FileKind::Voc:
            facts_.format = "Creative Voice (.voc), unsigned 8-bit mono";
            // Without a readable rate, statedRate and statedBy both stay unset, so that no rate is
            // named without its source.
            if (auto rate = firstBlockRate()) {
                facts_.statedRate = *rate;
                facts_.statedBy = "its time constant";
            }
            break;
        case FileKind::Bin: facts_.format = "headerless unsigned 8-bit samples (.bin)"; break;
        }
    }

    // The rate that the time constant of the first sound block encodes, read apart from the
    // engine's own reading.
    std::optional<double> firstBlockRate() const {
        uint8_t head[sample_formats::kVocBlockHeadLength];
        // pread leaves the file offset alone, so readSome still starts at the first byte; a plain
        // read here would cost the engine the header. A file too short for the block head, or one
        // that cannot seek, gives no rate rather than an error.
        if (::pread(fd_, head, sizeof head, sample_formats::kVocFileHeaderLength) !=
            static_cast<ssize_t>(sizeof head)) {
            return std::nullopt;
        }
        if (sample_formats::decodeVocBlockHead(head).type != sample_formats::kVocSoundBlock)
            return std::nullopt;
        return sample_formats::vocSampleRate(head[4]);
    }

    int fd_;
    int64_t size_ = 0;
    int failure_ = 0;
};

// Any other recording: converted to tulma's stream, which the engine reads as a .wav.
class ConvertedRecording final : public RecordingInput {
public:
    static tulma::Result<std::unique_ptr<RecordingInput>, RecordingInputError>
    open(const std::string& recording, const DecodeSettings& settings) {
        using Kind = RecordingInputError::Kind;
        ConversionOptions options;
        options.channel = settings.channel;
        options.sampleRate = settings.sampleRate;
        // The resampled signal is held for the quantiser rather than resampled twice.
        options.peakPass = PeakPass::Hold;
        AudioError failure;
        std::unique_ptr<AudioConversion> conversion =
            AudioConversion::open(recording, options, failure);
        if (!conversion) {
            return tulma::fail(RecordingInputError{Kind::Unreadable, "cannot read " +
                                                                         recordingName(recording) +
                                                                         ": " + failure.message});
        }
        const int headerRate = conversion->info().sampleRate;
        // The header's rate is checked only when the settings give none, as a given rate replaces
        // it. Both limits are themselves accepted.
        if (!settings.sampleRate && (headerRate < kLeastRate || headerRate > kGreatestRate)) {
            // Refused before a sample is converted: a rate of 1 Hz would be resampled for
            // minutes into gigabytes.
            return tulma::fail(RecordingInputError{
                Kind::WrongRate,
                "cannot read " + recordingName(recording) + ": its header gives " +
                    std::to_string(headerRate) + " Hz, outside the " + rateText(kLeastRate) +
                    " to " + rateText(kGreatestRate) +
                    " Hz that can be decoded; give the rate it was made at with --rate HZ"});
        }
        std::unique_ptr<ConvertedRecording> input(new ConvertedRecording(std::move(conversion)));
        input->describe(settings);
        return std::unique_ptr<RecordingInput>(std::move(input));
    }

    ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) override {
        ByteStream::ReadResult result;
        while (result.count < size) {
            // One unrounded value goes with each byte, so the room asked for matches what is left
            // of the buffer.
            float* unrounded = fine_ ? fine_->room(size - result.count).data() : nullptr;
            AudioConversion::PullResult pulled =
                conversion_->read(into + result.count, size - result.count, unrounded);
            // Keeps only as many values as bytes were delivered, which holds the two in step after
            // a short pull.
            if (fine_) fine_->keep(pulled.count);
            result.count += pulled.count;
            if (pulled.failed) {
                result.failed = true;
                break;
            }
            if (pulled.count == 0) break;
        }
        return result;
    }
    // Counts bytes of the converted stream, one per sample, and not bytes of the source file;
    // those come from bytesOfRecording.
    int64_t expectedBytes() const override {
        return conversion_->info().lengthKnown ? conversion_->expectedSamples() : 0;
    }
    std::optional<std::pair<int64_t, int64_t>> bytesOfRecording() const override {
        if (auto bytes = conversion_->sound().bytesRead())
            return std::pair{bytes->read, bytes->size};
        return std::nullopt;
    }
    std::string readFailure() const override { return conversion_->error().message; }
    // Has to come before the first readSome, since bytes already delivered have no unrounded
    // values kept. The FinePixels stays the caller's and must outlive the reading.
    bool sendUnroundedTo(FinePixels* fine) override {
        conversion_->giveUnrounded();
        fine_ = fine;
        return true;
    }
    std::optional<std::string> shortfall() const override {
        const AudioInfo& info = conversion_->info();
        // A header that gives no length, or a pipe's guess, sets no end to fall short of.
        if (!info.lengthKnown || conversion_->framesDecoded() >= info.frames) return std::nullopt;
        // Frames over the source rate give seconds: at 48000 Hz, 14400000 frames decoded of
        // 28800000 read as "after 300.00 s of the 600.00 s".
        double rate = conversion_->sourceRate();
        std::string note = "it ends early, after " +
                           secondsText(static_cast<double>(conversion_->framesDecoded()) / rate) +
                           " of the " + secondsText(static_cast<double>(info.frames) / rate) +
                           " its header gives";
        if (!conversion_->damage().empty()) note += " (" + conversion_->damage() + ")";
        return note;
    }

private:
    explicit ConvertedRecording(std::unique_ptr<AudioConversion> conversion)
        : conversion_(std::move(conversion)) {}

    void describe(const DecodeSettings& settings) {
        const AudioInfo& info = conversion_->info();
        facts_.converted = true;
        facts_.engineKind = FileKind::Wav;
        facts_.format = info.container + ", " + info.encoding;
        facts_.channels = info.channels;
        // The text carries its own leading comma or space, ready to follow other words. A mono
        // recording leaves it empty, whatever channel was chosen.
        if (info.channels > 1) {
            facts_.channelUse = settings.channel == ChannelChoice::Left ? ", the left channel alone"
                                : settings.channel == ChannelChoice::Right
                                    ? ", the right channel alone"
                                    : " mixed to mono";
        }
        facts_.takenRate = conversion_->sourceRate();
        facts_.statedRate = conversion_->sourceRate();
        facts_.statedBy = settings.sampleRate ? "--rate" : "the header";
    }

    std::unique_ptr<AudioConversion> conversion_;
    // Borrowed, and null unless unrounded values were asked for.
    FinePixels* fine_ = nullptr;
};

} // namespace

tulma::Result<std::unique_ptr<RecordingInput>, RecordingInputError>
RecordingInput::open(const std::string& recording, const DecodeSettings& settings) {
    using Kind = RecordingInputError::Kind;
    // The result has three outcomes: an error, an empty value for a recording that is not
    // baseband, or a description of the I/Q format. Hence the double dereference below.
    auto baseband = baseband::recogniseIqRecording(recording, {settings.iqFormat, settings.iqRate});
    if (!baseband) {
        const bool unreadable = baseband.error().kind == baseband::BasebandErrorKind::Unreadable;
        return tulma::fail(RecordingInputError{unreadable ? Kind::Unreadable : Kind::NotBaseband,
                                               (unreadable ? "cannot read " : "") + recording +
                                                   ": " + baseband.error().message});
    }
    if (*baseband) return openIqRecording(recording, **baseband, settings);
    // Refused rather than ignored, because these options have no meaning for audio.
    if (settings.iqRate || settings.iqOffset) {
        return tulma::fail(RecordingInputError{
            Kind::NotBaseband,
            recording + " is no baseband recording: --iq-rate and --iq-offset are for I/Q pairs "
                        "(give --iq u8|s8|s16|f32 for a raw one)"});
    }
    // A given rate equal to apt::kSampleRate is no override, so it neither bars a .voc or .bin nor
    // forces a .wav through conversion.
    const bool rateOverridden = settings.sampleRate && *settings.sampleRate != apt::kSampleRate;
    if (recording != "-") {
        std::optional<FileKind> kind = kindByExtension(recording);
        // Has to precede the routing below, where an overridden rate sends a file to conversion; a
        // .wav may go that way, these kinds may not.
        if (kind && *kind != FileKind::Wav && rateOverridden) {
            return tulma::fail(RecordingInputError{
                Kind::WrongRate,
                "--rate does not apply to " + recording +
                    ": tulma's engine reads every .voc and .bin as it is, as 9600 samples a "
                    "second; to give it its rate, make a .wav of it (sox can) and decode that "
                    "with --rate"});
        }
        RecordingRoute route = routeOfRecording(recording);
        // engineKind is dereferenced only when the route bypasses conversion. Standard input never
        // gets here, so unless it is baseband it is converted.
        if (!route.throughConversion && !rateOverridden)
            return FileRecording::open(recording, *route.engineKind);
    }
    return ConvertedRecording::open(recording, settings);
}

} // namespace decode
