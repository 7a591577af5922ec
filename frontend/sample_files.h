#pragma once

#include <memory>

#include "demod/console_port.h"
#include "demod/run_state.h"
#include "frontend/demod_settings.h"
#include "frontend/file_stream.h"

// The open files of a run. In in-place mode there is no output file: the image goes over the
// input.
struct SampleFiles {
    std::unique_ptr<FileStream> input;
    std::unique_ptr<FileStream> output;
};

// With run.input open at its start: reads the header into the sample buffer and tests a .WAV
// header. False, after its message, when the file is too short or not mono eight-bit.
[[nodiscard]] bool readSampleHeader(const DemodSettings& settings, RunState& run,
                                    ConsolePort& console);

// With an output file: the image goes to `output` from its start.
void startWritingTo(RunState& run, ByteStream& output);

// In-place mode: the image goes over the input from its first byte, and reading goes on from
// just after the header. Pixels that outgrow what has been read wait in `held`.
void startInPlace(RunState& run, HeldPixels held);

// Opens the input for reading and writing, reads its header into the sample buffer, tests a
// .WAV header, then opens the output or, without an output name, asks whether the input may be
// overwritten and sets up in-place mode. False, after its message, on every failure and on the
// answer N; the process is then to end with status 1.
[[nodiscard]] bool openSampleFiles(const DemodSettings& settings, RunState& run, SampleFiles& files,
                                   ConsolePort& console);
