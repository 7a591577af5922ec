#include "frontend/sample_files.h"

#include <filesystem>
#include <sys/stat.h>

#include "formats/sample_formats.h"

namespace {

// True when `path` names the very file that `fd` has open.
bool namesOpenFile(const std::string& path, int fd) {
    struct stat named {};
    struct stat open {};
    if (stat(path.c_str(), &named) != 0 || fstat(fd, &open) != 0) return false;
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A named pipe opened for reading and writing has this process among its writers, so it never
// reaches its end: a read past what was sent would wait for ever, deaf to ESC.
bool isNamedPipe(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Asks until the answer is Y or N; a keyboard that can deliver no more keys answers N.
bool confirmOverwrite(ConsolePort& console) {
    for (;;) {
        console.print("WARNING: No output file name was given.  Overwrite input (Y/N)? ");
        int key = console.readKey();
        if (key == ConsolePort::kNoMoreKeys) key = 'n';
        if (key >= 'A' && key <= 'Z') key = key - 'A' + 'a';
        console.print("\n");
        if (key == 'n') {
            console.print("OK. I'wont...\n");
            return false;
        }
        if (key == 'y') {
            console.print("Overwriting the input file.  Interruption is not recommeded...\n");
            return true;
        }
        console.print("\n");
    }
}

} // namespace

bool readSampleHeader(const DemodSettings& settings, RunState& run, ConsolePort& console) {
    const std::size_t headerLength = static_cast<std::size_t>(settings.headerLength);
    if (headerLength > 0) {
        ByteStream::ReadResult header = run.input->read(run.samples.slots.data(), headerLength);
        if (header.count < headerLength) {
            printFormatted(console, "*** ERROR: could not skip header on input file: %s\n",
                           settings.inputName.c_str());
            return false;
        }
    }
    if (settings.fileKind == FileKind::Wav &&
        !sample_formats::isMonoEightBitWav(run.samples.slots.data())) {
        console.print("*** ERROR: I can't handle the input file format.\n");
        console.print("           Only mono eight bit .WAV files are supported!\n");
        return false;
    }
    return true;
}

void startWritingTo(RunState& run, ByteStream& output) {
    run.output = &output;
    run.pixels.writer.startWriting(output);
}

void startInPlace(RunState& run, HeldPixels held) {
    run.output = run.input;
    run.readPosition = run.input->tell();
    run.pixels.writer.startInPlace(*run.input, run.readPosition, std::move(held));
}

bool openSampleFiles(const DemodSettings& settings, RunState& run, SampleFiles& files,
                     ConsolePort& console) {
    files.input = FileStream::open(settings.inputPath, FileStream::Mode::ReadWriteExisting);
    if (!files.input || isNamedPipe(files.input->descriptor())) {
        printFormatted(console, "*** ERROR: could not open input file for fread(): %s\n",
                       settings.inputName.c_str());
        return false;
    }
    run.input = files.input.get();

    // Two runs in place on one file would leave a mix of two pictures, and a run reading a file
    // that another rewrites in place would demodulate pixels: an in-place run has the file to
    // itself, normal runs may share it. Taken before anything is read or written.
    const auto lock = settings.inPlace() ? FileStream::Lock::Exclusive : FileStream::Lock::Shared;
    if (files.input->tryLock(lock) == FileStream::LockOutcome::HeldElsewhere) {
        printFormatted(console, "*** ERROR: input file is in use by another program: %s\n",
                       settings.inputName.c_str());
        return false;
    }

    if (!readSampleHeader(settings, run, console)) return false;

    if (!settings.inPlace()) {
        // Opening the output truncates it: it must not be the recording itself.
        if (namesOpenFile(settings.outputName, files.input->descriptor())) {
            printFormatted(console, "*** ERROR: output file is the input file: %s\n",
                           settings.outputName.c_str());
            return false;
        }
        files.output = FileStream::open(settings.outputName, FileStream::Mode::CreateOrTruncate);
        if (!files.output) {
            printFormatted(console, "*** ERROR: could not open output file for fwrite(): %s\n",
                           settings.outputName.c_str());
            return false;
        }
        startWritingTo(run, *files.output);
        return true;
    }

    if (!confirmOverwrite(console)) return false;
    // Beside the recording: on its file system, where its user may write.
    const std::filesystem::path parent = std::filesystem::path(settings.inputPath).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    startInPlace(run, HeldPixels([folder]() -> std::unique_ptr<ByteStream> {
                     return FileStream::open(folder, FileStream::Mode::UnnamedTemporaryIn);
                 }));
    return true;
}
