// The conversion alone, for the benchmarks: any recording to tulma's 9600 Hz unsigned 8-bit
// stream, written headerless (a .BIN) or discarded with /dev/null.
//   tulma_audio_convert [--reread] [--quality NAME] [--channel mix|left|right] [--rate HZ] INPUT
//   OUTPUT tulma_audio_convert --qualities
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_conversion.h"

using audio::AudioConversion;
using audio::AudioError;
using audio::ConversionOptions;
using audio::findResamplerQuality;
using audio::parseChannelChoice;
using audio::PeakPass;
using audio::resamplerQualities;
using audio::ResamplerQuality;

namespace {

// Returns the exit status 1, so that main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "tulma_audio_convert: %s\n", message.c_str());
    return 1;
}

} // namespace

// Reads the options, opens the input, then pulls converted bytes and writes them until the
// conversion has no more to give.
int main(int argc, char** argv) {
    ConversionOptions options;
    std::vector<std::string> names;

    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        bool hasValue = i + 1 < argc;
        // Answered as soon as it is met: arguments after it are not looked at, and no INPUT or
        // OUTPUT is needed.
        if (argument == "--qualities") {
            for (const ResamplerQuality& quality : resamplerQualities())
                std::printf("%.*s\n", static_cast<int>(quality.name.size()), quality.name.data());
            return 0;
        } else if (argument == "--reread") {
            options.peakPass = PeakPass::Reread;
        } else if (argument == "--quality" && hasValue) {
            options.quality = findResamplerQuality(argv[++i]);
            // `++i` above has already moved to the value, so argv[i] is the name that was not
            // found.
            if (!options.quality) return fail(std::string("no resampler quality ") + argv[i]);
        } else if (argument == "--channel" && hasValue) {
            auto channel = parseChannelChoice(argv[++i]);
            if (!channel) return fail("--channel takes mix, left or right");
            options.channel = *channel;
        } else if (argument == "--rate" && hasValue) {
            options.sampleRate = std::strtod(argv[++i], nullptr);
        } else {
            names.emplace_back(argument);
        }
    }
    if (names.size() != 2)
        return fail(
            "usage: tulma_audio_convert [--quality NAME] [--channel C] [--rate HZ] INPUT OUTPUT");

    AudioError error;
    // The input is opened before the output, so an unreadable recording does not empty an output
    // file that already exists.
    auto conversion = AudioConversion::open(names[0], options, error);
    if (!conversion) return fail("cannot read " + names[0] + ": " + error.message);
    std::FILE* output = names[1] == "-" ? stdout : std::fopen(names[1].c_str(), "wb");
    if (!output) return fail("cannot write " + names[1]);
    // At one byte a sample and 9600 samples a second, a full buffer holds about 6.8 seconds.
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        AudioConversion::PullResult pulled = conversion->read(buffer.data(), buffer.size());
        if (pulled.failed)
            return fail("cannot read " + names[0] + ": " + conversion->error().message);
        // Tested after `failed`, so that a read error is reported rather than taken for the end of
        // the recording.
        if (pulled.count == 0) break;
        if (std::fwrite(buffer.data(), 1, pulled.count, output) != pulled.count)
            return fail("cannot write " + names[1]);
    }
    // fwrite may only have filled the C library's buffer; fclose writes the rest, so a full disk
    // may show first here.
    if (output != stdout && std::fclose(output) != 0) return fail("cannot write " + names[1]);
    return 0;
}
