#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/faults/fault_checks.h"
#include "testkit/recordings.h"
#include "tests/support/tulma_run.h"

// Inputs that are not what their name says, or no usable file at all.

namespace {

using recordings::Bytes;
using namespace tulma_text;

const std::string kBinFactors = "/O+0  /E+0  /C-480  /F+0";
const std::string kVocFactors = "/O+2  /E+3  /C-601  /F+0";
const std::string kWavRefused = "*** ERROR: I can't handle the input file format.\n"
                                "           Only mono eight bit .WAV files are supported!\n";

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes repeated(const Bytes& part, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = part[i % part.size()];
    return bytes;
}

struct JunkCase {
    std::string name;
    std::string input;
    Bytes content;
    std::string expected; // the whole output; progress lines are left out of the comparison
    int exitStatus;
    std::size_t imageLength; // with status 0
};

// The output with every progress line taken out, and how many there were.
std::string withoutProgress(const std::string& output, int& lines) {
    std::string rest;
    lines = 0;
    std::size_t at = 0;
    for (;;) {
        std::size_t start = output.find("  demodulated ", at);
        if (start == std::string::npos) break;
        std::size_t end = output.find('\r', start);
        if (end == std::string::npos) break;
        rest += output.substr(at, start - at);
        at = end + 1;
        ++lines;
    }
    return rest + output.substr(at);
}

TEST(BadInput, JunkAndEmptyFilesOfEachKind) {
    const Bytes noise = recordings::noiseSamples(70000, 77);
    const Bytes text = repeated(textBytes("This is not a recording, just a note about one.\n"), 3000);
    const Bytes wav = recordings::wavFile(recordings::noiseSamples(40000, 5));
    // Bytes 24..27 of a .WAV header hold its sample rate, 9600 = 0x2580: a .VOC reader meets
    // 0x00 as the block type at offset 26.
    const std::size_t binPixels = 2 * 32767 - 2 * 32767 / 480;
    char noiseType[64], textType[64];
    std::snprintf(noiseType, sizeof noiseType, "Block header ID %02X is not supported.\n", noise[26]);
    std::snprintf(textType, sizeof textType, "Block header ID %02X is not supported.\n", text[26]);
    ASSERT_NE(noise[26], 1) << "the noise must not start with a sound block";

    const std::vector<JunkCase> cases = {
        {"empty .voc", "empty.voc", {}, "*** ERROR: could not skip header on input file: EMPTY.VOC\n", 1, 0},
        {"empty .wav", "empty.wav", {}, "*** ERROR: could not skip header on input file: EMPTY.WAV\n", 1, 0},
        {"empty .bin", "empty.bin", {}, kTableLine + opening(false, kBinFactors) + closing(0), 0, 0},
        {"noise as .voc", "noise.voc", noise, kTableLine + opening(false, kVocFactors) + noiseType + closing(0), 0, 0},
        {"noise as .wav", "noise.wav", noise, kWavRefused, 1, 0},
        {"noise as .bin", "noise.bin", noise, kTableLine + opening(false, kBinFactors) + closing(2), 0, binPixels},
        {"text as .voc", "note.voc", text,
         kTableLine + opening(false, kVocFactors) + textType + closing(0), 0, 0},
        {"text as .wav", "note.wav", text, kWavRefused, 1, 0},
        {"a .wav named .voc", "pass.voc", wav,
         kTableLine + opening(false, kVocFactors) + "Block header ID 00 is not supported.\n" + closing(0), 0, 0},
        {"a .wav named .bin: the header is demodulated too", "pass.bin", wav,
         kTableLine + opening(false, kBinFactors) + closing(1), 0, 32767 - 32767 / 480},
        {"a .bin named .wav", "pass.wav", noise, kWavRefused, 1, 0},
        {"all 0xFF as .voc: a block type of FF", "ones.voc", Bytes(100, 0xFF),
         kTableLine + opening(false, kVocFactors) + "Block header ID FF is not supported.\n" + closing(0), 0, 0},
    };
    for (const JunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write(c.input, c.content);
        ToolRun run = runTulmaIn(folder, {c.input, "out.img"});
        expectCleanEnd(run);
        int progress = 0;
        EXPECT_EQ(withoutProgress(run.output, progress), c.expected);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(folder.read(c.input), c.content) << "the recording was changed";
        if (c.exitStatus == 0) {
            EXPECT_EQ(folder.read("out.img").size(), c.imageLength);
        } else {
            EXPECT_FALSE(folder.exists("out.img"));
        }
    }
}

TEST(BadInput, NoFileToOpen) {
    struct Case {
        std::string name;
        std::string input;
        std::vector<std::string> extra; // further arguments; none means in-place
        std::string keys;
    } cases[] = {
        {"missing, with an output", "gone.bin", {"out.img"}, ""},
        {"missing, in place", "gone.voc", {}, "y"},
        {"a folder, with an output", "folder.wav", {"out.img"}, ""},
        {"a folder, in place", "folder.bin", {}, "y"},
        {"a broken link", "broken.voc", {"out.img"}, ""},
        // Opened for reading and writing, a named pipe never ends: the program itself would
        // be the writer that keeps it open, and a read would wait for ever (ESC included).
        {"a named pipe, with an output", "pipe.bin", {"out.img"}, ""},
        {"a named pipe, in place", "pipe.wav", {}, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.input.starts_with("folder")) std::filesystem::create_directory(folder / c.input);
        if (c.input.starts_with("broken")) std::filesystem::create_symlink("nowhere.voc", folder / c.input);
        if (c.input.starts_with("pipe")) {
            ASSERT_EQ(mkfifo((folder / c.input).c_str(), 0644), 0);
        }
        std::vector<std::string> arguments = {c.input};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        ToolRun run = runTool(tulmaBinary(), arguments, folder.path(), c.keys, 20);
        expectCleanEnd(run);
        std::string upper = c.input;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(run.output, "*** ERROR: could not open input file for fread(): " + upper + "\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_FALSE(folder.exists("out.img"));
    }
}

// Makes a file unwritable for the length of a test and lets it be removed afterwards, whatever
// happens. Root is not stopped by a mode of 0444, so for root the file is made immutable (what
// `chattr +i` does) where the file system allows that.
class UnwritableFile {
public:
    explicit UnwritableFile(const std::filesystem::path& path) : path_(path) {
        if (geteuid() != 0) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
            made_ = true;
            return;
        }
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            why_ = std::strerror(errno);
            return;
        }
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            made_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!made_) why_ = std::strerror(errno);
        immutable_ = made_;
        close(fd);
    }
    ~UnwritableFile() {
        if (!immutable_) return;
        int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        close(fd);
    }
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool made() const { return made_; }
    const std::string& why() const { return why_; }

private:
    std::filesystem::path path_;
    bool made_ = false;
    bool immutable_ = false;
    std::string why_;
};

TEST(BadInput, AnInputThatCannotBeWrittenIsRefusedAndLeftAlone) {
    const Bytes recording = recordings::noiseSamples(3 * 32768, 21);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "with an output name");
        TempFolder folder;
        folder.write("pass.bin", recording);
        UnwritableFile locked(folder / "pass.bin");
        if (!locked.made()) {
            GTEST_SKIP() << "cannot make a file immutable in " << folder.path().parent_path()
                         << " (" << locked.why() << "): the unwritable-input case is not tested here";
        }
        ToolRun run = inPlace ? runTulmaIn(folder, {"pass.bin"}, "y") : runTulmaIn(folder, {"pass.bin", "out.img"});
        expectCleanEnd(run);
        EXPECT_EQ(run.output, "*** ERROR: could not open input file for fread(): PASS.BIN\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(folder.read("pass.bin"), recording);
        EXPECT_FALSE(folder.exists("out.img"));
    }
}

} // namespace
