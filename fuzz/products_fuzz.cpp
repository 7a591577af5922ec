// Fuzz target: the picture products over random pictures of APT lines (2080 words, 1 to 600
// lines, the words the input's own, repeated) with the settings the first bytes choose. Each
// either makes its picture, of the size it says, or refuses with a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "apt/apt_format.h"
#include "products/picture_products.h"
#include "products/visible_figures.h"

using images::GreyPicture;

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "products fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    using namespace products;
    ProductSettings settings;
    const uint8_t choice = data[0], more = data[1];
    settings.product = static_cast<Product>(choice % 4);
    settings.satellite =
        choice / 4 % 4 == 3 ? std::nullopt : std::optional(static_cast<Satellite>(choice / 4 % 4));
    settings.telemetry = choice & 0x10;
    settings.normalize = choice & 0x20;
    settings.keepTemperatures = choice & 0x40;
    settings.equalize = choice & 0x80;
    settings.orientation = {static_cast<bool>(more & 1), static_cast<bool>(more & 2),
                            static_cast<bool>(more & 4)};
    settings.half = static_cast<PictureHalf>(more / 8 % 3);
    settings.gamma = more & 0x80 ? 0.1 + (data[2] % 100) / 10.0 : 1.0;
    settings.denoise = static_cast<Denoise>(data[2] / 16 % 3);
    settings.denoiseAsked = data[2] & 0x40;
    if (data[2] & 1) settings.passDate = dateOfText(data[2] & 2 ? "2001-01-01" : "2019-12-01");
    const int lines = 1 + (data[3] << 8 | data[4]) % 600;

    GreyPicture picture;
    picture.width = apt::kWordsPerLine;
    picture.height = lines;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                          static_cast<std::size_t>(lines));
    const uint8_t* words = data + 5;
    const std::size_t count = size - 5;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = words[i % count];

    auto made = makeProducts(std::move(picture), settings);
    if (!made) {
        require(!made.error().message.empty(), "a product refused without a reason");
        return 0;
    }
    const PictureProducts& products = *made;
    require(products.width() > 0 && products.height() > 0, "a product of no size");
    if (products.colour) {
        require(products.colour->pixels.size() ==
                    static_cast<std::size_t>(products.colour->width) *
                        static_cast<std::size_t>(products.colour->height) * 3,
                "a colour picture whose pixels are not its width times its height");
    } else {
        require(products.grey.pixels.size() == static_cast<std::size_t>(products.grey.width) *
                                                   static_cast<std::size_t>(products.grey.height),
                "a grey picture whose pixels are not its width times its height");
    }
    if (products.temperatures) {
        const TemperatureTable& table = *products.temperatures;
        require(table.kelvin.size() ==
                    static_cast<std::size_t>(table.width) * static_cast<std::size_t>(table.lines),
                "a temperature table whose values are not its width times its lines");
    }
    return 0;
}
