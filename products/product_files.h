#pragma once

#include <string>

#include "outputs/output_file.h"
#include "picture_files/picture_error.h"
#include "products/picture_products.h"
#include "result/result.h"

// The files the products go into, written into outputs that the tools open and put in place.
namespace products {

// The colour picture where there is one, else the grey one, as a PNG compressed by up to
// `threads` threads.
tulma::Result<void, picture_files::PictureError>
writeProductPicture(outputs::OutputFile& output, const PictureProducts& products,
                    unsigned threads = 1);

// A line of comma-separated kelvin (two decimals) for each picture line; an empty field where a
// word stands for no temperature.
tulma::Result<void, outputs::OutputError> writeTemperatureCsv(outputs::OutputFile& output,
                                                              const TemperatureTable& table);

} // namespace products
