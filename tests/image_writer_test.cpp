#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "demod/image_writer.h"
#include "demod/memory_stream.h"

namespace {

// Pixels 0, 1, 2, ... modulo 251, so that misplaced chunks show.
uint8_t pixelNumber(std::size_t i) { return static_cast<uint8_t>(i % 251); }

// A stream that records where each write went and how long it was.
class RecordingStream final : public ByteStream {
public:
    explicit RecordingStream(std::vector<uint8_t> bytes) : memory_(std::move(bytes)) {}
    ReadResult read(uint8_t* into, std::size_t size) override { return memory_.read(into, size); }
    std::size_t write(const uint8_t* from, std::size_t size) override {
        writes.push_back({memory_.tell(), size});
        return memory_.write(from, size);
    }
    void seek(int64_t offset) override { memory_.seek(offset); }
    int64_t tell() const override { return memory_.tell(); }
    bool flush() override { return true; }
    const std::vector<uint8_t>& bytes() const { return memory_.bytes(); }

    struct Write {
        int64_t offset;
        std::size_t size;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;

private:
    MemoryStream memory_;
};

// A writer in in-place mode over `file`, whose reader has read the bytes below `readLimit`.
ImageWriter inPlaceWriter(ByteStream& file, int64_t readLimit) {
    ImageWriter writer;
    writer.startInPlace(file, readLimit, HeldPixels());
    return writer;
}

TEST(ImageWriter, InPlaceChunksGoToTheirOffsetsOverTheFile) {
    RecordingStream file(std::vector<uint8_t>(20000, 0xEE));
    ImageWriter writer = inPlaceWriter(file, 20000);
    for (std::size_t i = 0; i < 2 * 4096 + 100; ++i) ASSERT_TRUE(writer.putPixel(pixelNumber(i)));
    ASSERT_TRUE(writer.finishImage());

    using W = RecordingStream::Write;
    EXPECT_EQ(file.writes, (std::vector<W>{{0, 4096}, {4096, 4096}, {8192, 100}}));
    EXPECT_EQ(writer.writePosition(), 2 * 4096 + 100);
    ASSERT_EQ(file.bytes().size(), 20000u) << "the file is never shortened";
    for (std::size_t i = 0; i < 20000; ++i) {
        ASSERT_EQ(file.bytes()[i], i < 8292 ? pixelNumber(i) : 0xEE) << i;
    }
}

TEST(ImageWriter, InPlaceNeverWritesWhereTheReaderHasNotBeen) {
    RecordingStream file(std::vector<uint8_t>(30000, 0xEE));
    ImageWriter writer = inPlaceWriter(file, 5000); // the reader has read bytes 0 .. 4999

    std::size_t produced = 0;
    auto produce = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(writer.putPixel(pixelNumber(produced++)));
    };
    produce(3 * 4096);
    for (const auto& w : file.writes) EXPECT_LE(w.offset + static_cast<int64_t>(w.size), 5000);
    EXPECT_EQ(writer.writePosition(), 5000);

    writer.readerAt(9000); // the reader moves on; what is held may follow at the next flush
    produce(4096);
    EXPECT_EQ(writer.writePosition(), 9000);
    for (const auto& w : file.writes) EXPECT_LE(w.offset + static_cast<int64_t>(w.size), 9000);

    produce(77);
    ASSERT_TRUE(writer.finishImage()); // the run is over: all that is held goes out
    EXPECT_EQ(writer.writePosition(), static_cast<int64_t>(produced));
    for (std::size_t i = 0; i < 30000; ++i) {
        ASSERT_EQ(file.bytes()[i], i < produced ? pixelNumber(i) : 0xEE) << i;
    }
}

TEST(ImageWriter, InPlaceImageLongerThanTheFileMakesItGrow) {
    RecordingStream file(std::vector<uint8_t>(100, 0xEE));
    ImageWriter writer = inPlaceWriter(file, 100);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_TRUE(writer.putPixel(pixelNumber(i)));
    EXPECT_EQ(writer.writePosition(), 100);
    ASSERT_TRUE(writer.finishImage());
    ASSERT_EQ(file.bytes().size(), 5000u);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(file.bytes()[i], pixelNumber(i));
}

struct FailureCase {
    bool inPlace;
    std::size_t budget; // bytes the device stores
    std::size_t pixels; // pixels produced
    bool walkFails;     // a putPixel reports the failure
    bool finishFails;
};

TEST(ImageWriter, EveryFailedWriteIsReported) {
    const FailureCase cases[] = {
        {false, 0, 100, false, true}, // only the final write fails
        {false, 4096, 4096 + 1, false, true},
        {false, 100, 5000, true, false}, // a chunk in the walk fails
        {false, 8192, 8192, false, false},
        {true, 0, 100, false, true},
        {true, 4000, 5000, true, false},
        {true, 9000, 9000, false, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inPlace ? "in place" : "to a file") << ", device "
                                        << c.budget << ", pixels " << c.pixels);
        MemoryStream file(std::vector<uint8_t>(c.inPlace ? 20000 : 0));
        file.limitWrites(c.budget);
        ImageWriter writer;
        if (c.inPlace) {
            writer.startInPlace(file, 20000, HeldPixels());
        } else {
            writer.startWriting(file);
        }
        bool walkOk = true;
        for (std::size_t i = 0; i < c.pixels && walkOk; ++i) walkOk = writer.putPixel(1);
        EXPECT_EQ(!walkOk, c.walkFails);
        if (walkOk) {
            EXPECT_EQ(!writer.finishImage(), c.finishFails);
        }
    }
}

TEST(ImageWriter, NothingToFinishMeansNoWrite) {
    RecordingStream file({});
    ImageWriter writer;
    writer.startWriting(file);
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_TRUE(writer.putPixel(9));
    ASSERT_TRUE(writer.finishImage());
    EXPECT_EQ(file.writes.size(), 1u);
}

} // namespace
