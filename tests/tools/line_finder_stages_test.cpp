// The line finder's stages one by one, on streams built here whose answers are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "lines/line_cutter.h"
#include "lines/line_finder.h"
#include "lines/line_fit.h"
#include "lines/line_period.h"
#include "lines/noise_measure.h"
#include "lines/peak_vertex.h"
#include "lines/straightening.h"
#include "lines/stream_window.h"
#include "lines/sync_correlator.h"
#include "lines/weighed_sums.h"
#include "lines/word_resampler.h"
#include "threads/thread_team.h"

using lines::findLinePeriod;
using lines::findRepeat;
using lines::FoundLine;
using lines::kClearRepeat;
using lines::LineCutter;
using lines::LineFailure;
using lines::LineFinder;
using lines::LineFinderSettings;
using lines::LineLayout;
using lines::LineNoise;
using lines::LineReport;
using lines::LineSink;
using lines::lockOnSyncs;
using lines::makeSyncCorrelator;
using lines::makeWordKernel;
using lines::measureNoise;
using lines::PixelSpan;
using lines::PixelStretch;
using lines::pixelsWeighed;
using lines::Repeat;
using lines::resampleLine;
using lines::scoreAt;
using lines::scoreEveryPosition;
using lines::scoreWholePositions;
using lines::straightStart;
using lines::StreamWindow;
using lines::swingAt;
using lines::SyncCorrelator;
using lines::SyncCourse;
using lines::SyncLine;
using lines::vertexOffset;
using lines::WordKernel;
using threads::ThreadTeam;

namespace {

// Sync A as the APT format lays it out, drawn here without the code under test: four black
// words, seven cycles of a 1040 Hz square wave (two white words and two black, at 4160 words a
// second), seven black words; 39 words in all.
constexpr int kSyncAWords = 39;
constexpr int kSyncACycles = 7;

// The length of [from, to) that lies within the pixel [pixel, pixel + 1).
double overlap(double from, double to, long pixel) {
    const double left = static_cast<double>(pixel);
    return std::max(0.0, std::min(to, left + 1.0) - std::max(from, left));
}

// A stream of APT-like lines: Sync A (black 20, white 200) beginning at `offset + line * period`,
// its words period / 2080 pixels wide, laid on noise of spread `noise` around 100, with the sync
// left out of the lines in `missing`. Each pixel is the mean of the level over its width: the
// share of it that each white word and the sync's black cover, from the words' edges.
std::vector<uint8_t> syncStream(long lines, double offset, double period, double noise,
                                const std::vector<long>& missing = {}, uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0.0, noise);
    auto length = static_cast<std::size_t>(offset + period * static_cast<double>(lines) + period);
    std::vector<double> values(length, 100.0);
    const double wordWidth = period / 2080.0;
    for (long line = 0; line < lines; ++line) {
        if (std::find(missing.begin(), missing.end(), line) != missing.end()) continue;
        const double start = offset + period * static_cast<double>(line),
                     end = start + kSyncAWords * wordWidth;
        for (auto pixel = static_cast<long>(std::floor(start)); static_cast<double>(pixel) < end;
             ++pixel) {
            double white = 0;
            for (int cycle = 0; cycle < kSyncACycles; ++cycle) {
                const double from = start + (4 + 4 * cycle) * wordWidth;
                white += overlap(from, from + 2 * wordWidth, pixel);
            }
            const double sync = overlap(start, end, pixel);
            double& v = values[static_cast<std::size_t>(pixel)];
            v = v * (1.0 - sync) + 20.0 * (sync - white) + 200.0 * white;
        }
    }
    std::vector<uint8_t> pixels(length);
    for (std::size_t i = 0; i < length; ++i) {
        pixels[i] =
            static_cast<uint8_t>(std::lround(std::clamp(values[i] + spread(random), 0.0, 255.0)));
    }
    return pixels;
}

std::vector<uint8_t> noiseStream(std::size_t length, uint32_t seed = 3) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(length);
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    return pixels;
}

// What the finder gives for a stream pushed in chunks of `chunk` pixels.
struct Found {
    LineReport report;
    std::vector<std::vector<uint8_t>> lines;
    long mostHeld = 0;
};

Found findLines(std::span<const uint8_t> pixels, std::size_t chunk = 65536,
                LineLayout layout = LineLayout::AptWords, unsigned threads = 1) {
    LineFinderSettings settings;
    settings.layout = layout;
    settings.threads = threads;
    LineFinder finder(settings);
    Found found;
    LineSink keep = [&](const FoundLine& line) {
        EXPECT_EQ(line.number, static_cast<long>(found.lines.size()));
        found.lines.emplace_back(line.values.begin(), line.values.end());
    };
    for (std::size_t at = 0; at < pixels.size(); at += chunk) {
        finder.push(pixels.subspan(at, std::min(chunk, pixels.size() - at)), keep);
        found.mostHeld = std::max(found.mostHeld, finder.held());
    }
    found.report = finder.finish(keep);
    return found;
}

TEST(StreamWindow, HoldsTheStretchStillNeededAndTakesTheNearestPixelOutside) {
    StreamWindow window;
    std::vector<uint8_t> pixels(300);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 200 + 1);
    window.append(std::span(pixels).first(100));
    window.dropBefore(60);
    window.append(std::span(pixels).subspan(100));
    window.dropBefore(250);
    EXPECT_EQ(window.first(), 250);
    EXPECT_EQ(window.end(), 300);
    EXPECT_EQ(window.held(), 50);
    EXPECT_EQ(window.view(260, 3)[0], pixels[260]);
    // Before the stream the first pixel stands, after it the last.
    EXPECT_EQ(window.at(-5, 300), pixels.front());
    EXPECT_EQ(window.at(400, 300), pixels.back());
    std::vector<uint8_t> copied;
    window.copy(295, 10, 300, copied);
    const std::vector<uint8_t> expected = {pixels[295], pixels[296], pixels[297], pixels[298],
                                           pixels[299], pixels[299], pixels[299], pixels[299],
                                           pixels[299], pixels[299]};
    EXPECT_EQ(copied, expected);

    // A long stream, let go of as it comes: the pixels held move down now and then and keep
    // their places.
    StreamWindow along;
    std::vector<uint8_t> piece(70000);
    for (long at = 0; at < 4'000'000; at += static_cast<long>(piece.size())) {
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<uint8_t>((at + static_cast<long>(i)) * 7 % 251);
        along.append(piece);
        along.dropBefore(along.end() - 10000);
        ASSERT_EQ(along.held(), 10000);
        std::span<const uint8_t> held = along.view(along.first(), along.held());
        for (long i = 0; i < along.held(); i += 997)
            ASSERT_EQ(held[static_cast<std::size_t>(i)], (along.first() + i) * 7 % 251) << at;
    }
}

// The sums taken eight at a time agree with plain ones, for every length of run and tail, and
// for runs long enough to overflow 32 bits.
TEST(WeighedSums, AgreeWithPlainSums) {
    std::mt19937 random(11);
    std::vector<uint8_t> pixels(100);
    std::vector<int16_t> weights(100);
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    for (auto& w : weights) w = static_cast<int16_t>(static_cast<int>(random() % 16384) - 8192);
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 24, 25, 89, 100}) {
        SCOPED_TRACE(count);
        int32_t dot = 0, sum = 0, squares = 0;
        for (int k = 0; k < count; ++k) {
            dot += weights[static_cast<std::size_t>(k)] * pixels[static_cast<std::size_t>(k)];
            sum += pixels[static_cast<std::size_t>(k)];
            squares += pixels[static_cast<std::size_t>(k)] * pixels[static_cast<std::size_t>(k)];
        }
        EXPECT_EQ(lines::weighed::dot(pixels.data(), weights.data(), count), dot);
        lines::weighed::WeighedMoments m =
            lines::weighed::dotAndMoments(pixels.data(), weights.data(), count);
        EXPECT_EQ(m.dot, dot);
        EXPECT_EQ(m.moments.sum, sum);
        EXPECT_EQ(m.moments.squares, squares);
        // The sums along the pixels, sixteen at a time where the machine can, agree with one at a
        // time.
        long positions = static_cast<long>(pixels.size()) - count + 1;
        std::vector<int32_t> along(static_cast<std::size_t>(positions));
        lines::weighed::dotsAlong(pixels.data(), weights.data(), count, along.data(), positions);
        for (long p = 0; p < positions; ++p) {
            ASSERT_EQ(along[static_cast<std::size_t>(p)],
                      lines::weighed::dot(pixels.data() + p, weights.data(), count))
                << p;
        }
    }
    std::vector<int16_t> values(300001, 255);
    values.back() = -255;
    EXPECT_EQ(lines::weighed::dot(values.data(), values.data(), 300001), 300001L * 255 * 255);
    EXPECT_EQ(lines::weighed::dot(values.data(), values.data() + 1, 300000),
              299999L * 255 * 255 - 255 * 255);
}

// Both ways of taking the sums along the pixels, the plain loop and sixteen pixels at a time
// (which this machine may lack), give the sums of one product at a time, from every start and
// for odd numbers of positions and of weights, where the wide loop leaves tails of each size.
TEST(WeighedSums, BothWaysAlongGiveThePlainSums) {
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(211);
    std::vector<int16_t> weights(101);
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    for (auto& w : weights) w = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
    pixels[3] = 255;
    weights[0] = -32768; // the extremes of both
    bool wideRan = false;
    for (int count : {1, 7, 9, 15, 16, 17, 23, 25, 31, 33, 39, 41, 47, 101}) {
        for (long start : {0L, 1L, 3L}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", start " + std::to_string(start));
            const long positions =
                static_cast<long>(pixels.size()) - start - count + 1 - (count % 2 == 0 ? 1 : 0);
            std::vector<int32_t> expected(static_cast<std::size_t>(positions));
            for (long p = 0; p < positions; ++p) {
                int64_t sum = 0;
                for (int k = 0; k < count; ++k) {
                    sum += int64_t{weights[static_cast<std::size_t>(k)]} *
                           pixels[static_cast<std::size_t>(start + p + k)];
                }
                expected[static_cast<std::size_t>(p)] = static_cast<int32_t>(sum);
            }
            std::vector<int32_t> plain(static_cast<std::size_t>(positions), -1), wide = plain;
            lines::weighed::plainDotsAlong(pixels.data() + start, weights.data(), count,
                                           plain.data(), positions);
            EXPECT_EQ(plain, expected);
            if (lines::weighed::wideDotsAlong(pixels.data() + start, weights.data(), count,
                                              wide.data(), positions)) {
                wideRan = true;
                EXPECT_EQ(wide, expected);
            }
        }
    }
    if (!wideRan) std::printf("[ skipped  ] sixteen at a time: this machine has no AVX2\n");
}

TEST(LinePeriod, FindsAFractionalPeriodNearTheNominal) {
    for (double period : {4800.0, 4799.85, 4801.3, 4620.4, 5512.5}) {
        SCOPED_TRACE(period);
        auto found = findLinePeriod(syncStream(20, 300.0, period, 10.0));
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(*found, period, 0.5);
    }
}

TEST(LinePeriod, NeedsTwoLinesOfTheLongestPeriod) {
    std::vector<uint8_t> lines = syncStream(3, 0.0, 3840.0, 5.0);
    EXPECT_FALSE(findLinePeriod(std::span(lines).first(2 * 3840 - 1)).has_value());
    EXPECT_NEAR(findLinePeriod(std::span(lines).first(2 * 3840)).value_or(0), 3840.0, 0.5);
    EXPECT_FALSE(findLinePeriod({}).has_value());
    EXPECT_FALSE(findLinePeriod(std::vector<uint8_t>(20000, 5)).has_value());
}

// Far from the nominal period the stream's own repeat is still found, and noise shows none.
TEST(LinePeriod, FindsWhereAStreamRepeatsInstead) {
    for (double period : {24000.0, 22050.0, 5512.5}) {
        SCOPED_TRACE(period);
        auto repeat =
            findRepeat(syncStream(static_cast<long>(600000 / period), 10.0, period, 10.0));
        ASSERT_TRUE(repeat.has_value());
        EXPECT_NEAR(repeat->period, period, 1.0);
        EXPECT_GT(repeat->strength, kClearRepeat);
    }
    auto none = findRepeat(noiseStream(300000));
    EXPECT_LT(none.value_or(Repeat{}).strength, kClearRepeat);
    EXPECT_FALSE(findRepeat(std::vector<uint8_t>(300000, 7)).has_value());
}

TEST(SyncCorrelator, ScoresTheSyncHighestWhereItStarts) {
    std::vector<uint8_t> pixels = syncStream(3, 1234.25, 4800.0, 0.0);
    SyncCorrelator correlator = makeSyncCorrelator(4800.0);
    EXPECT_GT(scoreAt(correlator, pixels, 1234.25), 0.99);
    EXPECT_LT(scoreAt(correlator, pixels, 1234.25 + 2 * 4800.0 / 2080),
              -0.5); // half a cycle on: black for white
    EXPECT_LT(scoreAt(correlator, pixels, 3000.0), 0.5);
    EXPECT_EQ(scoreAt(correlator, pixels, -1.0), -1.0);
    EXPECT_EQ(scoreAt(correlator, pixels, static_cast<double>(pixels.size())), -1.0);
    std::vector<float> every = scoreEveryPosition(correlator, pixels);
    auto best = std::max_element(every.begin(), every.begin() + 4800) - every.begin();
    EXPECT_NEAR(static_cast<double>(best), 1234.25, 1.0);
    // Every position, across the blocks the sums are taken in, agrees with the score taken alone.
    for (std::size_t p = 0; p < every.size(); ++p)
        ASSERT_NEAR(every[p], scoreAt(correlator, pixels, static_cast<double>(p)), 1e-4) << p;
    // Scores taken together, at whole positions or sixteenths about one, are those taken alone,
    // the sixteenths before the stream's start and past its end among them.
    std::vector<double> whole(150);
    scoreWholePositions(correlator, pixels, 1200, whole);
    for (std::size_t k = 0; k < whole.size(); ++k)
        ASSERT_EQ(whole[k], scoreAt(correlator, pixels, 1200.0 + static_cast<double>(k))) << k;
    long last = static_cast<long>(pixels.size()) - correlator.length;
    for (long centre : {0L, 1234L, last}) {
        std::array<double, 2 * SyncCorrelator::kSteps + 1> fine{};
        scoreSixteenthsAround(correlator, pixels, centre, fine);
        for (int k = 0; k < static_cast<int>(fine.size()); ++k) {
            double at = static_cast<double>(centre) +
                        static_cast<double>(k - SyncCorrelator::kSteps) / SyncCorrelator::kSteps;
            ASSERT_EQ(fine[static_cast<std::size_t>(k)], scoreAt(correlator, pixels, at))
                << centre << " " << k;
        }
        EXPECT_EQ(fine.front() == -1.0, centre == 0);
        EXPECT_EQ(fine.back() == -1.0, centre == last);
    }
    // The sync swings from 20 to 200.
    EXPECT_NEAR(swingAt(correlator, pixels, 1234.25), 180.0, 2.0);
}

struct SyncCase {
    std::string name;
    double offset, period, noise;
    std::vector<long> missing;
};

// The finder locks on the syncs, fits their course and cuts every line at its sync.
TEST(LineFinder, FindsTheSyncsOfEveryLine) {
    const SyncCase cases[] = {
        {"straight", 100.0, 4800.0, 5.0, {}},
        {"skewed", 2000.5, 4801.2, 5.0, {}},
        {"slow, syncs lost", 4700.0, 4797.9, 5.0, {2, 3, 9}},
        {"noisy", 333.3, 4799.85, 30.0, {}},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        const long lines = 16;
        std::vector<uint8_t> pixels = syncStream(lines, c.offset, c.period, c.noise, c.missing);
        Found found = findLines(pixels);
        const LineReport& report = found.report;
        ASSERT_EQ(report.failure, LineFailure::None);
        EXPECT_NEAR(report.course.period, c.period, 0.02);
        // The first whole line is line 0; the stream's first sync may come a line in.
        long shift = static_cast<long>(std::lround((report.course.offset - c.offset) / c.period));
        EXPECT_NEAR(report.course.offset, c.offset + static_cast<double>(shift) * c.period, 0.2);
        long expectedFound = 0;
        ASSERT_EQ(report.syncs.size(), static_cast<std::size_t>(report.lines));
        for (const SyncLine& line : report.syncs) {
            bool missing =
                line.line + shift >= lines ||
                std::find(c.missing.begin(), c.missing.end(), line.line + shift) != c.missing.end();
            EXPECT_EQ(line.found, !missing) << "line " << line.line;
            if (line.found) {
                EXPECT_NEAR(line.position,
                            c.offset + c.period * static_cast<double>(line.line + shift), 0.3);
            }
            expectedFound += missing ? 0 : 1;
        }
        EXPECT_EQ(report.found, expectedFound);
        EXPECT_EQ(found.lines.size(), static_cast<std::size_t>(report.lines));
        EXPECT_EQ(report.width, apt::kWordsPerLine);
    }
}

TEST(LineFinder, FindsNothingInNoise) {
    struct Nothing {
        std::string name;
        std::vector<uint8_t> pixels;
        LineFailure failure;
    };
    const Nothing cases[] = {
        {"noise", noiseStream(30 * 4800), LineFailure::NoSync},
        {"one level", std::vector<uint8_t>(30 * 4800, 128), LineFailure::NoPeriod},
        {"two syncs are not a picture", syncStream(2, 10.0, 4800.0, 5.0), LineFailure::NoSync},
        {"shorter than two lines", syncStream(1, 10.0, 3000.0, 5.0), LineFailure::TooShort},
    };
    for (const Nothing& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findLines(c.pixels).report.failure, c.failure);
    }
}

// However the stream is cut into chunks, the same lines come out; and the finder holds a
// bounded stretch of it, not the stream.
TEST(LineFinder, GivesTheSameLinesWhateverTheChunksAndHoldsAFewLines) {
    std::vector<uint8_t> pixels = syncStream(400, 1500.0, 4799.85, 20.0, {5, 6, 7, 300});
    Found whole = findLines(pixels, pixels.size());
    ASSERT_EQ(whole.report.failure, LineFailure::None);
    EXPECT_GE(whole.report.lines, 399);
    for (std::size_t chunk : {std::size_t{1} << 16, std::size_t{4801}, std::size_t{977}}) {
        SCOPED_TRACE(chunk);
        Found parts = findLines(pixels, chunk);
        EXPECT_EQ(parts.lines, whole.lines);
        EXPECT_EQ(parts.report.found, whole.report.found);
        EXPECT_DOUBLE_EQ(parts.report.course.period, whole.report.course.period);
        // The first 120 lines, where the period and the syncs are first found, and then about
        // the 32 lines that the course looks ahead.
        EXPECT_LE(parts.mostHeld, 121 * 4800 + static_cast<long>(chunk));
    }
    EXPECT_LE(findLines(pixels, 4096).mostHeld, 121 * 4800 + 4096);
}

// The team takes every item once, whatever the items and the members, one round after
// another, each member's pieces one at a time; what a piece throws is thrown by the round, which
// still ends every other piece.
TEST(ThreadTeam, TakesEveryItemOnceAndThrowsWhatAPieceThrows) {
    for (unsigned members : {1u, 2u, 3u, 8u}) {
        ThreadTeam team(members);
        EXPECT_EQ(team.members(), members);
        for (std::size_t count : {0u, 1u, 2u, 5u, 1000u}) {
            SCOPED_TRACE(testing::Message() << members << " members, " << count << " items");
            std::vector<int> taken(count, 0);
            std::vector<int> inside(members, 0);
            std::atomic<int> strays{0}; // calls of a member outside the team or inside its own
            team.run(count, [&](std::size_t begin, std::size_t end, unsigned member) {
                if (member >= members || ++inside[member] != 1) {
                    ++strays;
                    return;
                }
                for (std::size_t i = begin; i < end; ++i) ++taken[i];
                --inside[member];
            });
            EXPECT_EQ(strays.load(), 0);
            EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), static_cast<long>(count));
        }
        std::vector<int> ended(9, 0);
        EXPECT_THROW(team.run(9,
                              [&](std::size_t begin, std::size_t end, unsigned) {
                                  for (std::size_t i = begin; i < end; ++i) {
                                      ended[i] = 1;
                                      if (i == 4) throw std::runtime_error("item 4");
                                  }
                              }),
                     std::runtime_error);
        // The piece that threw ended there and every other piece ran whole: with helpers, nine
        // items are eight or nine pieces, item 4 alone in its own; a team of one has one piece.
        EXPECT_EQ(std::count(ended.begin(), ended.begin() + 5, 1), 5);
        EXPECT_EQ(std::count(ended.begin() + 5, ended.end(), 1), members == 1 ? 0 : 4);
        // The team serves the next round as before.
        std::vector<int> again(7, 0);
        team.run(7, [&](std::size_t begin, std::size_t end, unsigned) {
            for (std::size_t i = begin; i < end; ++i) ++again[i];
        });
        EXPECT_EQ(std::count(again.begin(), again.end(), 1), 7);
    }
}

// The line period's search and the lock on the first syncs, shared by threads, give the same
// figures bit for bit, so the finder gives the same lines: on clean and noisy streams, one whose
// first stretch holds no sync (the lock tried again), and noise alone.
TEST(LineFinderThreads, FindTheSameLinesAsOneThread) {
    std::vector<uint8_t> late = noiseStream(125 * 4800, 11);
    std::vector<uint8_t> synced = syncStream(160, 900.0, 4800.37, 25.0, {1, 2});
    late.insert(late.end(), synced.begin(), synced.end());
    const struct {
        std::string name;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"clean, syncs lost", syncStream(200, 1500.0, 4799.85, 5.0, {5, 6, 7})},
        {"noisy and skewed", syncStream(150, 333.3, 4801.6, 45.0, {}, 9)},
        {"a first stretch without syncs", late},
        {"noise alone", noiseStream(130 * 4800)},
    };
    for (const auto& c : cases) {
        const std::span<const uint8_t> first = std::span<const uint8_t>(c.pixels).first(
            std::min<std::size_t>(c.pixels.size(), 120 * 4800));
        const Found alone = findLines(c.pixels);
        const auto period = findLinePeriod(first);
        for (unsigned threads : {2u, 5u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            ThreadTeam helpers(threads);
            const auto shared = findLinePeriod(first, {}, helpers);
            ASSERT_EQ(shared.has_value(), period.has_value());
            if (period) {
                EXPECT_EQ(*shared, *period);
                const auto lock = lockOnSyncs({first, 0}, *period);
                const auto sharedLock = lockOnSyncs({first, 0}, *period, {}, helpers);
                ASSERT_EQ(sharedLock.has_value(), lock.has_value());
                if (lock) {
                    EXPECT_EQ(sharedLock->course.offset, lock->course.offset);
                    EXPECT_EQ(sharedLock->course.period, lock->course.period);
                    EXPECT_EQ(sharedLock->found, lock->found);
                }
            }
            const Found found = findLines(c.pixels, 65536, LineLayout::AptWords, threads);
            EXPECT_EQ(found.report.failure, alone.report.failure);
            EXPECT_EQ(found.report.autocorrelation, alone.report.autocorrelation);
            EXPECT_EQ(found.report.course.offset, alone.report.course.offset);
            EXPECT_EQ(found.report.course.period, alone.report.course.period);
            EXPECT_EQ(found.report.found, alone.report.found);
            ASSERT_EQ(found.report.syncs.size(), alone.report.syncs.size());
            for (std::size_t i = 0; i < found.report.syncs.size(); ++i)
                EXPECT_EQ(found.report.syncs[i].position, alone.report.syncs[i].position) << i;
            EXPECT_TRUE(found.lines == alone.lines);
        }
    }
}

// A stream with no sync for longer than the finder holds back goes out one period after
// another; the syncs that come later still straighten the lines after them.
TEST(LineFinder, CutsTheLinesAfterALateFirstSync) {
    const long silent = 700, lines = 800;
    std::vector<long> missing(static_cast<std::size_t>(silent));
    for (long i = 0; i < silent; ++i) missing[static_cast<std::size_t>(i)] = i;
    std::vector<uint8_t> pixels = syncStream(lines, 10.0, 4800.0, 5.0, missing);
    Found found = findLines(pixels);
    ASSERT_EQ(found.report.failure, LineFailure::None);
    EXPECT_GT(found.report.unlockedLines, 0);
    EXPECT_LT(found.report.unlockedLines, silent);
    EXPECT_EQ(found.report.found, lines - silent);
    for (const SyncLine& line : found.report.syncs) {
        if (line.found) {
            EXPECT_NEAR(std::remainder(line.position - 10.0, 4800.0), 0.0, 0.3);
        }
    }
}

// A line's noise comes from the quieter of its two spaces: the other may hold more than noise
// (the real 48 kHz clip's white space B spreads over tens of grey levels where space A spreads
// over a few), and taking it in would smooth a clean picture as if it were noisy.
struct SpaceCase {
    // Each space alternates between its level less and plus its swing, pixel by pixel.
    int swingA = 0;
    int swingB = 0;
    double variance = 0; // the spread that the line's noise is to show: the quieter swing squared
};

TEST(NoiseMeasure, TakesTheQuieterSpace) {
    const double period = 4800, offset = 100, wordWidth = period / 2080;
    const std::array<SpaceCase, 3> cases{{{2, 40, 4.0}, {40, 2, 4.0}, {3, 3, 9.0}}};
    for (const SpaceCase& c : cases) {
        std::vector<uint8_t> pixels = syncStream(1, offset, period, 0);
        // Space A is grey 60 and space B grey 200, 47 words each, after each channel's sync.
        auto fill = [&](int firstWord, int level, int swing) {
            auto from = static_cast<std::size_t>(std::ceil(offset + firstWord * wordWidth));
            auto to = static_cast<std::size_t>(std::floor(offset + (firstWord + 47) * wordWidth));
            for (std::size_t i = from; i < to; ++i)
                pixels[i] = static_cast<uint8_t>(level + (i % 2 ? swing : -swing));
        };
        fill(39, 60, c.swingA);
        fill(1040 + 39, 200, c.swingB);
        LineNoise noise = measureNoise(makeSyncCorrelator(period), PixelStretch{pixels, 0}, offset);
        ASSERT_TRUE(noise.measured) << c.swingA << " " << c.swingB;
        // A sample variance over about a hundred pixels: within 2 % of the swing squared.
        EXPECT_NEAR(noise.spaceVariance, c.variance, 0.02 * c.variance)
            << c.swingA << " " << c.swingB;
        EXPECT_GT(noise.swing, 100)
            << c.swingA << " " << c.swingB; // the sync's black 20 to white 200
    }
}

TEST(Straightening, FollowsAStepAndIgnoresOneJitteringSync) {
    SyncCourse course{10.0, 4800.0};
    std::vector<SyncLine> lines;
    for (long line = 0; line < 8; ++line) {
        // Lines 4.. moved one pixel earlier (a block that lost a pair); line 1's sync is off.
        double position = course.at(static_cast<double>(line)) + (line >= 4 ? -0.5 : 0.5) +
                          (line == 1 ? 2.0 : 0.0);
        lines.push_back({line, position, 0.9, line != 6});
    }
    const double expected[] = {0.5, 0.5, 0.5, 0.5, -0.5, -0.5, -0.5, -0.5};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(straightStart(lines, i, course) - course.at(static_cast<double>(i)),
                    expected[i], 1e-9)
            << i;
    }
}

// The course near a line follows a clock that drifts, and reaches further where few syncs
// were found.
TEST(Straightening, FitsTheCourseNearEachLine) {
    SyncCourse start{100.0, 4800.0};
    std::vector<SyncLine> drifting;
    for (long line = 0; line < 200; ++line) {
        // The period grows by 0.0008 pixel a line, as a clock that goes from 0 to 300 parts per
        // million over 15 minutes makes it.
        auto x = static_cast<double>(line);
        drifting.push_back({line, start.at(x) + 0.0004 * x * x, 0.9, true});
    }
    for (long line : {40L, 120L}) {
        SyncCourse near = courseNear(drifting, line, start);
        EXPECT_NEAR(near.period, 4800.0 + 0.0008 * static_cast<double>(line), 0.005) << line;
        EXPECT_NEAR(near.at(static_cast<double>(line)),
                    drifting[static_cast<std::size_t>(line)].position, 0.2)
            << line;
    }
    // Ahead of the lines known so far: the course of the last ones.
    SyncCourse ahead = courseNear(std::span(drifting).first(60), 60, start);
    EXPECT_NEAR(ahead.at(60.0), drifting[60].position, 0.2);

    // A sync on every 40th line only: the course reaches out until it has eight of them.
    std::vector<SyncLine> sparse;
    for (long line = 0; line < 1000; ++line) {
        sparse.push_back({line, 30.0 + 4800.5 * static_cast<double>(line), 0.9, line % 40 == 0});
    }
    EXPECT_NEAR(courseNear(sparse, 500, start).period, 4800.5, 1e-6);
    // No sync at all: the course it was given.
    std::vector<SyncLine> none(10);
    EXPECT_DOUBLE_EQ(courseNear(none, 5, start).at(5.0), start.at(5.0));
}

// The values of one line, the stream padded at its ends with the nearest pixel.
std::vector<uint8_t> resampled(const std::vector<uint8_t>& pixels, double start, double period,
                               int width, double smoothing = 0, double sharpening = 0) {
    double step = period / width;
    WordKernel kernel = makeWordKernel(step, smoothing, sharpening);
    PixelSpan span = pixelsWeighed(kernel, start, step, width);
    StreamWindow window;
    window.append(pixels);
    std::vector<uint8_t> padded, values(static_cast<std::size_t>(width));
    window.copy(span.from, span.to - span.from, static_cast<long>(pixels.size()), padded);
    resampleLine(kernel, {padded, span.from}, start, step, values);
    return values;
}

TEST(WordResampler, WeighsEachValuesShareOfTheLine) {
    // Lines of 9 pixels, 3 values of 3 pixels each: the window over the middle 2 of each 3
    // takes half of the pixels at its edges, so the 200 that ends the first value counts half.
    std::vector<uint8_t> pixels = {10, 10, 200, 50, 50, 50, 90, 90, 90,
                                   10, 10, 10,  50, 50, 50, 90, 90, 90};
    EXPECT_EQ(resampled(pixels, 0.0, 9.0, 3), (std::vector<uint8_t>{58, 50, 90}));
    EXPECT_EQ(resampled(pixels, 9.0, 9.0, 3), (std::vector<uint8_t>{10, 50, 90}));
    // Below two pixels a value the window is its whole share; a start between pixels counts.
    std::vector<uint8_t> step = {0, 100};
    EXPECT_EQ(resampled(step, 0.5, 1.0, 2), (std::vector<uint8_t>{0, 100}));
    EXPECT_EQ(resampled(step, 0.25, 1.0, 2), (std::vector<uint8_t>{0, 50}));
    // Beyond the ends the nearest pixel stands.
    EXPECT_EQ(resampled(pixels, -4.0, 2.0, 2), (std::vector<uint8_t>{10, 10}));
    EXPECT_EQ(resampled(pixels, 16.0, 2.0, 2), (std::vector<uint8_t>{90, 90}));
}

// The values are weighed several at a time; each is still the one a line of that value alone,
// started at its place, gives (widths with a value or three over a multiple of four).
TEST(WordResampler, WeighsEachValueAsAloneWhateverTheWidth) {
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(6000);
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    for (double smoothing : {0.0, 0.8, 2.3}) {
        for (int width : {2080, 2081, 2083}) {
            SCOPED_TRACE(testing::Message() << smoothing << " " << width);
            double step = 4800.0 / width, start = 100.3;
            std::vector<uint8_t> line = resampled(pixels, start, 4800.0, width, smoothing);
            // The first and last values one by one, those between a few apart.
            for (int v = 0; v < width; v += v < 8 || v >= width - 8 ? 1 : 29) {
                double at = start + v * step;
                ASSERT_EQ(line[static_cast<std::size_t>(v)],
                          resampled(pixels, at, step, 1, smoothing).front())
                    << v;
            }
        }
    }
}

// Smoothing spreads an edge over the neighbours' values but keeps a flat stream flat and an
// edge where it was.
TEST(WordResampler, SmoothsWithoutMovingAnEdge) {
    std::vector<uint8_t> edge(4800, 40);
    std::fill(edge.begin() + 2400, edge.end(), 200);
    for (double smoothing : {0.0, 0.8, 2.3}) {
        SCOPED_TRACE(smoothing);
        std::vector<uint8_t> words = resampled(edge, 0.0, 4800.0, 2080, smoothing);
        EXPECT_EQ(words[100], 40);
        EXPECT_EQ(words[2000], 200);
        // The edge lies between words 1039 and 1040: the two are mirror images about it.
        EXPECT_NEAR(words[1039] + words[1040], 240, 1);
        bool spread = words[1037] > 40 || words[1042] < 200;
        EXPECT_EQ(spread, smoothing > 1.0);
        std::vector<uint8_t> flat =
            resampled(std::vector<uint8_t>(4800, 123), 0.37, 4800.0, 2080, smoothing);
        EXPECT_EQ(flat, std::vector<uint8_t>(2080, 123));
    }
}

// Sharpened, a value is (1 + 2 s) times the plain value less s times each plain neighbour,
// held within 0 .. 255; checked on every value, those weighed four at a time and the last
// ones alone (2083 values), on a stream of grey blocks and on one of black and white blocks
// that the sharpening takes past both ends.
TEST(WordResampler, SharpensAsThreeValuesWeighedTogether) {
    std::mt19937 random(11);
    std::vector<uint8_t> grey(6000), blocks(6000);
    for (std::size_t i = 0; i < blocks.size(); i += 5) {
        std::fill_n(grey.begin() + static_cast<long>(i), 5, 100 + random() % 61);
        std::fill_n(blocks.begin() + static_cast<long>(i), 5, random() % 2 ? 255 : 0);
    }
    for (const auto* pixels : {&grey, &blocks}) {
        for (double s : {0.1, 0.5}) {
            SCOPED_TRACE(testing::Message() << (pixels == &grey ? "grey " : "blocks ") << s);
            const int width = 2083;
            int clamped = 0;
            // Lines started at several places, so that the last values alone meet the blocks'
            // edges too.
            for (int k = 0; k < 16; ++k) {
                double start = 100.3 + 1.7 * k;
                std::vector<uint8_t> plain = resampled(*pixels, start, 4800.0, width);
                std::vector<uint8_t> sharp = resampled(*pixels, start, 4800.0, width, 0, s);
                for (std::size_t v = 1; v + 1 < plain.size(); ++v) {
                    double expected = (1 + 2 * s) * plain[v] - s * (plain[v - 1] + plain[v + 1]);
                    if (expected < 0 || expected > 255) ++clamped;
                    // The values are rounded, each off by half a level at most, and a neighbour's
                    // own window starts at the nearest 64th of a pixel: off by a 64th of a jump
                    // (60 or 255 levels), at most twice in a window.
                    double jump = pixels == &grey ? 60 : 255;
                    double within = 0.5 + 0.5 * (1 + 4 * s) + 2 * s * 2 * jump / 64;
                    ASSERT_NEAR(sharp[v], std::clamp(expected, 0.0, 255.0), within)
                        << start << " " << v;
                }
            }
            EXPECT_EQ(clamped > 0, pixels == &blocks);
        }
    }
}

TEST(LineCutter, CutsLinesOfTheWidthAsThePixelsCome) {
    std::vector<uint8_t> pixels(3 * 4160 + 100);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 4160) < 2080 ? 10 : 200;
    for (int values : {4160, 2080}) {
        SCOPED_TRACE(values);
        LineCutter cutter(4160, values);
        std::vector<std::vector<uint8_t>> lines;
        auto keep = [&](std::span<const uint8_t> line) {
            lines.emplace_back(line.begin(), line.end());
        };
        for (std::size_t at = 0; at < pixels.size(); at += 1000) {
            cutter.push(
                std::span(pixels).subspan(at, std::min<std::size_t>(1000, pixels.size() - at)),
                keep);
        }
        cutter.finish(keep);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines) {
            ASSERT_EQ(line.size(), static_cast<std::size_t>(values));
            EXPECT_EQ(line.front(), 10);
            EXPECT_EQ(line[static_cast<std::size_t>(values / 2 - 1)], 10);
            EXPECT_EQ(line[static_cast<std::size_t>(values / 2)], 200);
            EXPECT_EQ(line.back(), 200);
        }
    }
}
// The fits against figures worked out by hand: points on one line have no slope and take their
// mean; two syncs on neighbouring lines far into a stream (sums near 2^31, determinant exactly 1)
// still give their slope; residuals orthogonal to the line leave it as it was.
TEST(LineFit, SlopeAndOffsetAsWorkedOutByHand) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> points;
        bool sloped;
        double slope, offset;
    } cases[] = {
        {"no points", {}, false, 0.0, 0.0},
        {"all on line 5", {{5, 1}, {5, 2}, {5, 3}}, false, 0.0, 2.0},
        {"lines 30000 and 30001", {{30000, 10.0}, {30001, 14.5}}, true, 4.5, -134990.0},
        {"3 + x/4 and even residuals", {{0, 3.1}, {1, 3.15}, {2, 3.4}, {3, 3.85}}, true, 0.25, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines::linefit::LineSums sums;
        for (auto [x, y] : c.points) sums.add(x, y);
        EXPECT_EQ(sums.sloped(), c.sloped);
        double slope = sums.slope();
        EXPECT_NEAR(slope, c.slope, 1e-12);
        EXPECT_NEAR(sums.offset(slope), c.offset, 1e-9);
    }
}

// Three samples of a true parabola put its vertex where it is; a peak at an end, a flat top or
// a valley leave the best sample where it lies.
TEST(PeakVertex, FindsAParabolasVertexAndLeavesOtherShapesAlone) {
    std::vector<double> parabola;
    for (int x = 0; x < 5; ++x) parabola.push_back(5.0 - (x - 2.3) * (x - 2.3));
    EXPECT_NEAR(vertexOffset(parabola, 2), 0.3, 1e-12);
    struct Case {
        std::vector<double> values;
        std::size_t best;
    } unmoved[] = {{{5, 3, 1}, 0}, {{1, 3, 5}, 2}, {{1, 1, 1}, 1}, {{3, 1, 3}, 1}};
    for (const Case& c : unmoved) EXPECT_EQ(vertexOffset(c.values, c.best), 0.0);
}

} // namespace
