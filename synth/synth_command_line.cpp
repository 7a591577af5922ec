/*
 * Turns the arguments of tulma-synth into a settled SynthSettings, or into a message that says why
 * they cannot be used. parseArguments first splits them into options and names. A loop then checks
 * each option's value by itself, and the code after the loop checks the options against each other
 * and fills in the defaults that hang on the output's name, the format or the satellite. That
 * split lets options come in any order, so a check that involves two options belongs after the
 * loop. The helpers at the top map a format's name, or a file's extension, to a RecordingFormat.
 */
#include "synth/synth_command_line.h"

#include "synth/instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "formats/sample_formats.h"
#include "orbit/utc_time.h"

namespace synth {

using startup::CommandLineError;
using startup::GivenOption;
using startup::KnownOption;
using startup::parseArguments;
using startup::ParsedArguments;
using startup::parseNumber;
using startup::ToolRequest;

namespace {

// The flag tells whether the option takes a value: only the two spellings of --zero-centred go
// without. A name added here also needs its branch in the loop of readSynthCommandLine, since a
// name without one would pass through there with no effect.
constexpr KnownOption kOptions[] = {
    {"image-a", true},
    {"image-b", true},
    {"rate", true},
    {"lines", true},
    {"seconds", true},
    {"zero-centred", false},
    {"zero-centered", false},
    {"block", true},
    {"lost", true},
    {"phase", true},
    {"snr", true},
    {"ppm", true},
    {"iq", true},
    {"iq-rate", true},
    {"doppler", true},
    {"iq-offset", true},
    {"cn0", true},
    {"ppm-drift", true},
    {"seed", true},
    {"truth", true},
    {"format", true},
    {"satellite", true},
    {"channels", true},
    {"temperature-a", true},
    {"temperature-b", true},
    {"temperature-range", true},
    {"blackbody", true},
    {"truth-kelvin", true},
    {"tle", true},
    {"start", true},
    {"attitude", true},
    {"truth-geo", true},
};

// The lambda takes an unsigned char because std::tolower is undefined for a negative value, which
// a plain char may hold for bytes above 127.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Case does not matter, so WAV and wav name the same format. An unknown name gives nullopt, and
// each caller words its own refusal.
std::optional<RecordingFormat> formatNamed(std::string_view name) {
    std::string lower = lowerCase(std::string(name));
    if (lower == "wav") return RecordingFormat::Wav;
    if (lower == "bin") return RecordingFormat::Bin;
    if (lower == "voc") return RecordingFormat::Voc;
    return std::nullopt;
}

// The extension comes with its dot: `pass.WAV` gives `.WAV`, and the name after the dot gives Wav.
// A size under 2 means no extension or a lone dot, as in `pass.`. The output name `-` has no
// extension either, so it gives nullopt.
std::optional<RecordingFormat> formatOfName(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    if (extension.size() < 2) return std::nullopt;
    return formatNamed(std::string_view(extension).substr(1));
}

} // namespace

// The defaults and limits below are plain text, not taken from the constants. A change to
// SynthSettings, or to a range in readSynthCommandLine, has to be made here too.
std::string synthUsage() {
    return "Usage: tulma-synth [OPTION]... OUTPUT.wav|OUTPUT.bin|OUTPUT.voc\n"
           "Makes an APT recording whose true picture is known, in a format tulma reads.\n"
           "OUTPUT may be - for standard output: --format then names the format, and the true\n"
           "picture is written only where --truth says.\n"
           "\n"
           "  --image-a FILE     picture (PNG or PGM, - for standard input) for channel A\n"
           "                     (default: the test card)\n"
           "  --image-b FILE     picture for channel B (default: channel A's, or the card's "
           "negative)\n"
           "  --rate HZ          sample rate (default 9600)\n"
           "  --lines N          duration in lines (default: the picture's height, 128 for the "
           "card)\n"
           "  --seconds S        duration in seconds, rounded up to whole lines (two a second)\n"
           "  --zero-centred     samples centred about 0 instead of 128 (tulma's /Z)\n"
           "  --block N          samples per block: the .VOC sound block length, and where "
           "samples\n"
           "                     are lost (default 32762 for .VOC, 32768 for .WAV and .BIN)\n"
           "  --lost E,O         samples lost after each even and each odd block (default 0,0)\n"
           "  --phase DEG        subcarrier phase at the start (default 0)\n"
           "  --snr DB           add white noise at this signal-to-noise ratio (default none)\n"
           "  --ppm X            recorder clock error in parts per million (default 0)\n"
           "  --ppm-drift X      the clock error moves from --ppm to --ppm + X over the "
           "recording,\n"
           "                     as a warming sound card's does (default 0)\n"
           "  --seed N           seed of the noise (default 1)\n"
           "  --iq u8|s16|f32    a radio's baseband recording instead: the FM carrier (17 kHz\n"
           "                     deviation) as I/Q pairs of this format, raw, or a two-channel\n"
           "                     WAV for an OUTPUT.wav\n"
           "  --iq-rate HZ       the rate of the I/Q pairs (default 250000)\n"
           "  --doppler HZ       the Doppler shift at the start; it follows a pass's S-curve to\n"
           "                     minus that at the end (default 0)\n"
           "  --iq-offset HZ     the carrier's distance from the centre (default 0)\n"
           "  --cn0 DBHZ         add white noise: the carrier's power over the noise in one hertz\n"
           "                     (default none)\n"
           "  --truth FILE       where the true 2080-word picture goes (.png or .pgm, - for\n"
           "                     standard output; default: OUTPUT with .truth.png in place of\n"
           "                     its extension)\n"
           "  --format F         wav, bin or voc: the recording's format (default: OUTPUT's\n"
           "                     extension)\n"
           "  --satellite N      the satellite whose calibration the telemetry follows: 15, 18 or\n"
           "                     19 (default 19); also writes the truth in kelvin\n"
           "  --channels A,B     the sensors that channels A and B carry, of 1, 2, 3A, 3B, 4 and "
           "5\n"
           "                     (default 2,4)\n"
           "  --temperature-a FILE  a picture of scene temperatures for a thermal channel A: its\n"
           "                     greys span --temperature-range, black the coldest\n"
           "  --temperature-b FILE  the same for channel B\n"
           "  --temperature-range LO,HI  the kelvin that black and white stand for (default "
           "230,320)\n"
           "  --blackbody K      the temperature of the internal black body (default 290; about\n"
           "                     277 to 330, as far as the PRT words can carry it)\n"
           "  --truth-kelvin FILE  where the scene temperatures go, a line of kelvin per line\n"
           "                     (default: OUTPUT with .truth-kelvin.csv in place of its "
           "extension)\n"
           "  --tle FILE         a pass over the Earth: the satellite's orbit from these element\n"
           "                     sets, the scene (land, sea, clouds) what its scan sees; with "
           "--start\n"
           "  --start TIME       when the first line is sent, UTC (2021-03-12T15:30:00Z): the "
           "minute\n"
           "                     markers fall on the whole minutes\n"
           "  --attitude none    the pass as an ideal instrument and clock would see it (default:\n"
           "                     the satellite's own corrections)\n"
           "  --truth-geo FILE   where every word of the pass lies, as "
           "line,word,latitude,longitude\n"
           "                     (default: OUTPUT with .truth-geo.csv in place of its extension)\n";
}

// Values are written into `settings` as they are read, so after a refusal it may be partly filled
// and should not be used. The defaults it arrives with matter: empty names, 0 lines, 0 block
// samples and an empty `startSeconds` are read as "not given".
tulma::Result<ToolRequest, CommandLineError>
readSynthCommandLine(SynthSettings& settings, std::span<const std::string_view> arguments) {
    auto refuse = [](std::string message) {
        return tulma::fail(CommandLineError{CommandLineError::Kind::Refused, std::move(message)});
    };
    auto read = parseArguments(kOptions, arguments);
    if (!read) return tulma::fail(std::move(read).error());
    const ParsedArguments& parsed = *read;
    // Any other request goes back to the caller before `settings` is touched, and without the
    // demand for an output name.
    if (parsed.request != ToolRequest::Run) return parsed.request;
    // These wait outside `settings` until the loop is over, because their meaning depends on other
    // options: `seconds` must not meet --lines, `format` must not meet --iq, and the I/Q figures
    // may come before the --iq that they belong to.
    std::optional<double> seconds;
    std::optional<RecordingFormat> format;
    std::optional<IqModulation> iq;
    std::optional<double> iqRate, doppler, offset, cn0;
    bool linesGiven = false;
    for (const GivenOption& option : parsed.options) {
        const std::string_view name = option.name;
        const std::string& value = option.value;
        // Builds the refusal for the option at hand; `what` names the values that would have been
        // accepted.
        auto bad = [&](const char* what) {
            return refuse("bad value for --" + std::string(name) + ": '" + value + "' (" + what +
                          ")");
        };
        double number = 0;
        // Splits at the first comma. `first` may already be changed when the second number fails,
        // so callers pass locals and copy them only after the whole check.
        auto pair = [&](double& first, double& second) {
            auto comma = value.find(',');
            return comma != std::string::npos &&
                   parseNumber(std::string_view(value).substr(0, comma), first) &&
                   parseNumber(std::string_view(value).substr(comma + 1), second);
        };
        if (name == "zero-centred" || name == "zero-centered") {
            settings.zeroCentred = true;
        } else if (name == "image-a" || name == "image-b" || name == "truth" ||
                   name == "temperature-a" || name == "temperature-b" || name == "truth-kelvin") {
            // An empty name is refused because an empty string in these settings means that the
            // option was not given.
            if (value.empty()) {
                return refuse("--" + std::string(name) + " needs a file's name, not an empty one");
            }
            (name == "image-a"         ? settings.imageA
             : name == "image-b"       ? settings.imageB
             : name == "truth"         ? settings.truthName
             : name == "temperature-a" ? settings.temperatureA
             : name == "temperature-b" ? settings.temperatureB
                                       : settings.truthKelvinName) = value;
            // Naming a temperature picture or a kelvin file asks for the truth in kelvin.
            // --temperature-range has its own branch and does not ask for it. The request still
            // falls after the loop if neither channel is thermal.
            settings.kelvinTruth |= name.starts_with("temperature") || name == "truth-kelvin";
        } else if (name == "tle" || name == "truth-geo") {
            if (value.empty()) {
                return refuse("--" + std::string(name) + " needs a file's name, not an empty one");
            }
            (name == "tle" ? settings.elementFile : settings.truthGeoName) = value;
        } else if (name == "start") {
            std::optional<orbit::UtcTime> start = orbit::parseIsoTime(value);
            if (!start) return bad("a UTC time such as 2021-03-12T15:30:00Z");
            settings.startSeconds = start->secondsSince1970;
        } else if (name == "attitude") {
            if (value != "none")
                return bad("none is the only choice; without it, the satellite's own");
            settings.attitudeNone = true;
        } else if (name == "satellite") {
            int satellite = 0;
            // The number must parse before it is looked up; the lookup then decides which
            // satellites are known.
            if (!parseNumber(value, satellite) || !products::satelliteOfNumber(satellite))
                return bad("15, 18 or 19");
            settings.satellite = *products::satelliteOfNumber(satellite);
            settings.kelvinTruth = true;
        } else if (name == "channels") {
            auto comma = value.find(',');
            auto a = products::sensorOfName(
                std::string_view(value).substr(0, comma == std::string::npos ? 0 : comma));
            // Without a comma `b` stays empty, so a single sensor is refused whatever `a` turns
            // out to be.
            auto b = comma == std::string::npos
                         ? std::nullopt
                         : products::sensorOfName(std::string_view(value).substr(comma + 1));
            if (!a || !b) return bad("two of 1, 2, 3A, 3B, 4 and 5, such as 2,4");
            settings.sensors = {*a, *b};
        } else if (name == "temperature-range") {
            double low = 0, high = 0;
            // The range is tested as a negated "is inside" rather than as "is outside":
            // comparisons with NaN are false, so a NaN is refused too. The other checks on
            // floating-point numbers in this loop follow the same form.
            if (!pair(low, high) || !(low >= 150 && high <= 400 && low < high)) {
                return bad("two kelvin, 150 to 400, the first lower, such as 230,320");
            }
            settings.coldestKelvin = low, settings.warmestKelvin = high;
        } else if (name == "blackbody") {
            // This is only a coarse range. The one that the satellite's PRT words allow is checked
            // after the loop, as --satellite may still follow.
            if (!parseNumber(value, number) || !(number >= 250 && number <= 330))
                return bad("250 to 330 kelvin");
            settings.blackbodyKelvin = number;
        } else if (name == "format") {
            // The assignment is meant: the condition then tests whether `format` holds a value.
            if (!(format = formatNamed(value))) return bad("wav, bin or voc");
        } else if (name == "rate") {
            if (!parseNumber(value, number) || !(number >= 1000 && number <= 200000))
                return bad("1000 to 200000 Hz");
            settings.sampleRate = number;
        } else if (name == "lines") {
            // The number goes straight into `settings.lines`, where 0 means "not given", so
            // `linesGiven` records the option for the check against --seconds.
            if (!parseNumber(value, settings.lines) || settings.lines < 1 ||
                settings.lines > kLargestLines) {
                return bad("1 to 20000");
            }
            linesGiven = true;
        } else if (name == "seconds") {
            // At two lines a second, half of kLargestLines is the longest duration: 10000 seconds
            // make 20000 lines.
            if (!parseNumber(value, number) || !(number > 0 && number <= kLargestLines / 2))
                return bad("more than 0, at most 10000");
            seconds = number;
        } else if (name == "block") {
            // 0 is refused because it stands for "use the format's default" further on. The upper
            // limit here is 16777216 samples; the narrower one for .VOC has to wait until the
            // format is known.
            if (!parseNumber(value, settings.blockSamples) || settings.blockSamples < 1 ||
                settings.blockSamples > 1 << 24)
                return bad("a positive number of samples");
        } else if (name == "lost") {
            // Both counts are needed, the even blocks' first: `3,2` loses 3 samples after blocks
            // 0, 2, 4 and 2 samples after blocks 1, 3, 5.
            auto comma = value.find(',');
            if (comma == std::string::npos ||
                !parseNumber(std::string_view(value).substr(0, comma), settings.lostEven) ||
                !parseNumber(std::string_view(value).substr(comma + 1), settings.lostOdd) ||
                settings.lostEven < 0 || settings.lostOdd < 0 || settings.lostEven > 256 ||
                settings.lostOdd > 256)
                return bad("two counts 0 to 256, such as 3,2");
        } else if (name == "phase") {
            if (!parseNumber(value, number) || !(std::abs(number) <= kLargestPhase))
                return bad("-1000000 to 1000000 degrees");
            // std::fmod keeps the sign, so 450 becomes 90 and -450 becomes -90: the stored phase
            // lies between -360 and 360, both excluded.
            settings.phaseDegrees = std::fmod(number, 360.0);
        } else if (name == "snr") {
            if (!parseNumber(value, number) || !(number >= -20 && number <= 100))
                return bad("-20 to 100 dB");
            settings.snrDb = number;
        } else if (name == "ppm" || name == "ppm-drift") {
            // Each figure is checked alone here. Their sum, the error at the end of the recording,
            // is checked after the loop.
            if (!parseNumber(value, number) || !(std::abs(number) < kLargestPpm))
                return bad("less than 100000 either way");
            (name == "ppm" ? settings.clockPpm : settings.clockPpmDrift) = number;
        } else if (name == "iq") {
            // Creating the IqModulation is what turns the baseband recording on. Its own defaults
            // stay in place for whatever the other I/Q options leave out.
            if (!iq) iq = IqModulation{};
            if (value == "u8")
                iq->samples = IqSamples::U8;
            else if (value == "s16")
                iq->samples = IqSamples::S16;
            else if (value == "f32")
                iq->samples = IqSamples::F32;
            else
                return bad("u8, s16 or f32");
        } else if (name == "iq-rate") {
            if (!parseNumber(value, number) || !(number >= 50000 && number <= 20000000))
                return bad("50000 to 20000000 Hz");
            iqRate = number;
        } else if (name == "doppler") {
            if (!parseNumber(value, number) || !(std::abs(number) <= 50000))
                return bad("up to 50000 Hz either way");
            doppler = number;
        } else if (name == "iq-offset") {
            if (!parseNumber(value, number) || !(std::abs(number) <= 1000000))
                return bad("up to 1000000 Hz either way");
            offset = number;
        } else if (name == "cn0") {
            if (!parseNumber(value, number) || !(number >= 20 && number <= 150))
                return bad("20 to 150 dB-Hz");
            cn0 = number;
        } else if (name == "seed") {
            if (!parseNumber(value, settings.seed)) return bad("a whole number 0 or more");
        }
    }
    // Names are looked at after the options, so a bad option value is reported before a missing
    // output name.
    if (parsed.names.empty()) {
        return refuse("no output name");
    }
    if (parsed.names.size() > 1) {
        return refuse("more than one output name: " + parsed.names[0] + " and " + parsed.names[1]);
    }
    settings.output = parsed.names[0];
    const bool toStandardOutput = settings.output == "-";
    // Without --iq these values would be dropped silently, so they are refused instead.
    if (!iq && (iqRate || doppler || offset || cn0)) {
        return refuse("--iq-rate, --doppler, --iq-offset and --cn0 shape a baseband recording: "
                      "give --iq u8|s16|f32");
    }
    if (iq) {
        // This test must come before `format` is set to Bin below, while a value in it can only
        // have come from --format.
        if (format) {
            return refuse("--format names an audio recording's format: a baseband one is a .wav or "
                          "raw pairs");
        }
        iq->rate = iqRate.value_or(iq->rate);
        iq->doppler = doppler.value_or(0.0);
        iq->offset = offset.value_or(0.0);
        iq->cn0DbHz = cn0;
        // The seed is copied after the loop, so --seed works on either side of --iq.
        iq->seed = settings.seed;
        // Only a .wav output gets the WAV wrapping. Any other name, `-` included, gives raw pairs
        // and needs no known extension.
        iq->wav = formatOfName(settings.output) == RecordingFormat::Wav;
        // The offset, the Doppler shift, the deviation and a further 4500 Hz must fit in half the
        // I/Q rate, taken at their worst with all on one side. With the 17 kHz deviation,
        // --iq-rate 50000 leaves 25000 - 17000 - 4500 = 3500 Hz for --doppler and --iq-offset
        // together; exactly 3500 still passes.
        if (std::abs(iq->offset) + std::abs(iq->doppler) + iq->deviation + 4500 > iq->rate / 2) {
            return refuse("the carrier's swing, --doppler and --iq-offset do not fit within the "
                          "band of --iq-rate");
        }
        // Bin lets a baseband recording past the extension check below and keeps it clear of the
        // .VOC limits. It also gives it the fixed default block length.
        format = RecordingFormat::Bin;
        settings.iq = iq;
    }
    // --format wins over the extension, so `--format voc pass.wav` makes a .VOC.
    if (!format) format = formatOfName(settings.output);
    if (!format) {
        return refuse(
            toStandardOutput
                ? "a recording on standard output needs --format wav, bin or voc"
                : "the output name must end in .wav, .bin or .voc, or --format must say: " +
                      settings.output);
    }
    settings.format = *format;
    // Two figures that pass alone can fail together: --ppm 60000 with --ppm-drift 60000 ends at
    // 120000. The start needs no check here, as --ppm was tested in the loop.
    if (!(std::abs(settings.clockPpm + settings.clockPpmDrift) < kLargestPpm)) {
        char end[32];
        std::snprintf(end, sizeof end, "%g", settings.clockPpm + settings.clockPpmDrift);
        return refuse(std::string("--ppm and --ppm-drift take the clock error to ") + end +
                      " parts per million at the end: it must stay under 100000 either way");
    }
    // Refused here because the conversion below would overwrite --lines. 10.2 seconds become
    // ceil(20.4) = 21 lines. The 1e-9 keeps a product that rounding has put just above a whole
    // number from adding a line, and std::max keeps a tiny duration at one line.
    if (seconds && linesGiven) {
        return refuse("--seconds and --lines both give the duration: give one of them");
    }
    // A duration of a fraction of a line still sends that line.
    if (seconds) settings.lines = std::max(1L, static_cast<long>(std::ceil(*seconds * 2.0 - 1e-9)));
    bool voc = settings.format == RecordingFormat::Voc;
    // The default can be chosen only now that the format is settled, and it must be in place
    // before the .VOC limits are tested.
    if (settings.blockSamples == 0) settings.blockSamples = voc ? kVocDefaultBlock : kFixedBlock;
    // A sound block's size also counts the time constant and pack bytes that precede its samples,
    // hence the 2.
    long largestVocBlock = static_cast<long>(sample_formats::kVocLargestBlockSize) - 2;
    // The lower limit matches encodeRecording, which writes no sound block of fewer than three
    // samples.
    if (voc && (settings.blockSamples < 3 || settings.blockSamples > largestVocBlock)) {
        return refuse("a .VOC sound block holds 3 to " + std::to_string(largestVocBlock) +
                      " samples, not " + std::to_string(settings.blockSamples));
    }
    // The time constant is a single byte, 256 - 1000000 / rate, so the lowest rate is 1000000 /
    // 256 = 3906.25 Hz. A rate of 2000 is therefore accepted for .WAV but refused for .VOC.
    if (voc && (settings.sampleRate < 1000000.0 / 256 || settings.sampleRate > 1000000.0)) {
        return refuse("a .VOC time constant cannot encode that rate");
    }
    if (settings.imageA == "-" && settings.imageB == "-") {
        return refuse("standard input holds one picture: --image-a and --image-b cannot both be -");
    }
    if (toStandardOutput && settings.truthName == "-") {
        return refuse("the recording and the true picture cannot both go to standard output");
    }
    // Only the last extension is replaced: `pass.2.wav` gives `pass.2.truth.png`. For standard
    // output the name stays empty, and no true picture is written.
    if (settings.truthName.empty() && !toStandardOutput) {
        settings.truthName =
            std::filesystem::path(settings.output).replace_extension(".truth.png").string();
    }
    // Runs the same two checks on each channel. The sensors are read here, after the loop, so
    // --channels may come after the temperature options.
    for (auto [scene, image, channel, sensor] :
         {std::tuple{&settings.temperatureA, &settings.imageA, 'A', settings.sensors[0]},
          std::tuple{&settings.temperatureB, &settings.imageB, 'B', settings.sensors[1]}}) {
        // A channel without a temperature picture has nothing to check, whichever sensor it
        // carries.
        if (scene->empty()) continue;
        if (!image->empty()) {
            return refuse(std::string("--image-") + static_cast<char>(std::tolower(channel)) +
                          " and --temperature-" + static_cast<char>(std::tolower(channel)) +
                          " both give channel " + channel + "'s picture: give one");
        }
        if (!products::isThermal(sensor)) {
            return refuse(std::string("channel ") + channel + " carries sensor " +
                          std::string(products::sensorName(sensor)) + " (" +
                          std::string(products::sensorDescription(sensor)) +
                          "), which sees no temperature: choose 3B, 4 or 5 "
                          "for it with --channels");
        }
    }
    // Both sides are true when neither option is given and false when both are, so they differ
    // only when one is missing. `startSeconds` is tested for holding a value, so a start at 0, the
    // first second of 1970, counts as given.
    if (settings.elementFile.empty() != !settings.startSeconds) {
        return refuse(
            "--tle and --start go together: a pass over the Earth needs the orbit and the time");
    }
    // From here on a non-empty `elementFile` alone stands for a pass, since the check above has
    // tied --start to it.
    if (settings.elementFile.empty() && (settings.attitudeNone || !settings.truthGeoName.empty())) {
        return refuse(std::string(settings.attitudeNone ? "--attitude" : "--truth-geo") +
                      " needs a pass over the Earth (--tle and --start)");
    }
    if (!settings.elementFile.empty()) {
        if (!settings.imageA.empty() || !settings.imageB.empty() ||
            !settings.temperatureA.empty() || !settings.temperatureB.empty()) {
            return refuse("a pass over the Earth (--tle) draws its own scene: give no --image or "
                          "--temperature pictures");
        }
        // A name from --truth-geo is kept. With the recording on standard output there is no name
        // to derive one from, so it stays empty.
        if (settings.truthGeoName.empty() && !toStandardOutput) {
            settings.truthGeoName =
                std::filesystem::path(settings.output).replace_extension(".truth-geo.csv").string();
        }
    }
    // The range depends on the satellite's calibration figures, so it is worked out once
    // --satellite has been read. The default temperature goes through the same check as a given
    // one.
    const BlackbodyRange carried = carriedBlackbodies(products::figuresOf(settings.satellite));
    if (settings.blackbodyKelvin < carried.coldest || settings.blackbodyKelvin > carried.warmest) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "--blackbody %g lies beyond what %s's PRT words can carry (words 1 to 254): "
                      "give %.2f to %.2f K",
                      settings.blackbodyKelvin, products::satelliteName(settings.satellite).c_str(),
                      carried.coldest, carried.warmest);
        return refuse(text);
    }
    // One thermal channel is enough for a truth in kelvin; with the default sensors that is
    // channel B.
    bool thermal =
        products::isThermal(settings.sensors[0]) || products::isThermal(settings.sensors[1]);
    // Naming the file is an explicit request, so it is refused when there is nothing to put in it.
    // A request that comes from --satellite alone is dropped quietly below.
    if (!thermal && !settings.truthKelvinName.empty()) {
        return refuse("--truth-kelvin needs a thermal channel (3B, 4 or 5) in --channels");
    }
    settings.kelvinTruth = settings.kelvinTruth && thermal;
    // A recording on standard output has its truth in kelvin, as its true picture, only where a
    // name says.
    const std::string kelvinBeside = toStandardOutput ? std::string()
                                                      : std::filesystem::path(settings.output)
                                                            .replace_extension(".truth-kelvin.csv")
                                                            .string();
    // `--satellite 18 pass.wav` writes `pass.truth-kelvin.csv`. The same with `-` as output turns
    // the kelvin truth off, unless --truth-kelvin names a file.
    if (settings.kelvinTruth && settings.truthKelvinName.empty()) {
        if (toStandardOutput)
            settings.kelvinTruth = false;
        else
            settings.truthKelvinName = kelvinBeside;
    }
    // Set whenever this run does not write the file beside the recording itself, either because it
    // has no truth in kelvin or because --truth-kelvin sends it elsewhere. When the run does write
    // there, the name must stay unset, or the new file would be marked as an earlier run's. On
    // standard output `kelvinBeside` is empty, so no file is named.
    if (!settings.kelvinTruth || settings.truthKelvinName != kelvinBeside)
        settings.earlierKelvinTruth = kelvinBeside;
    return ToolRequest::Run;
}

} // namespace synth
