#pragma once

#include <optional>
#include <string>
#include <string_view>

// The satellites whose calibration figures tulma knows, and the six sensors (AVHRR/3 channels)
// that an APT channel can carry.
namespace products {

enum class Satellite { Noaa15, Noaa18, Noaa19 };

// 15, 18 or 19; nothing for any other number.
[[nodiscard]] std::optional<Satellite> satelliteOfNumber(int number);
int satelliteNumber(Satellite satellite);
std::string satelliteName(Satellite satellite); // "NOAA-19"

enum class Sensor { Ch1, Ch2, Ch3A, Ch3B, Ch4, Ch5 };

std::string_view sensorName(Sensor sensor);        // "3B"
std::string_view sensorDescription(Sensor sensor); // "mid-wave infrared"
// "1", "2", "3A", "3B", "4" or "5", in either case.
[[nodiscard]] std::optional<Sensor> sensorOfName(std::string_view name);
bool isThermal(Sensor sensor); // 3B, 4 and 5 see the heat the scene gives off

// The scene temperatures that the infrared sensors (3B, 4 and 5) can see: the Earth and its
// clouds lie well within; a temperature beyond tells of noise or a fault.
struct KelvinRange {
    double coldest = 0, warmest = 0;
};
inline constexpr KelvinRange kInfraredSight{150.0, 350.0};

// Wedge 16 of a channel's telemetry repeats the level of one of wedges 1..6; which one names
// the sensor: 1, 2 and 3A for wedges 1 to 3, 4 and 5 for wedges 4 and 5, 3B for wedge 6.
int idWedgeOf(Sensor sensor);
[[nodiscard]] std::optional<Sensor> sensorOfIdWedge(int wedge);

} // namespace products
