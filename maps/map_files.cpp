/*
 * Encodes maps as bytes in memory. The three geoTiffOf() overloads describe their samples and
 * supply a function that finds a row; writeTiff() does the rest, from the tags and georeferencing
 * keys to the compressed rows. pngOf() drives libpng directly, and its georeferencing comes from
 * the separate text of worldFileOf(). Encoding failures come back as a MapError, never as partial
 * bytes.
 */
#include "maps/map_files.h"

#include "maps/map_libraries.h"

#include <geotiff/geo_normalize.h>
#include <geotiff/geotiff.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace maps {
namespace {

// A TIFF written into memory: libtiff seeks back to write its directory.
struct MemoryTiff {
    std::vector<uint8_t> bytes;
    // Where the next read or write starts. A seek may put it past the end.
    std::size_t at = 0;
};

tsize_t readMemory(thandle_t handle, tdata_t data, tsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    // The inner min keeps the subtraction from wrapping when the position is past the end. With
    // 100 bytes held and the position at 90, a request for 20 yields 10.
    const std::size_t count = std::min(static_cast<std::size_t>(size),
                                       file->bytes.size() - std::min(file->at, file->bytes.size()));
    if (count) std::memcpy(data, file->bytes.data() + file->at, count);
    file->at += count;
    return static_cast<tsize_t>(count);
}
tsize_t writeMemory(thandle_t handle, tdata_t data, tsize_t size) {
    auto* file = static_cast<MemoryTiff*>(handle);
    const std::size_t end = file->at + static_cast<std::size_t>(size);
    // Grows but never shrinks: libtiff goes back to patch offsets near the start, and what follows
    // them must survive. A gap left by a seek is filled with zeros.
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->at, data, static_cast<std::size_t>(size));
    file->at = end;
    return size;
}
toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryTiff*>(handle);
    std::size_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    // Unsigned arithmetic wraps, so a step backwards passed as a huge offset still ends at the
    // right place.
    file->at = base + static_cast<std::size_t>(offset);
    return static_cast<toff_t>(file->at);
}
// Nothing to release: the bytes belong to writeTiff(), which takes them after closing.
int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) {
    return static_cast<toff_t>(static_cast<MemoryTiff*>(handle)->bytes.size());
}
// 0 tells libtiff that the file cannot be mapped, so it reads through readMemory() instead.
int mapMemory(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapMemory(thandle_t, tdata_t, toff_t) {}

// GDAL's tag for the value of cells without data, as text.
constexpr ttag_t kGdalNoDataTag = 42113;
// The two -1s allow text of any length, and the 0 says that no count is passed with it: setField
// takes just a terminated string.
const TIFFFieldInfo kGdalNoDataField = {
    kGdalNoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")};

MapError encodeError(const std::string& what) {
    return MapError{MapProblem::CannotEncode, "the map's " + what + " could not be encoded"};
}

using Rows = std::function<const void*(int row)>;

// Writes one image of grid.width x grid.height. `rowOf` must return width * samples * bits / 8
// readable bytes, which need to last only until its next call. A null `noData` leaves that tag
// out.
tulma::Result<std::vector<uint8_t>, MapError> writeTiff(const MapGrid& grid, int samples, int bits,
                                                        int format, bool alpha, const Rows& rowOf,
                                                        const char* noData) {
    auto library = geoTiffLibrary();
    if (!library) return tulma::fail(library.error());
    const GeoTiffLibrary& lib = **library;
    MemoryTiff memory;
    TIFF* tiff = lib.clientOpen("map", "w", &memory, readMemory, writeMemory, seekMemory,
                                closeMemory, sizeOfMemory, mapMemory, unmapMemory);
    if (!tiff) return tulma::fail(encodeError("GeoTIFF"));
    lib.setField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(grid.width));
    lib.setField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(grid.height));
    lib.setField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
    lib.setField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits));
    lib.setField(tiff, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(format));
    lib.setField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    lib.setField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    lib.setField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Predictor 3 is the one for floating point, 2 takes differences of neighbouring integers.
    // Either turns smooth rows into small repeating numbers that deflate well.
    lib.setField(tiff, TIFFTAG_PREDICTOR, format == SAMPLEFORMAT_IEEEFP ? 3 : 2);
    // A map is mostly smooth or empty: a quick deflate makes nearly the smallest file.
    lib.setField(tiff, TIFFTAG_ZIPQUALITY, 1);
    // libtiff works this out from the width, samples and bits, so those fields must be set first.
    lib.setField(tiff, TIFFTAG_ROWSPERSTRIP, lib.defaultStripSize(tiff, 0));
    if (alpha) {
        // Unassociated: the colours are not multiplied by the alpha.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        lib.setField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (noData) {
        // libtiff does not know this tag by itself and would refuse the setField below without the
        // registration.
        lib.mergeFieldInfo(tiff, &kGdalNoDataField, 1);
        lib.setField(tiff, kGdalNoDataTag, noData);
    }
    // The first cell's north-west corner, and the cells' size.
    const double tiePoints[6] = {0.0, 0.0, 0.0, grid.left, grid.top, 0.0};
    // Both sizes are positive: GeoTIFF takes rows to run south from the tie point.
    const double scale[3] = {grid.cellMetres, grid.cellMetres, 0.0};
    lib.setField(tiff, TIFFTAG_GEOTIEPOINTS, 6, tiePoints);
    lib.setField(tiff, TIFFTAG_GEOPIXELSCALE, 3, scale);
    GTIF* keys = lib.newKeys(tiff);
    if (!keys) {
        lib.close(tiff);
        return tulma::fail(encodeError("GeoTIFF keys"));
    }
    lib.setKey(keys, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    // Cells are areas, so the tie point at raster 0, 0 means the first cell's outer corner, as
    // grid.left and grid.top do. With point cells the map would shift by half a cell.
    lib.setKey(keys, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    lib.setKey(keys, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, grid.epsg);
    lib.setKey(keys, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
    const std::string citation = std::string("WGS 84, ") + projectionName(grid.kind) +
                                 " (EPSG:" + std::to_string(grid.epsg) + ")";
    lib.setKey(keys, GTCitationGeoKey, TYPE_ASCII, 0, citation.c_str());
    // Puts the collected keys into the TIFF's own tags, so it has to come before the directory is
    // written.
    lib.writeKeys(keys);
    lib.freeKeys(keys);
    // libtiff's predictor works on the row it is handed: it gets a copy.
    const std::size_t rowBytes = static_cast<std::size_t>(grid.width) * samples * (bits / 8);
    std::vector<uint8_t> scratch(rowBytes);
    bool written = true;
    for (int row = 0; row < grid.height && written; ++row) {
        std::memcpy(scratch.data(), rowOf(row), rowBytes);
        written = lib.writeScanline(tiff, scratch.data(), static_cast<uint32_t>(row), 0) == 1;
    }
    written = written && lib.writeDirectory(tiff) == 1;
    // Closed on success and failure alike, and before the bytes are taken, since libtiff may still
    // write while closing.
    lib.close(tiff);
    if (!written) return tulma::fail(encodeError("GeoTIFF"));
    return std::move(memory.bytes);
}

} // namespace

// The picture's last component is declared as alpha: two components make grey and alpha, four RGB
// and alpha. Its size must match the grid's, because the rows are counted by the grid.
tulma::Result<std::vector<uint8_t>, MapError> geoTiffOf(const MapPicture& picture,
                                                        const MapGrid& grid) {
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
    return writeTiff(
        grid, picture.components, 8, SAMPLEFORMAT_UINT, true,
        [&](int row) { return picture.pixels.data() + static_cast<std::size_t>(row) * rowBytes; },
        nullptr);
}

tulma::Result<std::vector<uint8_t>, MapError> geoTiffOf(const MapValues& values,
                                                        const MapGrid& grid) {
    // One buffer serves all rows; writeTiff() copies it before asking for the next.
    std::vector<float> row(static_cast<std::size_t>(values.width));
    char noData[32];
    // The tag's text is made from the same constant that fills the cells, so that a reader can
    // match the two.
    std::snprintf(noData, sizeof noData, "%g", static_cast<double>(kNoData));
    return writeTiff(
        grid, 1, 32, SAMPLEFORMAT_IEEEFP, false,
        [&](int y) {
            const float* from = values.values.data() + static_cast<std::size_t>(y) * values.width;
            for (std::size_t x = 0; x < row.size(); ++x)
                row[x] = std::isnan(from[x]) ? kNoData : from[x];
            return static_cast<const void*>(row.data());
        },
        noData);
}

// Rows are handed over straight from `numbers`, which must hold grid.width * grid.height entries,
// row after row from the north.
tulma::Result<std::vector<uint8_t>, MapError> geoTiffOf(const std::vector<uint16_t>& numbers,
                                                        const MapGrid& grid) {
    return writeTiff(
        grid, 1, 16, SAMPLEFORMAT_UINT, false,
        [&](int row) {
            return static_cast<const void*>(numbers.data() +
                                            static_cast<std::size_t>(row) * grid.width);
        },
        "0");
}

tulma::Result<std::vector<uint8_t>, MapError> pngOf(const MapPicture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return tulma::fail(encodeError("PNG"));
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> bytes;
    // With no error handler given, libpng reports an error by jumping back here, where setjmp then
    // returns non-zero. Failures in the calls below therefore end in this branch, which frees both
    // structs.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return tulma::fail(encodeError("PNG"));
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    // Four components are written as RGB and alpha, else as grey and alpha, so the picture must
    // have four or two for its rows to match what libpng reads.
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8,
                 picture.components == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A map is mostly smooth or empty: a quick deflate of each row less the one above makes
    // nearly the smallest file.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
    for (int row = 0; row < picture.height; ++row) {
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() +
                                                 static_cast<std::size_t>(row) * rowBytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A world file places the first cell's centre, while the grid holds its corner, hence the half
// cells. With 1000 m cells, left 0 and top 5000, the lines are 1000, 0, 0, -1000, 500 and 4500.
std::string worldFileOf(const MapGrid& grid) {
    char text[256];
    std::snprintf(text, sizeof text, "%.10g\n0\n0\n%.10g\n%.10g\n%.10g\n", grid.cellMetres,
                  -grid.cellMetres, grid.left + 0.5 * grid.cellMetres,
                  grid.top - 0.5 * grid.cellMetres);
    return text;
}

std::string worldFileNameOf(const std::string& png) {
    const std::size_t dot = png.find_last_of('.');
    const std::size_t slash = png.find_last_of('/');
    // A dot before the last slash belongs to a directory: "maps.d/pass" becomes "maps.d/pass.pgw",
    // not "maps.pgw".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return png + ".pgw";
    return png.substr(0, dot) + ".pgw";
}

} // namespace maps

namespace maps {

bool isGeoTiffName(std::string_view name) {
    // Only the name's letters are lowered, so `ending` must be given in lower case.
    auto endsWith = [&](std::string_view ending) {
        if (name.size() < ending.size()) return false;
        std::string_view tail = name.substr(name.size() - ending.size());
        for (std::size_t i = 0; i < ending.size(); ++i) {
            // The cast matters for bytes above 127: tolower is undefined for negative values.
            if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
        }
        return true;
    };
    return endsWith(".tif") || endsWith(".tiff");
}

} // namespace maps
