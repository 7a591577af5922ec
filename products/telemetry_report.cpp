#include "products/telemetry_report.h"

#include <cstdio>

#include "formats/formatted.h"

namespace products {

namespace {

std::string wedgeCell(const WedgeReading& reading) {
    return reading.read() ? formatted("%8.1f", reading.level) : std::string("       -");
}

std::string sensorText(const std::optional<Sensor>& sensor) {
    if (!sensor) return "unknown (wedges 1 to 6 and 16 are not all in the picture)";
    return std::string(sensorName(*sensor)) + " (" + std::string(sensorDescription(*sensor)) + ")";
}

} // namespace

std::string describeSensors(const ChannelSensors& sensors) {
    return "channel A: " + sensorText(sensors[0]) + ", channel B: " + sensorText(sensors[1]);
}

std::vector<std::string> describeFrame(const TelemetryFrame& frame, int number,
                                       const ChannelSensors& sensors,
                                       const std::optional<FrameCalibration>& calibration) {
    std::vector<std::string> lines;
    lines.push_back(formatted(
        "frame %d: lines %d to %d%s", number, frame.firstLine,
        frame.firstLine + apt::kFrameLines - 1,
        frame.whole() ? "" : " (not every wedge in the picture: - marks those left out)"));
    lines.push_back("   wedge       A       B");
    for (int wedge = 1; wedge <= apt::kWedgesPerFrame; ++wedge) {
        lines.push_back(formatted("      %2d", wedge) +
                        wedgeCell(frame.wedge(apt::Channel::A, wedge)) +
                        wedgeCell(frame.wedge(apt::Channel::B, wedge)));
    }
    lines.push_back("   space" + wedgeCell(frame.channel(apt::Channel::A).space) +
                    wedgeCell(frame.channel(apt::Channel::B).space));
    lines.push_back(describeSensors(sensors));
    if (calibration && calibration->prtsAtRails) {
        const auto& c = calibration->prtCounts;
        lines.push_back(formatted(
            "black body: unknown, telemetry lost (PRT words %.1f, %.1f, %.1f, %.1f: at a rail)",
            wordOfCount(c[0]), wordOfCount(c[1]), wordOfCount(c[2]), wordOfCount(c[3])));
    } else if (calibration) {
        const auto& k = calibration->prtKelvin;
        lines.push_back(formatted(
            "black body: %.2f K (PRTs %.2f, %.2f, %.2f, %.2f K%s)", calibration->blackbodyKelvin,
            k[0], k[1], k[2], k[3],
            calibration->framesAveraged > 1
                ? formatted(", over %d frames: one alone is too noisy", calibration->framesAveraged)
                      .c_str()
                : ""));
        for (std::size_t c = 0; c < 2; ++c) {
            if (!sensors[c] || !isThermal(*sensors[c]) || !calibration->channels[c]) continue;
            lines.push_back(formatted("channel %c counts: space %.1f, black body %.1f",
                                      c == 0 ? 'A' : 'B', calibration->channels[c]->space,
                                      calibration->channels[c]->blackbody));
        }
    }
    return lines;
}

std::string describeNoFrame(int lines) {
    return formatted("no frame found in %d lines: a frame is %d lines (64 seconds), and wedges 1 "
                     "to 9 of one (its "
                     "first %d lines) must be in the picture",
                     lines, apt::kFrameLines, apt::kZeroModulationWedge * apt::kWedgeLines);
}

} // namespace products
