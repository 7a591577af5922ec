#include "products/sensor_track.h"

#include <map>

#include "products/channel_id.h"

namespace products {

namespace {

std::size_t indexOf(apt::Channel channel) { return channel == apt::Channel::A ? 0 : 1; }
char letterOf(std::size_t c) { return c == 0 ? 'A' : 'B'; }

std::string sensorWithKind(Sensor sensor) {
    return std::string(sensorName(sensor)) + " (" + std::string(sensorDescription(sensor)) + ")";
}

} // namespace

SensorTrack trackSensors(const std::vector<TelemetryFrame>& frames) {
    SensorTrack track;
    std::array<std::map<Sensor, int>, 2> votes;
    std::array<std::optional<Sensor>, 2> previous;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        ChannelSensors sensors;
        for (std::size_t c = 0; c < 2; ++c) {
            SensorReading reading =
                identifySensorAround(frames, f, c == 0 ? apt::Channel::A : apt::Channel::B);
            sensors[c] = reading.sensor;
            if (!reading.sensor) continue;
            votes[c][*reading.sensor]++;
            track.averaged[c] += reading.framesRead > 1;
            track.uncertain[c] += !reading.sure;
            if (previous[c] && *previous[c] != *reading.sensor) {
                track.changes[c].push_back(
                    {std::max(0, frames[f].firstLine), *previous[c], *reading.sensor});
            }
            previous[c] = reading.sensor;
        }
        track.perFrame.push_back(sensors);
    }
    for (std::size_t c = 0; c < 2; ++c) {
        int most = 0;
        for (auto [sensor, count] : votes[c]) {
            if (count > most) most = count, track.main[c] = sensor;
        }
    }
    return track;
}

std::optional<Sensor> sensorOfLine(const SensorTrack& track,
                                   const std::vector<TelemetryFrame>& frames, apt::Channel channel,
                                   int line) {
    auto frame = nearestFrame(frames, line, [&](std::size_t f) {
        return track.perFrame[f][indexOf(channel)].has_value();
    });
    if (!frame) return std::nullopt;
    return track.perFrame[*frame][indexOf(channel)];
}

std::vector<std::string> describeChannels(const SensorTrack& track) {
    std::string channels = "channels:";
    std::vector<std::string> notes;
    for (std::size_t c = 0; c < 2; ++c) {
        channels += std::string(c == 0 ? " " : ", ") + letterOf(c) + " ";
        if (!track.main[c]) {
            channels += "unknown";
            continue;
        }
        if (track.changes[c].empty()) {
            channels += sensorWithKind(*track.main[c]);
        } else {
            channels += sensorWithKind(track.changes[c].front().from);
            std::string change = std::string("channel ") + letterOf(c) + ": " +
                                 std::string(sensorName(track.changes[c].front().from));
            for (const SensorChange& next : track.changes[c]) {
                channels += " then " + sensorWithKind(next.to);
                change += " until line " + std::to_string(next.line) + ", then " +
                          std::string(sensorName(next.to));
            }
            notes.push_back(change);
        }
        if (track.averaged[c] > 0) {
            notes.push_back(std::string("sensors: channel ") + letterOf(c) +
                            "'s wedge 16 read over neighbouring frames in " +
                            std::to_string(track.averaged[c]) +
                            (track.averaged[c] == 1 ? " frame" : " frames") + " too noisy alone" +
                            (track.uncertain[c] > 0
                                 ? " (" + std::to_string(track.uncertain[c]) + " still uncertain)"
                                 : ""));
        }
    }
    std::vector<std::string> lines{channels};
    lines.insert(lines.end(), notes.begin(), notes.end());
    return lines;
}

} // namespace products
