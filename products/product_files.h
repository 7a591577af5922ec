#pragma once

#include <filesystem>
#include <string>

#include "products/picture_products.h"

// The files the products go into, each written whole under a temporary name and then renamed.
namespace products {

// The colour picture where there is one, else the grey one, as a PNG. An empty text on success,
// otherwise the reason.
std::string writeProductPicture(const std::filesystem::path& name, const PictureProducts& products);

// A line of comma-separated kelvin (two decimals) for each picture line; an empty field where a
// word stands for no temperature.
std::string writeTemperatureCsv(const std::filesystem::path& name, const TemperatureTable& table);

} // namespace products
