#include "decode/byte_tally.h"

namespace decode {

void ByteTally::add(std::span<const uint8_t> bytes) {
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts_[0][bytes[i]];
        ++counts_[1][bytes[i + 1]];
        ++counts_[2][bytes[i + 2]];
        ++counts_[3][bytes[i + 3]];
    }
    for (; i < size; ++i) ++counts_[i % 4][bytes[i]];
    total_ += static_cast<int64_t>(size);
}

uint8_t ByteTally::commonest() const {
    int best = 0;
    int64_t most = countOf(0);
    for (int value = 1; value < 256; ++value) {
        const int64_t count = countOf(static_cast<uint8_t>(value));
        if (count > most) {
            best = value;
            most = count;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace decode
