#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "baseband/baseband_error.h"
#include "baseband/sample_format.h"
#include "result/result.h"

namespace baseband {

// What the command line says of a baseband recording: --iq and --iq-rate.
struct IqRequest {
    std::optional<SampleFormat> format;
    std::optional<double> rate;
};

// Where a baseband recording keeps its pairs and what it says of itself.
struct IqLayout {
    std::string container; // "WAV", "SDRangel .sdriq", "raw"
    SampleFormat format = SampleFormat::U8;
    double rate = 0;        // pairs a second
    std::string rateSource; // "the header", "the name", "--iq-rate"
    int64_t dataOffset = 0; // the first pair's byte
    int64_t pairs = 0;
    // The radio's centre frequency and the first pair's time (milliseconds since 1970, UTC),
    // where the header or the name gives them.
    std::optional<double> centreFrequency;
    std::optional<int64_t> startMilliseconds;
    std::string recognisedBy; // why it is taken for I/Q: "--iq", "its rate above 96 kHz", ...
};

// What a name that a radio program gave its recording tells, if it is one of theirs:
// SDR#'s "SDRSharp_YYYYMMDD_HHMMSSZ_FREQHz_IQ.wav", GQRX's "gqrx_YYYYMMDD_HHMMSS_FREQ_RATE_fc.raw"
// and SatDump's "..._RATESPS_FREQHz.EXT".
struct NameFacts {
    std::string program; // "SDR#", "GQRX", "SatDump"
    std::optional<double> rate;
    std::optional<double> centreFrequency;
    std::optional<int64_t> startMilliseconds;
    std::optional<SampleFormat> format; // SatDump's extension (.cu8, .cs16, ...), GQRX's floats
    bool wav = false;
};
std::optional<NameFacts> factsOfName(const std::string& path);

// Milliseconds since 1970 of a UTC date and time.
int64_t utcMilliseconds(int year, int month, int day, int hour, int minute, int second,
                        int millisecond);

// Tells whether `path` is a baseband recording, and how it is laid out. Nothing when it is
// an ordinary audio recording (a .wav of one or two channels at audio rates with no sign of
// I/Q, or any other file that --iq does not name). Standard input ("-") is never taken for
// one: its pairs cannot be measured before the demodulation starts.
tulma::Result<std::optional<IqLayout>, BasebandError>
recogniseIqRecording(const std::string& path, const IqRequest& request);

} // namespace baseband
