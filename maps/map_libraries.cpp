/*
 * Loads PROJ and libgeotiff at run time and fills a table of function pointers for each. A loader
 * opens its library, then looks up name after name; one missing name fails the whole table, so a
 * caller that gets a table may call any entry. The two public functions keep the outcome in a
 * static, which makes the first call do the work and later calls share its result.
 */
#include "maps/map_libraries.h"

#include <dlfcn.h>

#include <string>

namespace maps {
namespace {

// `F` is deduced from the table's field, whose type comes from the library's own header. dlsym
// checks no signature, so name and field must be paired correctly by hand.
template <typename F>
bool take(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

tulma::Result<void*, MapError> open(const char* soname, const char* package, MapProblem problem) {
    // RTLD_NOW resolves the functions at once, so an unmet dependency fails here with a message
    // and not in the middle of a map.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, which must not be added to a std::string.
        const char* why = dlerror();
        return tulma::fail(MapError{problem, std::string("cannot load ") + soname + " (install " +
                                                 package + "): " + (why ? why : "")});
    }
    return library;
}

MapError lacking(const char* soname, MapProblem problem) {
    return MapError{problem, std::string(soname) + " lacks its functions"};
}

tulma::Result<ProjLibrary, MapError> loadProj() {
    auto library = open(TULMA_PROJ_LIBRARY, "libproj25", MapProblem::Projection);
    if (!library) return tulma::fail(library.error());
    ProjLibrary api{};
    void* l = *library;
    if (!take(l, "proj_context_create", api.contextCreate) ||
        !take(l, "proj_context_destroy", api.contextDestroy) ||
        !take(l, "proj_context_set_enable_network", api.setEnableNetwork) ||
        !take(l, "proj_context_errno", api.contextErrno) ||
        !take(l, "proj_context_errno_string", api.errnoString) ||
        !take(l, "proj_create_crs_to_crs", api.createCrsToCrs) ||
        !take(l, "proj_normalize_for_visualization", api.normalizeForVisualization) ||
        !take(l, "proj_trans_generic", api.transGeneric) || !take(l, "proj_destroy", api.destroy)) {
        return tulma::fail(lacking(TULMA_PROJ_LIBRARY, MapProblem::Projection));
    }
    return api;
}

// libtiff's functions are found through libgeotiff, which loads it.
tulma::Result<GeoTiffLibrary, MapError> loadGeoTiff() {
    auto library = open(TULMA_GEOTIFF_LIBRARY, "libgeotiff5", MapProblem::CannotEncode);
    if (!library) return tulma::fail(library.error());
    GeoTiffLibrary api{};
    void* l = *library;
    // dlsym on a handle searches the libraries it depends on too, so the TIFF names need no second
    // dlopen.
    if (!take(l, "XTIFFClientOpen", api.clientOpen) || !take(l, "XTIFFClose", api.close) ||
        !take(l, "TIFFSetField", api.setField) ||
        !take(l, "TIFFDefaultStripSize", api.defaultStripSize) ||
        !take(l, "TIFFMergeFieldInfo", api.mergeFieldInfo) ||
        !take(l, "TIFFWriteScanline", api.writeScanline) ||
        !take(l, "TIFFWriteDirectory", api.writeDirectory) || !take(l, "GTIFNew", api.newKeys) ||
        !take(l, "GTIFKeySet", api.setKey) || !take(l, "GTIFWriteKeys", api.writeKeys) ||
        !take(l, "GTIFFree", api.freeKeys)) {
        return tulma::fail(lacking(TULMA_GEOTIFF_LIBRARY, MapProblem::CannotEncode));
    }
    return api;
}

} // namespace

tulma::Result<const ProjLibrary*, MapError> projLibrary() {
    // Initialised once even if several threads arrive together. A failure is kept as well: later
    // calls return the same error without another try.
    static const tulma::Result<ProjLibrary, MapError> loaded = loadProj();
    if (!loaded.has_value()) return tulma::fail(loaded.error());
    return &loaded.value();
}

tulma::Result<const GeoTiffLibrary*, MapError> geoTiffLibrary() {
    static const tulma::Result<GeoTiffLibrary, MapError> loaded = loadGeoTiff();
    if (!loaded.has_value()) return tulma::fail(loaded.error());
    return &loaded.value();
}

} // namespace maps
