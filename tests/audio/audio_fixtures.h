#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_conversion.h"
#include "images/grey_picture.h"
#include "tests/tools/support/tool_chain.h"

// What the audio tests share: recordings made by tulma-synth and converted by SoX or lame, the
// whole stream of a conversion, and the picture it gives through the built tulma.

// A program on PATH, such as sox or lame.
std::optional<std::filesystem::path> findProgram(const std::string& name);

// Runs a program found on PATH in the folder; exit status 127 when it is not there.
ToolRun runProgram(const TempFolder& folder, const std::string& name,
                   const std::vector<std::string>& arguments);

// Everything a conversion gives, read in pieces of `piece` bytes.
struct Converted {
    bool opened = false;
    audio::AudioInfo info;
    std::vector<uint8_t> bytes;
    bool failed = false;
    audio::AudioError error;
};
Converted convertFile(const std::filesystem::path& path,
                      const audio::ConversionOptions& options = {}, std::size_t piece = 10000);
Converted convertDescriptor(int fd, const audio::ConversionOptions& options = {});

// A pipe whose other end is fed with `bytes` by a thread of its own; the read end stays open
// until the object goes.
class FedPipe {
public:
    explicit FedPipe(std::vector<uint8_t> bytes);
    ~FedPipe();
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;
    int readEnd() const { return readEnd_; }

private:
    int readEnd_ = -1;
    struct Feeder;
    Feeder* feeder_;
};

// The stream through the built tulma (/C+0, no coarse drop) and tulma-png --apt, cut every
// 4800 pixels: the picture's best correlation with the true one; -2 when a tool failed.
double pictureScore(const TempFolder& folder, const std::vector<uint8_t>& stream,
                    const images::GreyPicture& truth);

// 16-bit samples through libsndfile, interleaved.
struct Pcm16 {
    std::vector<int16_t> samples;
    int channels = 1;
    int sampleRate = 0;
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};
std::optional<Pcm16> readPcm16(const std::filesystem::path& path);
bool writeWav16(const std::filesystem::path& path, const Pcm16& pcm);
