#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// Runs that stop while the files are opened, before anything is read or written: the input cannot
// be opened or is not what its name says, or the output cannot be made. Each prints its one
// message and ends with status 1; the recording, an existing output and the folder stay as they
// were.

namespace {

using recordings::Bytes;

const Bytes kOldImage = {'o', 'l', 'd'};

enum class Input { Recording, Missing, Folder, BrokenLink, NamedPipe };
enum class Output {
    OldImage,      // old.img, which exists
    None,          // in place, answering y
    MissingFolder, // nofolder/out.img
    Folder,        // images/, a folder
    SameFile,      // the output argument names the recording itself
};

struct OpenFailure {
    std::string name;
    std::string input;
    Input inputKind;
    Bytes content;
    Output outputKind;
    std::string output; // the output argument where the kind leaves it open
    std::string message;
};

std::vector<std::string> entriesOf(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        names.push_back(std::filesystem::relative(entry.path(), folder.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OpenFailure, EveryRefusalLeavesTheFilesAsTheyWere) {
    const Bytes wav = recordings::wavFile({1, 2, 3});
    auto withByte = [&](std::size_t at, uint8_t value) {
        Bytes changed = wav;
        changed[at] = value;
        return changed;
    };
    const Bytes recording = recordings::noiseSamples(40000);
    const std::string notMono = "*** ERROR: I can't handle the input file format.\n"
                                "           Only mono eight bit .WAV files are supported!\n";
    auto cannotOpen = [](const std::string& name) {
        return "*** ERROR: could not open input file for fread(): " + name + "\n";
    };
    auto tooShort = [](const std::string& name) {
        return "*** ERROR: could not skip header on input file: " + name + "\n";
    };
    auto sameFile = [](const std::string& name) {
        return "*** ERROR: output file is the input file: " + name + "\n";
    };
    const OpenFailure cases[] = {
        {"missing",
         "./gone.wav",
         Input::Missing,
         {},
         Output::OldImage,
         "",
         cannotOpen("./GONE.WAV")},
        {"missing, in place",
         "gone.voc",
         Input::Missing,
         {},
         Output::None,
         "",
         cannotOpen("GONE.VOC")},
        {"a folder",
         "folder.wav",
         Input::Folder,
         {},
         Output::OldImage,
         "",
         cannotOpen("FOLDER.WAV")},
        {"a folder, in place",
         "folder.bin",
         Input::Folder,
         {},
         Output::None,
         "",
         cannotOpen("FOLDER.BIN")},
        {"a broken link",
         "broken.voc",
         Input::BrokenLink,
         {},
         Output::OldImage,
         "",
         cannotOpen("BROKEN.VOC")},
        // Opened for reading and writing, a named pipe never ends: the program itself would be the
        // writer that keeps it open, and a read would wait for ever (ESC included).
        {"a named pipe",
         "pipe.bin",
         Input::NamedPipe,
         {},
         Output::OldImage,
         "",
         cannotOpen("PIPE.BIN")},
        {"a named pipe, in place",
         "pipe.wav",
         Input::NamedPipe,
         {},
         Output::None,
         "",
         cannotOpen("PIPE.WAV")},
        {"a 43-byte .wav", "short.wav", Input::Recording, Bytes(43, 0), Output::OldImage, "",
         tooShort("SHORT.WAV")},
        {"a 25-byte .voc, in place", "short.voc", Input::Recording, Bytes(25, 0), Output::None, "",
         tooShort("SHORT.VOC")},
        {"stereo", "two.wav", Input::Recording, withByte(22, 2), Output::OldImage, "", notMono},
        {"16-bit", "wide.wav", Input::Recording, withByte(34, 16), Output::OldImage, "", notMono},
        {"not PCM", "float.wav", Input::Recording, withByte(20, 3), Output::OldImage, "", notMono},
        {"two bytes a frame, in place", "frame.wav", Input::Recording, withByte(32, 2),
         Output::None, "", notMono},
        {"the output's folder is missing", "pass.bin", Input::Recording, recording,
         Output::MissingFolder, "nofolder/out.img",
         "*** ERROR: could not open output file for fwrite(): nofolder/out.img\n"},
        {"the output is a folder", "pass.bin", Input::Recording, recording, Output::Folder,
         "images", "*** ERROR: could not open output file for fwrite(): images\n"},
        {"the output is the input", "pass.bin", Input::Recording, recording, Output::SameFile,
         "pass.bin", sameFile("pass.bin")},
        {"the output is the input by another path", "pass.bin", Input::Recording, recording,
         Output::SameFile, "./pass.bin", sameFile("./pass.bin")},
        {"the output is a hard link to the input", "pass.bin", Input::Recording, recording,
         Output::SameFile, "link.img", sameFile("link.img")},
        {"the output is a symbolic link to the input", "pass.bin", Input::Recording, recording,
         Output::SameFile, "symlink.img", sameFile("symlink.img")},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        switch (c.inputKind) {
        case Input::Recording: folder.write(c.input, c.content); break;
        case Input::Missing: break;
        case Input::Folder: std::filesystem::create_directory(folder / c.input); break;
        case Input::BrokenLink:
            std::filesystem::create_symlink("nowhere.voc", folder / c.input);
            break;
        case Input::NamedPipe: ASSERT_EQ(mkfifo((folder / c.input).c_str(), 0644), 0); break;
        }
        std::vector<std::string> arguments = {c.input};
        switch (c.outputKind) {
        case Output::OldImage:
            folder.write("old.img", kOldImage);
            arguments.push_back("old.img");
            break;
        case Output::None: break;
        case Output::MissingFolder: arguments.push_back(c.output); break;
        case Output::Folder:
            std::filesystem::create_directory(folder / c.output);
            arguments.push_back(c.output);
            break;
        case Output::SameFile:
            std::filesystem::create_hard_link(folder / c.input, folder / "link.img");
            std::filesystem::create_symlink(c.input, folder / "symlink.img");
            arguments.push_back(c.output);
            break;
        }
        const std::vector<std::string> before = entriesOf(folder);

        const ToolRun run = runTool(tulmaBinary(), arguments, folder.path(),
                                    c.outputKind == Output::None ? "y" : "", 20);
        expectCleanEnd(run);
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(entriesOf(folder), before) << "a file was made or removed";
        if (c.inputKind == Input::Recording) {
            EXPECT_TRUE(folder.read(c.input) == c.content) << "the recording was changed";
        }
        if (c.outputKind == Output::OldImage) {
            EXPECT_EQ(folder.read("old.img"), kOldImage)
                << "the output is opened only after the input passed";
        }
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

TEST(OpenFailure, AnInputThatCannotBeWrittenIsRefusedAndLeftAlone) {
    // tulma opens its input for reading and writing even with an output name.
    const Bytes recording = recordings::noiseSamples(3 * 32768, 21);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "with an output name");
        TempFolder folder;
        folder.write("pass.bin", recording);
        UnwritableFile locked(folder / "pass.bin");
        if (!locked.made()) {
            GTEST_SKIP() << "cannot make a file immutable in " << folder.path().parent_path()
                         << " (" << locked.why()
                         << "): the unwritable-input case is not tested here";
        }
        ToolRun run = inPlace ? runTulmaIn(folder, {"pass.bin"}, "y")
                              : runTulmaIn(folder, {"pass.bin", "out.img"});
        expectCleanEnd(run);
        EXPECT_EQ(run.output, "*** ERROR: could not open input file for fread(): PASS.BIN\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(folder.read("pass.bin"), recording);
        EXPECT_FALSE(folder.exists("out.img"));
    }
}

} // namespace
