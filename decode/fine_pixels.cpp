#include "decode/fine_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <cstring>
#include <system_error>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace decode {

namespace {

constexpr float kCentre = 128.0f;

// The dither: a share of a level in [0, 1) for each pixel by its place in the stream, from a
// fixed sequence, so that the same recording always gives the same pixels. The table runs on
// past its length by a piece, so that a piece read from any place is the sequence's.
constexpr std::size_t kDitherLength = 4096, kPiece = 16;
using DitherTable = std::array<float, kDitherLength + kPiece>;

const DitherTable& ditherTable() {
    static const DitherTable table = [] {
        DitherTable made{};
        uint32_t state = 0x9e3779b9u; // xorshift32
        for (std::size_t i = 0; i < kDitherLength; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            made[i] = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
        }
        std::copy_n(made.begin(), kPiece, made.begin() + kDitherLength);
        return made;
    }();
    return table;
}

uint8_t pixelOf(float first, float second, float centre, float factor, bool invert, float dither) {
    const float a = first - centre, b = second - centre;
    float value = std::sqrt(a * a + b * b) * factor + dither;
    value = value < 255.0f ? value : 255.0f;
    const auto whole = static_cast<uint8_t>(value);
    return invert ? static_cast<uint8_t>(255 - whole) : whole;
}

std::size_t ditherPlace(int64_t pixel) { return static_cast<std::size_t>(pixel) % kDitherLength; }

// Pixel k of `count`, the stream's pixel firstPixel + k, from samples k and k + 1 (`samples`
// holds count + 1); the loops for the plain processor (SSE2, four at a time) and for AVX2
// (eight), the same operations on each pixel, so the same pixels.
void pixelsPlain(const float* samples, std::size_t count, float centre, float factor, bool invert,
                 int64_t firstPixel, uint8_t* into) {
    const float* dither = ditherTable().data();
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 middle = _mm_set1_ps(centre), scale = _mm_set1_ps(factor),
                 top = _mm_set1_ps(255.0f);
    const __m128i flip = _mm_set1_epi8(invert ? static_cast<char>(0xff) : 0);
    for (; k + kPiece <= count; k += kPiece) {
        const float* shares = dither + ditherPlace(firstPixel + static_cast<int64_t>(k));
        __m128i words[4];
        for (std::size_t part = 0; part < 4; ++part) {
            const float* at = samples + k + 4 * part;
            const __m128 a = _mm_sub_ps(_mm_loadu_ps(at), middle);
            const __m128 b = _mm_sub_ps(_mm_loadu_ps(at + 1), middle);
            const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)));
            const __m128 value =
                _mm_add_ps(_mm_mul_ps(root, scale), _mm_loadu_ps(shares + 4 * part));
            words[part] = _mm_cvttps_epi32(_mm_min_ps(value, top));
        }
        const __m128i low = _mm_packs_epi32(words[0], words[1]);
        const __m128i high = _mm_packs_epi32(words[2], words[3]);
        const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(low, high), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k), bytes);
    }
#endif
    for (; k < count; ++k) {
        into[k] = pixelOf(samples[k], samples[k + 1], centre, factor, invert,
                          dither[ditherPlace(firstPixel + static_cast<int64_t>(k))]);
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void pixelsAvx2(const float* samples, std::size_t count,
                                                float centre, float factor, bool invert,
                                                int64_t firstPixel, uint8_t* into) {
    const float* dither = ditherTable().data();
    const __m256 middle = _mm256_set1_ps(centre), scale = _mm256_set1_ps(factor),
                 top = _mm256_set1_ps(255.0f);
    const __m128i flip = _mm_set1_epi8(invert ? static_cast<char>(0xff) : 0);
    std::size_t k = 0;
    for (; k + kPiece <= count; k += kPiece) {
        const float* shares = dither + ditherPlace(firstPixel + static_cast<int64_t>(k));
        __m128i halves[4];
        for (std::size_t part = 0; part < 2; ++part) {
            const float* at = samples + k + 8 * part;
            const __m256 a = _mm256_sub_ps(_mm256_loadu_ps(at), middle);
            const __m256 b = _mm256_sub_ps(_mm256_loadu_ps(at + 1), middle);
            const __m256 root =
                _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b)));
            const __m256 value =
                _mm256_add_ps(_mm256_mul_ps(root, scale), _mm256_loadu_ps(shares + 8 * part));
            const __m256i words = _mm256_cvttps_epi32(_mm256_min_ps(value, top));
            halves[2 * part] = _mm256_castsi256_si128(words);
            halves[2 * part + 1] = _mm256_extracti128_si256(words, 1);
        }
        const __m128i low = _mm_packs_epi32(halves[0], halves[1]);
        const __m128i high = _mm_packs_epi32(halves[2], halves[3]);
        const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(low, high), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k), bytes);
    }
    pixelsPlain(samples + k, count - k, centre, factor, invert,
                firstPixel + static_cast<int64_t>(k), into + k);
}
#endif

void pixelsOf(const float* samples, std::size_t count, float centre, float factor, bool invert,
              int64_t firstPixel, uint8_t* into) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return pixelsAvx2(samples, count, centre, factor, invert, firstPixel, into);
#endif
    pixelsPlain(samples, count, centre, factor, invert, firstPixel, into);
}

// The sum of `count` samples, in eight running sums at once (each of a few thousand samples of
// at most 255, well within a float's whole numbers) added up at the end.
double sumOf(const float* samples, std::size_t count) {
    std::size_t k = 0;
    double sum = 0;
#if defined(__SSE2__)
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    for (; k + 8 <= count; k += 8) {
        low = _mm_add_ps(low, _mm_loadu_ps(samples + k));
        high = _mm_add_ps(high, _mm_loadu_ps(samples + k + 4));
    }
    alignas(16) float lanes[8];
    _mm_store_ps(lanes, low);
    _mm_store_ps(lanes + 4, high);
    for (float lane : lanes) sum += lane;
#endif
    for (; k < count; ++k) sum += samples[k];
    return sum;
}

} // namespace

FinePixels::FinePixels(int scale, bool invert, long blockSamples, Onward onward)
    : factor_(static_cast<float>(scale / std::sqrt(2.0 * kCentre * kCentre))), invert_(invert),
      blockSamples_(static_cast<std::size_t>(blockSamples)), onward_(std::move(onward)) {
    try {
        maker_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        // No thread to be had: the pixels are made as they are asked for.
    }
}

FinePixels::~FinePixels() {
    try {
        finish();
    } catch (...) {
        // What handing on threw is the caller's to hear from finish(); here it is too late.
    }
}

void FinePixels::append(std::span<const float> samples) {
    while (!samples.empty()) {
        std::span<float> into = room(samples.size());
        std::copy_n(samples.begin(), into.size(), into.begin());
        keep(into.size());
        samples = samples.subspan(into.size());
    }
}

// Only the engine's thread adds blocks and fills the last one; the maker reads a block's samples
// up to what `filled` said under the lock, which are not written again.
FinePixels::Block& FinePixels::openBlock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (blocks_.empty() || blocks_.back()->filled == blockSamples_) {
        // Where the pixels are handed on more slowly than the engine reads (the line finder
        // holding them up), the engine waits: the blocks held stay a few.
        if (maker_.joinable())
            done_.wait(lock, [this] { return blocks_.size() < kMostBlocks || thrown_; });
        if (thrown_) blocks_.clear(); // nothing more is handed on: finish() tells why
        auto block = std::make_unique<Block>();
        block->samples.resize(blockSamples_ + 1);
        block->samples[0] = lastOfBlocks_;
        blocks_.push_back(std::move(block));
        ++blocksCreated_;
    }
    return *blocks_.back();
}

std::span<float> FinePixels::room(std::size_t count) {
    Block& block = openBlock();
    std::lock_guard<std::mutex> lock(mutex_);
    return {block.samples.data() + 1 + block.filled, std::min(count, blockSamples_ - block.filled)};
}

void FinePixels::keep(std::size_t kept) {
    if (kept == 0) return;
    bool whole = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Block& block = *blocks_.back();
        // The stream's first pixel has no sample before it: the first sample stands in.
        if (!anySample_) block.samples[0] = block.samples[1];
        anySample_ = true;
        block.filled += kept;
        whole = block.filled == blockSamples_;
        if (whole) lastOfBlocks_ = block.samples[blockSamples_];
    }
    if (whole) work_.notify_one();
}

void FinePixels::ask(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    asked_ += static_cast<int64_t>(count);
    if (maker_.joinable()) {
        lock.unlock();
        work_.notify_one();
    } else {
        handOn(lock);
    }
}

void FinePixels::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_) return;
    ended_ = true;
    if (maker_.joinable()) {
        lock.unlock();
        work_.notify_one();
        maker_.join();
        if (thrown_) std::rethrow_exception(thrown_);
    } else {
        handOn(lock);
    }
}

void FinePixels::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    try {
        for (;;) {
            handOn(lock);
            if (ended_ && givenOn_ == asked_) return;
            work_.wait(lock);
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        thrown_ = std::current_exception();
        done_.notify_all();
    }
}

void FinePixels::handOn(std::unique_lock<std::mutex>& lock) {
    const auto perBlock = static_cast<int64_t>(blockSamples_);
    while (givenOn_ < asked_) {
        const int64_t number = givenOn_ / perBlock;
        const auto at = static_cast<std::size_t>(givenOn_ - number * perBlock);
        const std::size_t run = static_cast<std::size_t>(
            std::min<int64_t>(perBlock - static_cast<int64_t>(at), asked_ - givenOn_));
        Block* block =
            blocks_.empty() || number - firstBlock_ >= static_cast<int64_t>(blocks_.size())
                ? nullptr
                : blocks_[static_cast<std::size_t>(number - firstBlock_)].get();
        const std::size_t filled = block ? block->filled : 0;
        const float standIn = lastOfBlocks_;
        // A block is made whole once its samples are in, or at the end as far as they go.
        if (filled < blockSamples_ && !ended_) return;
        lock.unlock();
        pixels_.resize(run);
        if (block == nullptr) {
            // Past every sample: the last one (or none: the centre) stands in.
            std::fill(pixels_.begin(), pixels_.end(),
                      pixelOf(standIn, standIn, standIn, factor_, invert_, 0.0f));
        } else {
            // The engine takes each block's mean off, rounded to a step; here the mean itself, of
            // the block's samples that are in. Past them the last one stands in.
            if (!block->centred) {
                block->centred = true;
                block->centre = filled == 0
                                    ? kCentre
                                    : static_cast<float>(sumOf(block->samples.data() + 1, filled) /
                                                         static_cast<double>(filled));
            }
            if (filled < blockSamples_) {
                std::fill(block->samples.begin() + static_cast<std::ptrdiff_t>(filled) + 1,
                          block->samples.end(), block->samples[filled]);
            }
            pixelsOf(block->samples.data() + at, run, block->centre, factor_, invert_, givenOn_,
                     pixels_.data());
        }
        onward_(pixels_);
        lock.lock();
        givenOn_ += static_cast<int64_t>(run);
        if (block != nullptr && at + run == blockSamples_) {
            blocks_.pop_front();
            ++firstBlock_;
            done_.notify_all();
        }
    }
}

} // namespace decode
