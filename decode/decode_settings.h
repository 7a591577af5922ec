#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/channel_choice.h"
#include "baseband/fm_demodulator.h"
#include "baseband/sample_format.h"
#include "geography/geography_settings.h"
#include "maps/pass_projection.h"
#include "products/picture_products.h"

namespace decode {

// The rates that --rate takes, in samples a second: a header's rate outside them is refused as
// well, and no suggestion names one.
inline constexpr double kLeastRate = 1000;
inline constexpr double kGreatestRate = 10000000;

// Everything tulma-decode is told on its command line.
struct DecodeSettings {
    std::vector<std::string> recordings;   // in the order given; "-" is standard input; a folder
                                           // stands for the recordings in it
    std::vector<std::string> tulmaOptions; // "/C+0", "/S300", ...: tulma's own, in their order
    std::string output;                    // -o: the picture of the one recording
    std::string outputFolder;              // --output-dir: where every picture goes
    // --channel: the signal of a stereo recording
    audio::ChannelChoice channel = audio::ChannelChoice::Mix;
    // The picture: --channel-image for the half of the line, and the products' own options.
    // The contrast is always set, from the telemetry wedges where a frame is in the picture.
    products::ProductSettings products = withContrast();
    std::string temperatureCsv;               // the one recording's temperature table
    geography::GeographySettings geography;   // --tle and the map: where the pass lies
    std::optional<maps::MapRequest> map;      // --project, --area, --resolution: the pass on a map
    std::string compose;                      // --compose: every pass onto one map, this file
    std::optional<maps::MapGrid> composeGrid; // that map, made before the passes are decoded
    std::optional<double> sampleRate;         // --rate: what the recording was made at
    // Baseband recordings: --iq (the pairs' format), --iq-rate and --iq-offset (Hz).
    std::optional<baseband::SampleFormat> iqFormat;
    std::optional<double> iqRate, iqOffset;
    baseband::CarrierTracker iqTracker = baseband::CarrierTracker::Spectrum; // --iq-tracker
    unsigned jobs = 0;         // -j; 0: one per processor
    bool quiet = false;        // nothing but errors
    bool raw = false;          // --raw: the demodulated stream too, beside each picture
    bool recursive = false;    // --recursive: a folder's subfolders too
    std::string filesFrom;     // --files-from: a list of recordings, read as it comes; "-": stdin
    bool nulSeparated = false; // --null: the list's names end with NUL, not a line end
    std::string reportJson; // --report-json: a JSON object a line for each recording; "-": stdout
    bool skipExisting = false; // --skip-existing: recordings whose outputs are newer, not again
    unsigned pngThreads = 1;   // that compress each picture

    static products::ProductSettings withContrast() {
        products::ProductSettings settings;
        settings.normalize = true;
        return settings;
    }
};

} // namespace decode
