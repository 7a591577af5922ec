#pragma once

#include "geo/pass_geolocation.h"
#include "geo/vec3.h"

// A box in the Earth-fixed frame about every place a pass's picture sees: a point outside it has
// no picture point, so the inverse need not be solved for it.
namespace geo {

struct GroundBox {
    Vec3 low{1.0, 1.0, 1.0};
    Vec3 high{-1.0, -1.0, -1.0}; // empty until a pass fills it

    bool contains(Vec3 point) const {
        return point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y &&
               point.z >= low.z && point.z <= high.z;
    }
};

// The pass's control points with a margin: the grid between them is their blend, half a line
// past either end belongs to the picture, and the inverse accepts a place that far off the grid.
GroundBox groundBoxOf(const PassGeolocation& pass);

} // namespace geo
