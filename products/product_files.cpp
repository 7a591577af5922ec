#include "products/product_files.h"

#include <cmath>
#include <cstdio>

#include "apt/atomic_output.h"
#include "apt/png_file.h"

namespace products {

std::string writeProductPicture(const std::filesystem::path& name, const PictureProducts& products) {
    return writeFileAtomically(name, [&](std::FILE* file) {
        return products.colour ? writePng(file, *products.colour) : writePng(file, products.grey);
    });
}

std::string writeTemperatureCsv(const std::filesystem::path& name, const TemperatureTable& table) {
    return writeFileAtomically(name, [&](std::FILE* file) {
        for (int y = 0; y < table.lines; ++y) {
            for (int x = 0; x < table.width; ++x) {
                double kelvin = table.kelvin[static_cast<std::size_t>(y) * static_cast<std::size_t>(table.width) + static_cast<std::size_t>(x)];
                if (x > 0 && std::fputc(',', file) == EOF) return false;
                if (std::isfinite(kelvin) && std::fprintf(file, "%.2f", kelvin) < 0) return false;
            }
            if (std::fputc('\n', file) == EOF) return false;
        }
        return std::fflush(file) == 0;
    });
}

} // namespace products
