#include "products/frame_calibration.h"

namespace products {

namespace {

// Within half a word of a rail, a PRT word is the rail's own.
constexpr double kRailMargin = 0.5;

} // namespace

std::optional<FrameCalibration> calibrateFrame(const TelemetryFrame& frame,
                                               const PictureLevels& levels, std::size_t frameIndex,
                                               const SatelliteFigures& figures) {
    return calibrateFrame(frame,
                          {levels.frameMap(apt::Channel::A, frameIndex),
                           levels.frameMap(apt::Channel::B, frameIndex)},
                          figures);
}

std::optional<FrameCalibration> calibrateFrame(const TelemetryFrame& frame,
                                               const std::array<const LevelMap*, 2>& maps,
                                               const SatelliteFigures& figures) {
    FrameCalibration calibration;
    for (std::size_t prt = 0; prt < calibration.prtCounts.size(); ++prt) {
        double sum = 0;
        int count = 0;
        for (apt::Channel channel : {apt::Channel::A, apt::Channel::B}) {
            const LevelMap* map = maps[channel == apt::Channel::A ? 0 : 1];
            const WedgeReading& wedge =
                frame.wedge(channel, kFirstPrtWedge + static_cast<int>(prt));
            if (map == nullptr || !wedge.read()) continue;
            sum += map->word(wedge.level);
            ++count;
        }
        if (count == 0) return std::nullopt;
        const double word = sum / count;
        calibration.prtsAtRails |= word < kRailMargin || word > 255.0 - kRailMargin;
        calibration.prtCounts[prt] = countOfWord(word);
        calibration.prtKelvin[prt] = prtTemperature(figures.prt[prt], calibration.prtCounts[prt]);
    }
    calibration.blackbodyKelvin = blackbodyTemperature(figures, calibration.prtCounts);
    for (apt::Channel channel : {apt::Channel::A, apt::Channel::B}) {
        const LevelMap* map = maps[channel == apt::Channel::A ? 0 : 1];
        const WedgeReading& backScan = frame.wedge(channel, kBackScanWedge);
        const WedgeReading& space = frame.channel(channel).space;
        if (map == nullptr || !backScan.read() || !space.read()) continue;
        calibration.channels[channel == apt::Channel::A ? 0 : 1] = ChannelCounts{
            countOfWord(map->word(space.level)), countOfWord(map->word(backScan.level))};
    }
    return calibration;
}

std::optional<ThermalCalibration>
thermalCalibration(const FrameCalibration& frame, apt::Channel channel, const ThermalBand& band) {
    const auto& counts = frame.channels[channel == apt::Channel::A ? 0 : 1];
    // A space view no colder than the black body leaves no line to draw.
    if (frame.prtsAtRails || !counts || counts->space <= counts->blackbody) return std::nullopt;
    return calibrateThermal(band, frame.blackbodyKelvin, counts->space, counts->blackbody);
}

} // namespace products
