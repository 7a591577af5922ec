/*
 * Gives the audio tests their plumbing: external programs are looked up and run, conversions are
 * read to their end, and the resulting bytes are scored as a picture. The file and descriptor
 * routes differ only in how they open the conversion; both then hand it to one read loop that
 * gathers bytes and errors. A pipe fed by a background thread stands in for a live input, and
 * libsndfile reads and writes whole 16-bit recordings.
 */
#include "tests/audio/audio_fixtures.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sndfile.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using images::GreyPicture;

using audio::AudioConversion;
using audio::AudioError;
using audio::ConversionOptions;

// Takes the first executable match in PATH order. With PATH unset it searches /usr/bin and then
// /bin; empty entries are skipped, so the current folder is not searched through them.
std::optional<std::filesystem::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

ToolRun runProgram(const TempFolder& folder, const std::string& name,
                   const std::vector<std::string>& arguments) {
    auto program = findProgram(name);
    if (!program) {
        ToolRun missing;
        missing.exitStatus = 127;
        missing.errors = name + " is not on PATH";
        return missing;
    }
    return runTool(*program, arguments, folder.path());
}

namespace {

// Takes ownership of the conversion; a null one means that opening failed, and then only openError
// is filled in.
Converted drain(std::unique_ptr<AudioConversion> conversion, const AudioError& openError,
                std::size_t piece) {
    Converted converted;
    converted.error = openError;
    if (!conversion) return converted;
    converted.opened = true;
    converted.info = conversion->info();
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        AudioConversion::PullResult pulled = conversion->read(buffer.data(), buffer.size());
        converted.bytes.insert(converted.bytes.end(), buffer.begin(),
                               buffer.begin() + static_cast<long>(pulled.count));
        // Tested after the append, so the bytes gathered before a failure stay in the result
        // beside the error.
        if (pulled.failed) {
            converted.failed = true;
            converted.error = conversion->error();
            return converted;
        }
        // A short piece does not end the stream, only an empty one does.
        if (pulled.count == 0) return converted;
    }
}

} // namespace

Converted convertFile(const std::filesystem::path& path, const ConversionOptions& options,
                      std::size_t piece) {
    AudioError error;
    auto conversion = AudioConversion::open(path.string(), options, error);
    return drain(std::move(conversion), error, piece);
}

Converted convertDescriptor(int fd, const ConversionOptions& options) {
    AudioError error;
    auto conversion = AudioConversion::openDescriptor(fd, options, error);
    return drain(std::move(conversion), error, 4096);
}

struct FedPipe::Feeder {
    std::thread thread;
};

FedPipe::FedPipe(std::vector<uint8_t> bytes) : feeder_(new Feeder) {
    // A reader that stops early must end the feeder with an error, not the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    readEnd_ = ends[0];
    int writeEnd = ends[1];
    // The thread outlives this constructor, so it holds the descriptor by value and owns the
    // bytes.
    feeder_->thread = std::thread([writeEnd, bytes = std::move(bytes)] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take only part of the data: if 65536 of 100000 bytes go, the next one
            // starts at 65536 with 34464 left.
            ssize_t n = ::write(writeEnd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(writeEnd);
    });
}

FedPipe::~FedPipe() {
    // Closing the read end first ends a feeder that nobody reads.
    ::close(readEnd_);
    // The join must precede the delete, since destroying a thread that is still joinable
    // terminates the process.
    feeder_->thread.join();
    delete feeder_;
}

double pictureScore(const TempFolder& folder, const std::vector<uint8_t>& stream,
                    const GreyPicture& truth) {
    folder.write("converted.bin", stream);
    ToolRun tulma = runTulma(folder, {"./converted.bin", "converted.img", "/C+0"});
    ToolRun png = runPng(folder, {"--apt", "converted.img", "converted.png"});
    // No correlation falls below -1, so -2 fails any threshold a test sets and cannot be mistaken
    // for a poor picture.
    if (tulma.exitStatus != 0 || png.exitStatus != 0) return -2;
    auto picture = readPictureFile(folder / "converted.png");
    return picture ? bestCorrelation(*picture, truth) : -2;
}

std::optional<Pcm16> readPcm16(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return std::nullopt;
    Pcm16 pcm;
    pcm.channels = info.channels;
    pcm.sampleRate = info.samplerate;
    // A frame holds one sample per channel: 100 stereo frames need room for 200 samples, while the
    // read below counts frames.
    pcm.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t read = sf_readf_short(file, pcm.samples.data(), info.frames);
    sf_close(file);
    if (read != info.frames) return std::nullopt;
    return pcm;
}

bool writeWav16(const std::filesystem::path& path, const Pcm16& pcm) {
    SF_INFO info{};
    info.samplerate = pcm.sampleRate;
    info.channels = pcm.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_count_t frames = static_cast<sf_count_t>(pcm.frames());
    bool whole = sf_writef_short(file, pcm.samples.data(), frames) == frames;
    // The close comes first in the condition so that it also runs after a short write.
    return sf_close(file) == 0 && whole;
}
