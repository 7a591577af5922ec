#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "decode/decode_settings.h"
#include "decode/engine_input.h"
#include "decode/fine_pixels.h"
#include "frontend/demod_settings.h"
#include "result/result.h"

namespace decode {

// What the report says of a recording before its lines.
struct InputFacts {
    std::string format; // "FLAC (Free Lossless Audio Codec), Signed 16 bit PCM"
    int channels = 1;
    std::string channelUse; // what was taken of two or more, as it follows "stereo": " mixed to
                            // mono", ", the left channel alone"
    bool converted = false; // brought to 8-bit 9600 Hz; otherwise read by the engine as it is
    FileKind engineKind = FileKind::Wav; // how the engine reads it (a conversion as a .wav)
    // The rate the samples are taken at: the header's or --rate's for a conversion; 9600 for a
    // file the engine reads as it is, whatever it says.
    double takenRate = 9600;
    // The rate the recording says it was made at, and who says so ("the header", "--rate",
    // "its time constant"); nothing for a .bin, which says nothing.
    std::optional<double> statedRate;
    std::string statedBy;
    // A baseband recording: its I/Q pairs FM-demodulated before the conversion. What was seen
    // of its carrier, and the radio's centre frequency (Hz) and the first pair's time
    // (milliseconds since 1970, UTC) where its header or name gives them.
    bool baseband = false;
    std::string carrier;
    std::optional<double> centreFrequency;
    std::optional<int64_t> startMilliseconds;
    std::string centreFrom, startFrom;   // "the auxi chunk", "the .sdriq header", "SDR#'s name"
    std::optional<double> carrierOffset; // Hz from the centre: the middle of where it was seen
};

// Why a recording cannot be opened for the engine.
struct RecordingInputError {
    enum class Kind {
        Unreadable,  // it cannot be read, or read as a recording ("cannot read x.txt: ...")
        NotBaseband, // baseband options for a recording of audio, or a baseband one refused
        WrongRate,   // --rate for a file the engine reads as it is, or a header's rate out of reach
        Demodulation, // the demodulation of its baseband cannot be set up
    };
    Kind kind = Kind::Unreadable;
    std::string message;
};

// A recording opened for the engine: its file as it is, or its conversion. It gives the bytes
// the engine reads and the facts the report tells.
class RecordingInput : public ByteSource {
public:
    // Opens `recording` the way its route says (RecordingRoute; a --rate other than 9600 sends
    // a .wav to the conversion). Refused ("cannot read x.txt: format not recognised") when it
    // cannot be opened or is no recording.
    static tulma::Result<std::unique_ptr<RecordingInput>, RecordingInputError>
    open(const std::string& recording, const DecodeSettings& settings);

    const InputFacts& facts() const { return facts_; }
    // About how many bytes the engine reads in all, for the progress; 0 when the recording
    // does not say.
    virtual int64_t expectedBytes() const = 0;
    // Where the engine's bytes are not known beforehand: how far the recording's own bytes have
    // been read, against its size, for the progress. Nothing where the size is unknown too.
    virtual std::optional<std::pair<int64_t, int64_t>> bytesOfRecording() const {
        return std::nullopt;
    }
    // Why the last read failed.
    virtual std::string readFailure() const = 0;
    // What was given when the recording ended before its header said: nothing, or a note.
    virtual std::optional<std::string> shortfall() const { return std::nullopt; }
    // Work done before the first byte is given (a baseband recording's demodulation), in the
    // same units as the bytes, for the progress: how much in all, and where its count goes.
    virtual int64_t workBeforeBytes() const { return 0; }
    virtual void countWorkInto(std::atomic<int64_t>*) {}
    // Before the first read: where each byte's sample before its rounding goes as the engine
    // reads it, for a recording that is converted. False, and nothing sent, for one that the
    // engine reads as it is.
    virtual bool sendUnroundedTo(FinePixels*) { return false; }

protected:
    InputFacts facts_;
};

} // namespace decode
