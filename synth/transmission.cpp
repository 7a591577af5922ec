#include "synth/transmission.h"

#include <span>

using images::GreyPicture;
using images::makePicture;

namespace synth {

GreyPicture composeTransmission(const GreyPicture& imageA, const GreyPicture& imageB, long lines,
                                const std::array<apt::TelemetryLevels, 2>& telemetry,
                                long firstLineNumber) {
    GreyPicture truth = makePicture(apt::kWordsPerLine, static_cast<int>(lines));
    for (long line = 0; line < lines; ++line) {
        std::span<const uint8_t, apt::kImageWords> a(
            imageA.row(static_cast<int>(line % imageA.height)), apt::kImageWords);
        std::span<const uint8_t, apt::kImageWords> b(
            imageB.row(static_cast<int>(line % imageB.height)), apt::kImageWords);
        apt::composeLine(std::span<uint8_t, apt::kWordsPerLine>(truth.row(static_cast<int>(line)),
                                                                apt::kWordsPerLine),
                         firstLineNumber + line, a, b, telemetry);
    }
    return truth;
}

} // namespace synth
