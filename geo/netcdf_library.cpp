/*
 * Opens libnetcdf at run time and hands out one shared table of its functions: the first call to
 * netcdfLibrary() has load() fill the table through take(), and later calls get the same table or
 * the same error.
 */
#include "geo/netcdf_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace geo {
namespace {

// F comes from the field passed in, so the pointer takes the type netcdf.h declares; the name must
// match that field, as dlsym checks no types.
template <typename F>
bool take(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

tulma::Result<NetcdfLibrary, GeoError> load() {
    void* library = dlopen(TULMA_NETCDF_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return tulma::fail(
            GeoError{GeoProblem::MissingData, std::string("cannot load netCDF's library ") +
                                                  TULMA_NETCDF_LIBRARY +
                                                  " (install libnetcdf19): " + (why ? why : "")});
    }
    NetcdfLibrary api{};
    if (!take(library, "nc_open", api.open) || !take(library, "nc_close", api.close) ||
        !take(library, "nc_inq_varid", api.variableId) ||
        !take(library, "nc_get_vara_short", api.readShorts) ||
        !take(library, "nc_get_vara_int", api.readInts) ||
        !take(library, "nc_strerror", api.describe)) {
        return tulma::fail(GeoError{GeoProblem::MissingData, std::string("netCDF's library ") +
                                                                 TULMA_NETCDF_LIBRARY +
                                                                 " lacks its functions"});
    }
    // Static, so the mutex outlives load() and copies of the table share it.
    static std::mutex calls;
    api.lock = &calls;
    // Kept loaded for the rest of the run.
    return api;
}

} // namespace

tulma::Result<const NetcdfLibrary*, GeoError> netcdfLibrary() {
    // Initialised once even when threads arrive together; a failure is kept too, so it is not
    // retried within the run.
    static const tulma::Result<NetcdfLibrary, GeoError> loaded = load();
    if (!loaded.has_value()) return tulma::fail(loaded.error());
    return &loaded.value();
}

} // namespace geo
