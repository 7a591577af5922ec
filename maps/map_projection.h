#pragma once

#include "maps/map_error.h"
#include "result/result.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

// The map projections a pass is drawn in, each a projected coordinate system of the EPSG
// registry on WGS 84, worked by PROJ.
namespace maps {

enum class ProjectionKind { Equirectangular, Mercator, Stereographic };

// "equirectangular", "mercator" or "stereographic".
tulma::Result<ProjectionKind, MapError> parseProjectionKind(std::string_view text);
const char* projectionName(ProjectionKind kind);

// The EPSG code of a projection: 4087 (World Equidistant Cylindrical), 3395 (World Mercator);
// the stereographic one is polar, about the pole of the hemisphere the map's middle lies in:
// 3995 (Arctic) or 3031 (Antarctic).
int epsgCode(ProjectionKind kind, bool southern);

// Metres east and north on the map.
struct MapPoint {
    double x = 0.0;
    double y = 0.0;
};

// One projection for one thread (PROJ's objects are not to be shared between threads).
class Projector {
public:
    static tulma::Result<Projector, MapError> make(int epsg);
    Projector(Projector&&) noexcept;
    Projector& operator=(Projector&&) noexcept;
    ~Projector();

    int epsg() const { return epsg_; }
    // Longitudes and latitudes (degrees) turned into map points' x and y in place; a point the
    // projection cannot take (Mercator's poles) becomes not a number.
    void forward(std::span<double> xs, std::span<double> ys) const;
    MapPoint forward(double latitude, double longitude) const;

private:
    struct Handles;
    explicit Projector(std::unique_ptr<Handles> handles, int epsg);
    std::unique_ptr<Handles> handles_;
    int epsg_ = 0;
};

} // namespace maps
