#pragma once

#include "geo/map_error.h"
#include "result/result.h"

#include <netcdf.h>

#include <mutex>

// libnetcdf, loaded when a map is first drawn rather than with every tool: with HDF5 and what it
// brings it is some 40 MB of address space, which a tool that draws no map has no use for (and
// which a tool run in a small address space could not map at all).
namespace geo {

// libnetcdf is not safe to call from several threads at once (tulma-decode decodes recordings
// in parallel): whoever calls it holds `lock` for as long as it has files open.
struct NetcdfLibrary {
    decltype(&nc_open) open;
    decltype(&nc_close) close;
    decltype(&nc_inq_varid) variableId;
    decltype(&nc_get_vara_short) readShorts;
    decltype(&nc_get_vara_int) readInts;
    decltype(&nc_strerror) describe;
    std::mutex* lock;
};

// The library, loaded once; the same for every caller after.
tulma::Result<const NetcdfLibrary*, GeoError> netcdfLibrary();

} // namespace geo
