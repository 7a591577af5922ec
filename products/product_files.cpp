#include "products/product_files.h"

#include <charconv>
#include <cmath>

#include "picture_files/png_file.h"

namespace products {

tulma::Result<void, picture_files::PictureError>
writeProductPicture(outputs::OutputFile& output, const PictureProducts& products,
                    unsigned threads) {
    using picture_files::writePng;
    if (products.colour) return writePng(output, *products.colour, threads);
    if (!products.palette.empty())
        return writePng(output, products.grey, products.palette, threads);
    return writePng(output, products.grey, threads);
}

tulma::Result<void, outputs::OutputError> writeTemperatureCsv(outputs::OutputFile& output,
                                                              const TemperatureTable& table) {
    std::string line;
    for (int y = 0; y < table.lines; ++y) {
        line.clear();
        for (int x = 0; x < table.width; ++x) {
            double kelvin =
                table.kelvin[static_cast<std::size_t>(y) * static_cast<std::size_t>(table.width) +
                             static_cast<std::size_t>(x)];
            if (x > 0) line += ',';
            if (std::isfinite(kelvin)) {
                char figure[32];
                auto written = std::to_chars(figure, figure + sizeof figure, kelvin,
                                             std::chars_format::fixed, 2);
                line.append(figure, written.ptr);
            }
        }
        line += '\n';
        if (auto written = output.write(line.data(), line.size()); !written) return written;
    }
    return {};
}

} // namespace products
