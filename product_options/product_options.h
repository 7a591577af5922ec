#pragma once

#include <span>
#include <string>
#include <vector>

#include "products/picture_products.h"
#include "result/result.h"
#include "startup/command_line_options.h"

// The products' options, read alike by every tool that makes pictures of APT lines: --telemetry,
// --satellite, --product, --denoise, --date, --temperature-csv, --rotate, --flip, --mirror,
// --equalize and --gamma. The half of the line and --normalize are each tool's own.
namespace products {

std::span<const startup::KnownOption> productOptions();

// `options` and the products' options, in one table.
std::vector<startup::KnownOption> withProductOptions(std::span<const startup::KnownOption> options);

// The lines of --help that tell them.
std::string productOptionsHelp();

// A value the products' options refuse; the message is the tools' whole message.
struct ProductOptionError {
    std::string message;
};

// Reads one option into `settings`, or into `temperatureCsv` for --temperature-csv: true when
// it is one of the products' options, false when it is none of them.
tulma::Result<bool, ProductOptionError> readProductOption(const startup::GivenOption& option,
                                                          ProductSettings& settings,
                                                          std::string& temperatureCsv);

} // namespace products
