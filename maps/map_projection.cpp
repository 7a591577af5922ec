/*
 * Turns projection names into kinds and EPSG codes, and wraps a PROJ transform from longitude and
 * latitude to such a code's metres. `make` takes the loaded function table, creates a context,
 * builds the transform in it and puts longitude first; `forward` then converts points in place.
 * The context and transform belong to one Projector and are released with it.
 */
#include "maps/map_projection.h"

#include "maps/map_libraries.h"

#include <proj.h>

#include <cmath>
#include <limits>
#include <string>

namespace maps {

// The match is exact, case included; empty text is an unknown projection.
tulma::Result<ProjectionKind, MapError> parseProjectionKind(std::string_view text) {
    if (text == "equirectangular") return ProjectionKind::Equirectangular;
    if (text == "mercator") return ProjectionKind::Mercator;
    if (text == "stereographic") return ProjectionKind::Stereographic;
    return tulma::fail(
        MapError{MapProblem::BadOption, "unknown projection \"" + std::string(text) +
                                            "\": give equirectangular, mercator or stereographic"});
}

// Gives the very words parseProjectionKind accepts, so a name can be parsed back.
const char* projectionName(ProjectionKind kind) {
    switch (kind) {
    case ProjectionKind::Equirectangular: return "equirectangular";
    case ProjectionKind::Mercator: return "mercator";
    case ProjectionKind::Stereographic: return "stereographic";
    }
    return "";
}

// `southern` matters to the stereographic projection alone.
int epsgCode(ProjectionKind kind, bool southern) {
    switch (kind) {
    case ProjectionKind::Equirectangular: return 4087;
    case ProjectionKind::Mercator: return 3395;
    case ProjectionKind::Stereographic: return southern ? 3031 : 3995;
    }
    return 0;
}

struct Projector::Handles {
    const ProjLibrary* proj = nullptr;
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr;
    // The transform goes first because it was made in the context. The null checks let `make`
    // return early with either one not yet created.
    ~Handles() {
        if (transform) proj->destroy(transform);
        if (context) proj->contextDestroy(context);
    }
};

Projector::Projector(std::unique_ptr<Handles> handles, int epsg)
    : handles_(std::move(handles)), epsg_(epsg) {}
// Defaulted here and not in the header, since deleting through the unique_ptr needs the whole of
// Handles. A Projector that has been moved from holds no handles and must not be asked to project.
Projector::Projector(Projector&&) noexcept = default;
Projector& Projector::operator=(Projector&&) noexcept = default;
Projector::~Projector() = default;

tulma::Result<Projector, MapError> Projector::make(int epsg) {
    auto library = projLibrary();
    if (!library) return tulma::fail(library.error());
    const ProjLibrary& proj = **library;
    auto handles = std::make_unique<Handles>();
    // Set before the context is made, as the destructor calls PROJ through it.
    handles->proj = &proj;
    handles->context = proj.contextCreate();
    if (!handles->context)
        return tulma::fail(MapError{MapProblem::Projection, "PROJ could not be started"});
    // No network: the grids these projections need are none.
    proj.setEnableNetwork(handles->context, 0);
    const std::string target = "EPSG:" + std::to_string(epsg);
    // EPSG:4326 has latitude as its first axis, so this transform cannot yet take longitudes as x.
    PJ* raw = proj.createCrsToCrs(handles->context, "EPSG:4326", target.c_str(), nullptr);
    if (!raw) {
        return tulma::fail(
            MapError{MapProblem::Projection,
                     "PROJ does not know " + target + ": " +
                         proj.errnoString(handles->context, proj.contextErrno(handles->context))});
    }
    // Longitude first, as the map's x.
    handles->transform = proj.normalizeForVisualization(handles->context, raw);
    // Normalizing returns a new object, so the first is released whether or not that worked.
    proj.destroy(raw);
    if (!handles->transform)
        return tulma::fail(MapError{MapProblem::Projection, "PROJ cannot order " + target});
    return Projector(std::move(handles), epsg);
}

// Converts as many points as the shorter span holds and leaves the rest untouched. The null arrays
// of length 0 say there is no height or time.
void Projector::forward(std::span<double> xs, std::span<double> ys) const {
    const std::size_t count = std::min(xs.size(), ys.size());
    handles_->proj->transGeneric(handles_->transform, PJ_FWD, xs.data(), sizeof(double), count,
                                 ys.data(), sizeof(double), count, nullptr, 0, 0, nullptr, 0, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // PROJ marks a failed point with HUGE_VAL. One bad coordinate makes both not a number, so
        // a caller may test x alone, as the overlay's drawing does.
        if (xs[i] == HUGE_VAL || ys[i] == HUGE_VAL || !std::isfinite(xs[i]) ||
            !std::isfinite(ys[i])) {
            xs[i] = ys[i] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

MapPoint Projector::forward(double latitude, double longitude) const {
    // The arguments come latitude first, but x takes the longitude.
    double x = longitude, y = latitude;
    forward(std::span<double>(&x, 1), std::span<double>(&y, 1));
    return {x, y};
}

} // namespace maps
