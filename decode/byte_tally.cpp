#include "decode/byte_tally.h"

uint8_t ByteTally::commonest() const {
    int best = 0;
    for (int value = 1; value < 256; ++value) {
        if (counts_[value] > counts_[best]) best = value;
    }
    return static_cast<uint8_t>(best);
}
