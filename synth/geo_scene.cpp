/*
 * Makes a test pass by going from element sets to the nearest set, its orbit and the place of each
 * word, then asks a land mask whether that place is land and paints a visible and a temperature
 * picture from the answer. Each step needs the one before it, and the first to fail ends the work
 * with an error of its kind. Only land and sea follow the geography: relief and clouds come from
 * word and line numbers, so they repeat from pass to pass.
 */
#include "synth/geo_scene.h"

#include <algorithm>
#include <cmath>

#include "geo/land_mask.h"
#include "geo/orbit_pass.h"
#include "geo/pass_map.h"
#include "geo/scan_words.h"
#include "orbit/element_file.h"

using images::makePicture;

namespace synth {

namespace {

// A smooth pattern between -1 and 1 from a few waves, as the demo's made-up scene has it.
double smooth(double x, double y, double seed) {
    double total = 0.0;
    for (int k = 1; k < 5; ++k) {
        total += std::sin(x * 0.011 * k + seed * 1.7 + y * 0.006 * (5 - k)) *
                 std::cos(y * 0.017 * k - seed) / k;
    }
    // The weights 1 + 1/2 + 1/3 + 1/4 add up to about 2.08, which bounds the sum.
    return total / 2.08;
}

uint8_t word(double value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

long transmissionLineAt(orbit::UtcTime firstLine) {
    double intoMinute =
        firstLine.secondsSince1970 - 60.0 * std::floor(firstLine.secondsSince1970 / 60.0);
    return std::lround(intoMinute * 2.0) % 120;
}

tulma::Result<GeoScene, GeoSceneError> makeGeoScene(const GeoSceneRequest& request) {
    using Kind = GeoSceneError::Kind;
    auto sets = orbit::readElementSets(request.elementFile);
    if (!sets)
        return tulma::fail(
            GeoSceneError{Kind::Elements, request.elementFile + ": " + sets.error().message});
    auto chosen = orbit::nearestElementSet(*sets, request.catalogNumber, request.firstLine);
    if (!chosen)
        return tulma::fail(
            GeoSceneError{Kind::Elements, request.elementFile + ": " + chosen.error().message});
    auto satellite = orbit::satelliteOrbit(chosen->set);
    if (!satellite) return tulma::fail(GeoSceneError{Kind::Orbit, satellite.error().message});
    auto pass = geo::locatePassOnOrbit(*satellite, request.firstLine, request.attitude,
                                       static_cast<int>(request.lines));
    if (!pass) return tulma::fail(GeoSceneError{Kind::Orbit, pass.error().message});

    GeoScene scene;
    scene.pass = std::move(*pass);
    // Stale elements do not stop the scene; the caller learns of them here.
    scene.staleElements = chosen->stale;
    scene.daysFromEpoch = chosen->daysFromEpoch;
    double south = 90.0, north = -90.0;
    for (int line = 0; line < scene.pass.lines; line += 8) {
        for (int w : {0, geo::kMiddleWord, geo::kChannelWords - 1}) {
            double latitude = geo::latLonOfWord(scene.pass, line, w).latitude;
            south = std::min(south, latitude);
            north = std::max(north, latitude);
        }
    }
    auto coastFile = geo::coastlineFile(geo::MapSettings{});
    if (!coastFile) return tulma::fail(GeoSceneError{Kind::Coastlines, coastFile.error().message});
    // The latitudes were sampled at every eighth line only, at both edges and the middle, so a
    // degree is added on either side for the places between.
    auto mask = geo::landMaskOf(*coastFile, south - 1.0, north + 1.0, 0.02);
    if (!mask) return tulma::fail(GeoSceneError{Kind::Coastlines, mask.error().message});

    const int lines = static_cast<int>(request.lines);
    scene.visible = makePicture(geo::kChannelWords, lines);
    scene.temperature = makePicture(geo::kChannelWords, lines);
    const double span = request.warmestKelvin - request.coldestKelvin;
    for (int y = 0; y < lines; ++y) {
        uint8_t* visibleRow = scene.visible.row(y);
        uint8_t* temperatureRow = scene.temperature.row(y);
        for (int x = 0; x < geo::kChannelWords; ++x) {
            bool land = mask->isLand(geo::latLonOfWord(scene.pass, y, x));
            double relief = smooth(x, y, 2.0);
            // Clear sky where the pattern is at most 0.125, full cloud from 0.75 up, and a blend
            // between.
            double cover = std::clamp(1.6 * smooth(x * 1.3, y * 1.1, 5.0) - 0.2, 0.0, 1.0);
            double height = 0.5 + 0.5 * smooth(x * 0.7, y * 0.9, 9.0);
            double visible = land ? 95 + 25 * relief : 24 + 4 * relief;
            double ground = land ? 299 + 4 * relief : 289 + relief;
            visible = visible * (1 - cover) + (200 + 50 * height) * cover;
            // Higher clouds are colder as well as brighter: from 265 K and 200 at height 0 to 235
            // K and 250 at height 1.
            double kelvin = ground * (1 - cover) + (265 - 30 * height) * cover;
            visibleRow[x] = word(visible);
            // Warm is white here: with 230 to 320 K, sea at 289 K becomes 167; temperatures
            // outside the range are clamped to 0 or 255.
            temperatureRow[x] = word(255.0 * (kelvin - request.coldestKelvin) / span);
        }
    }
    return scene;
}

} // namespace synth
