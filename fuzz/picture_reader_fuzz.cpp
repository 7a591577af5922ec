// Fuzz target: the PNG and PGM readers over any bytes, as tulma-png and tulma-synth read a
// picture: told apart by the first bytes, the rest from a stream. A picture that comes out
// has the size it says, within the limits; anything else is refused with a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "picture_files/pgm_file.h"
#include "picture_files/png_file.h"

using images::PictureLimits;

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "picture reader fuzz: %s\n", what);
    std::abort();
}

struct ClosedFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const PictureLimits limits{4096, 4096, 1 << 22};
    const std::size_t first = std::min(size, picture_files::kPngSignatureBytes);
    std::span<const uint8_t> firstBytes(data, first);
    // The rest as a stream; fmemopen takes no empty buffer, so an empty rest is one byte
    // that is read at once.
    std::string rest(reinterpret_cast<const char*>(data) + first, size - first);
    const bool nothingAfter = rest.empty();
    if (nothingAfter) rest.push_back('\0');
    std::unique_ptr<std::FILE, ClosedFile> file(fmemopen(rest.data(), rest.size(), "rb"));
    require(file != nullptr, "fmemopen failed");
    if (nothingAfter) std::fgetc(file.get());
    using picture_files::looksLikePgm, picture_files::looksLikePng;
    if (!looksLikePng(firstBytes) && !looksLikePgm(firstBytes)) return 0;
    auto picture = looksLikePng(firstBytes)
                       ? picture_files::decodePng(firstBytes, file.get(), limits)
                       : picture_files::decodePgm(firstBytes, file.get(), limits);
    if (!picture) {
        require(!picture.error().message.empty(), "a picture was refused without a reason");
        return 0;
    }
    require(picture->width > 0 && picture->height > 0, "a picture of no size");
    require(picture->width <= limits.width && picture->height <= limits.height,
            "a picture beyond the limits");
    require(picture->pixels.size() == static_cast<std::size_t>(picture->width) *
                                          static_cast<std::size_t>(picture->height),
            "a picture whose pixels are not its width times its height");
    return 0;
}
