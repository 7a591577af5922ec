#include "products/satellite.h"

#include <array>
#include <cctype>

namespace products {

namespace {

struct SensorFacts {
    Sensor sensor;
    std::string_view name;
    std::string_view description;
    int idWedge;
};

constexpr std::array<SensorFacts, 6> kSensors = {{
    {Sensor::Ch1, "1", "visible", 1},
    {Sensor::Ch2, "2", "near infrared", 2},
    {Sensor::Ch3A, "3A", "short-wave infrared", 3},
    {Sensor::Ch3B, "3B", "mid-wave infrared", 6},
    {Sensor::Ch4, "4", "thermal infrared", 4},
    {Sensor::Ch5, "5", "thermal infrared", 5},
}};

const SensorFacts& factsOf(Sensor sensor) { return kSensors[static_cast<std::size_t>(sensor)]; }

} // namespace

std::optional<Satellite> satelliteOfNumber(int number) {
    switch (number) {
    case 15: return Satellite::Noaa15;
    case 18: return Satellite::Noaa18;
    case 19: return Satellite::Noaa19;
    default: return std::nullopt;
    }
}

int satelliteNumber(Satellite satellite) {
    switch (satellite) {
    case Satellite::Noaa15: return 15;
    case Satellite::Noaa18: return 18;
    case Satellite::Noaa19: break;
    }
    return 19;
}

std::string satelliteName(Satellite satellite) {
    return "NOAA-" + std::to_string(satelliteNumber(satellite));
}

std::string_view sensorName(Sensor sensor) { return factsOf(sensor).name; }
std::string_view sensorDescription(Sensor sensor) { return factsOf(sensor).description; }

std::optional<Sensor> sensorOfName(std::string_view name) {
    for (const SensorFacts& facts : kSensors) {
        if (facts.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) {
            same &= std::toupper(static_cast<unsigned char>(name[i])) == facts.name[i];
        }
        if (same) return facts.sensor;
    }
    return std::nullopt;
}

bool isThermal(Sensor sensor) {
    return sensor == Sensor::Ch3B || sensor == Sensor::Ch4 || sensor == Sensor::Ch5;
}

int idWedgeOf(Sensor sensor) { return factsOf(sensor).idWedge; }

std::optional<Sensor> sensorOfIdWedge(int wedge) {
    for (const SensorFacts& facts : kSensors) {
        if (facts.idWedge == wedge) return facts.sensor;
    }
    return std::nullopt;
}

} // namespace products
