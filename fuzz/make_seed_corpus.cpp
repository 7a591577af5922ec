// Writes the fuzzer's seed corpus: small .VOC, .WAV and .BIN recordings, each behind the
// settings of one kind of run (see fuzz_case.h). With --check it compares an existing corpus
// with what it would write instead, so that the shipped corpus cannot drift from this source.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_case.h"
#include "testkit/recordings.h"

namespace {

using recordings::Bytes;

struct Seed {
    std::string name;
    FuzzCase fuzzCase;
};

FuzzCase makeCase(FileKind kind, std::vector<std::string> options, std::string keys,
                  Bytes recording) {
    FuzzCase fuzzCase;
    fuzzCase.kind = kind;
    fuzzCase.options = std::move(options);
    fuzzCase.keys = std::move(keys);
    fuzzCase.recording = std::move(recording);
    return fuzzCase;
}

Bytes vocOf(const std::vector<std::size_t>& blockLengths, const Bytes& tail) {
    std::vector<Bytes> blocks;
    for (std::size_t i = 0; i < blockLengths.size(); ++i) {
        blocks.push_back(recordings::noiseSamples(blockLengths[i], static_cast<uint32_t>(i + 1)));
    }
    return recordings::concat(recordings::vocFile(blocks, false), tail);
}

std::vector<Seed> seeds() {
    const Bytes terminator = recordings::vocBlockHead(0, 0);
    std::vector<Seed> all;

    all.push_back(
        {"voc-three-blocks", makeCase(FileKind::Voc, {}, "", vocOf({300, 200, 100}, terminator))});

    Seed vocInPlace{"voc-in-place-keys", makeCase(FileKind::Voc, {"/C+3", "/F-7"}, "ab\x1b",
                                                  vocOf({500, 500, 400, 500}, terminator))};
    vocInPlace.fuzzCase.inPlace = true;
    all.push_back(vocInPlace);

    all.push_back(
        {"voc-block-too-small", makeCase(FileKind::Voc, {"/E+3", "/O-200"}, "",
                                         vocOf({250, 150}, recordings::vocBlockHead(1, 3)))});
    all.push_back({"voc-block-too-big", makeCase(FileKind::Voc, {"/C-3"}, "",
                                                 vocOf({64}, recordings::vocBlockHead(1, 32769)))});

    Seed vocFiles{"voc-files-prompt", makeCase(FileKind::Voc, {"/Z"}, "qy",
                                               vocOf({700, 300}, recordings::vocBlockHead(2, 9)))};
    vocFiles.fuzzCase.inPlace = true;
    vocFiles.fuzzCase.throughFiles = true;
    all.push_back(vocFiles);

    Seed wavGrown{"wav-three-blocks",
                  makeCase(FileKind::Wav, {"/S4095", "/I"}, "",
                           recordings::wavFile(recordings::noiseSamples(512, 7)))};
    wavGrown.fuzzCase.growth = 100;
    all.push_back(wavGrown);

    Seed wavZero{"wav-zero-centred-esc",
                 makeCase(FileKind::Wav, {"/Z", "/E+5", "/O-5"}, "k\x1b",
                          recordings::wavFile(recordings::noiseSamples(300, 8)))};
    wavZero.fuzzCase.growth = 68;
    all.push_back(wavZero);

    Seed wavFiles{"wav-files-in-place",
                  makeCase(FileKind::Wav, {"/C+2"}, "y",
                           recordings::wavFile(recordings::noiseSamples(400, 9)))};
    wavFiles.fuzzCase.growth = 64;
    wavFiles.fuzzCase.inPlace = true;
    wavFiles.fuzzCase.throughFiles = true;
    all.push_back(wavFiles);

    Seed binOutgrow{"bin-in-place-outgrow", makeCase(FileKind::Bin, {"/C+2", "/E+256", "/O+256"},
                                                     "", recordings::noiseSamples(1000, 10))};
    binOutgrow.fuzzCase.growth = 96;
    binOutgrow.fuzzCase.inPlace = true;
    all.push_back(binOutgrow);

    Seed binFull{"bin-full-disk",
                 makeCase(FileKind::Bin, {"/F+3"}, "", recordings::noiseSamples(800, 11))};
    binFull.fuzzCase.growth = 160;
    binFull.fuzzCase.limitWrites = true;
    binFull.fuzzCase.writeBudget = 40 * 1024;
    all.push_back(binFull);

    Seed binFiles{"bin-files-timing",
                  makeCase(FileKind::Bin, {"/C-2", "/F+3"}, "", recordings::noiseSamples(600, 12))};
    binFiles.fuzzCase.growth = 36;
    binFiles.fuzzCase.throughFiles = true;
    all.push_back(binFiles);

    return all;
}

Bytes readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!(argc == 2 && argv[1][0] != '-') && !check) {
        std::fprintf(stderr, "usage: make_seed_corpus FOLDER | --check FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    int differing = 0;
    if (!check) std::filesystem::create_directories(folder);
    for (const Seed& seed : seeds()) {
        const Bytes bytes = encodeFuzzCase(seed.fuzzCase);
        const std::filesystem::path path = folder / (seed.name + ".seed");
        if (check) {
            if (!std::filesystem::exists(path) || readWhole(path) != bytes) {
                std::printf("%s is not what this program makes\n", path.filename().c_str());
                ++differing;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
    }
    if (check) {
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files += entry.path().extension() == ".seed";
        if (files != seeds().size()) {
            std::printf("the corpus holds %zu seeds, this program makes %zu\n", files,
                        seeds().size());
            ++differing;
        }
        std::printf("%zu seeds checked, %d differ\n", seeds().size(), differing);
    }
    return differing == 0 ? 0 : 1;
}
