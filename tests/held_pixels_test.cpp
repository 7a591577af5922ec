#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "demod/held_pixels.h"
#include "demod/memory_stream.h"

namespace {

constexpr std::size_t kMemory = 10000;

std::vector<uint8_t> numbered(std::size_t from, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((from + i) % 251);
    return bytes;
}

// Takes up to `count` of the oldest pixels, in order.
std::vector<uint8_t> take(HeldPixels& held, std::size_t count) {
    std::vector<uint8_t> taken;
    while (taken.size() < count && !held.empty()) {
        auto oldest = held.oldest();
        EXPECT_TRUE(oldest.has_value());
        if (!oldest) break;
        std::size_t n = std::min(count - taken.size(), oldest->size());
        taken.insert(taken.end(), oldest->begin(),
                     oldest->begin() + static_cast<std::ptrdiff_t>(n));
        held.pop(n);
    }
    return taken;
}

TEST(HeldPixels, GivesBackEveryPixelInOrderAcrossMemoryAndSpill) {
    // Pushes and takes of every size, against a plain queue; the pile grows far past the memory
    // and shrinks back to nothing more than once.
    std::mt19937 random(7);
    int spillsOpened = 0;
    HeldPixels held(
        [&] {
            ++spillsOpened;
            return std::make_unique<MemoryStream>();
        },
        kMemory);
    std::deque<uint8_t> model;
    std::size_t produced = 0;
    for (int round = 0; round < 400; ++round) {
        const bool growing = (round / 100) % 2 == 0;
        const std::size_t pushCount = random() % (growing ? 9000 : 3000);
        const std::vector<uint8_t> bytes = numbered(produced, pushCount);
        produced += pushCount;
        ASSERT_TRUE(held.push(bytes.data(), bytes.size()));
        model.insert(model.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(held.size(), model.size());

        const std::size_t takeCount = random() % (growing ? 3000 : 9000);
        const std::vector<uint8_t> taken = take(held, takeCount);
        ASSERT_EQ(taken,
                  std::vector<uint8_t>(model.begin(),
                                       model.begin() + static_cast<std::ptrdiff_t>(taken.size())));
        ASSERT_EQ(taken.size(), std::min(takeCount, model.size()));
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(taken.size()));
        ASSERT_EQ(held.empty(), model.empty());
    }
    EXPECT_EQ(spillsOpened, 1) << "the spill is opened once, when the memory first overflows";
}

TEST(HeldPixels, WhatFitsInMemoryNeedsNoSpill) {
    int spillsOpened = 0;
    HeldPixels held(
        [&] {
            ++spillsOpened;
            return std::unique_ptr<ByteStream>();
        },
        kMemory);
    for (int i = 0; i < 20; ++i) {
        const std::vector<uint8_t> bytes = numbered(0, kMemory / 2);
        ASSERT_TRUE(held.push(bytes.data(), bytes.size()));
        EXPECT_EQ(take(held, kMemory / 2), bytes);
    }
    EXPECT_EQ(spillsOpened, 0);
}

enum class Spill { None, Full, Unreadable };

struct FailureCase {
    std::string name;
    Spill spill;
    bool pushed;   // the push beyond the memory is taken
    bool readable; // and comes back
};

TEST(HeldPixels, ASpillThatCannotBeHadOrUsedIsReported) {
    const FailureCase cases[] = {
        {"no spill can be opened", Spill::None, false, true},
        {"the spill takes no byte", Spill::Full, false, true},
        {"the spill cannot be read back", Spill::Unreadable, true, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPixels held(
            [&]() -> std::unique_ptr<ByteStream> {
                if (c.spill == Spill::None) return nullptr;
                auto stream = std::make_unique<MemoryStream>();
                if (c.spill == Spill::Full) stream->limitWrites(0);
                if (c.spill == Spill::Unreadable) stream->failReads();
                return stream;
            },
            kMemory);
        const std::vector<uint8_t> first = numbered(0, kMemory), second = numbered(kMemory, 100);
        ASSERT_TRUE(held.push(first.data(), first.size())) << "the memory takes its own share";
        EXPECT_EQ(held.push(second.data(), second.size()), c.pushed);
        EXPECT_EQ(take(held, kMemory), first) << "what memory holds stays good";
        if (c.pushed) {
            EXPECT_EQ(held.oldest().has_value(), c.readable);
        }
    }
}

} // namespace
