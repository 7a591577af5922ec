#include "frontend/run_sequence.h"

#include <memory>

#include "demod/block_loop.h"
#include "demod/demodulator_table.h"
#include "demod/run_state.h"
#include "frontend/command_line.h"
#include "frontend/demod_settings.h"
#include "frontend/sample_files.h"

int runTulma(std::span<const std::string_view> arguments, ConsolePort& console) {
    DemodSettings settings;
    if (!readCommandLine(settings, arguments, console)) return 1;

    auto run = std::make_unique<RunState>();
    SampleFiles files;
    if (!openSampleFiles(settings, *run, files, console)) return 1;

    DemodulatorTable table;
    if (!buildDemodulatorTable(table, settings.scale, settings.invert != 0, console)) return 1;

    LoopResult loop = runBlockLoop(*run, blockLoopSettings(settings), table, console);

    int status = 0;
    if (loop.end == LoopEnd::ReadFailed) {
        printFormatted(console, "*** ERROR: could not read input file: %s\n",
                       settings.inputName.c_str());
        status = 1;
    }
    // The image is complete only when whatever its stream still holds is written and the file is
    // closed; in place the input is the image, so a failure to close it is a failure to write it.
    const bool inputClosed = files.input->close();
    const bool outputClosed = files.output ? files.output->close() : inputClosed;
    if (loop.imageWriteFailed || !outputClosed) {
        const std::string& imageName =
            settings.inPlace() ? settings.inputName : settings.outputName;
        printFormatted(console, "*** ERROR: could not write output file: %s\n", imageName.c_str());
        status = 1;
    }

    printFormatted(console, "\n\nDONE!!!  Demodulated %lld blocks\n",
                   static_cast<long long>(run->blocksDone));
    return status;
}
