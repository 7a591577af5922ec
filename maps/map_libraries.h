#pragma once

#include "maps/map_error.h"
#include "result/result.h"

#include <geotiff/geotiff.h>
#include <geotiff/xtiffio.h>
#include <proj.h>
#include <tiffio.h>

// PROJ, and libgeotiff with libtiff, loaded when a map is first made rather than with every
// tool: with what they bring (libcurl, GnuTLS, Kerberos, LDAP and some 40 more libraries) their
// loading cost every run of tulma-decode 15 to 20 ms, a third of a pass's decoding, map or no
// map. Each is loaded once and kept for the rest of the run; the same for every caller after.
namespace maps {

struct ProjLibrary {
    decltype(&proj_context_create) contextCreate;
    decltype(&proj_context_destroy) contextDestroy;
    decltype(&proj_context_set_enable_network) setEnableNetwork;
    decltype(&proj_context_errno) contextErrno;
    decltype(&proj_context_errno_string) errnoString;
    decltype(&proj_create_crs_to_crs) createCrsToCrs;
    decltype(&proj_normalize_for_visualization) normalizeForVisualization;
    decltype(&proj_trans_generic) transGeneric;
    decltype(&proj_destroy) destroy;
};

struct GeoTiffLibrary {
    decltype(&XTIFFClientOpen) clientOpen;
    decltype(&XTIFFClose) close;
    decltype(&TIFFSetField) setField;
    decltype(&TIFFDefaultStripSize) defaultStripSize;
    decltype(&TIFFMergeFieldInfo) mergeFieldInfo;
    decltype(&TIFFWriteScanline) writeScanline;
    decltype(&TIFFWriteDirectory) writeDirectory;
    decltype(&GTIFNew) newKeys;
    decltype(&GTIFKeySet) setKey;
    decltype(&GTIFWriteKeys) writeKeys;
    decltype(&GTIFFree) freeKeys;
};

tulma::Result<const ProjLibrary*, MapError> projLibrary();
tulma::Result<const GeoTiffLibrary*, MapError> geoTiffLibrary();

} // namespace maps
