#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/file_stream.h"
#include "testkit/recordings.h"
#include "tests/support/temp_folder.h"

namespace {

using recordings::Bytes;

struct EndCase {
    std::string name;
    std::optional<std::size_t> cutTo; // another program truncates the file to this length
    std::size_t writtenUpTo;          // this stream wrote the file up to here first
    std::size_t readFrom;
    bool failed;
};

TEST(FileStream, AnEndOfFileBeforeTheFilesLengthIsAReadError) {
    const std::size_t length = 5000;
    const EndCase cases[] = {
        {"the end of the file", std::nullopt, 0, 4000, false},
        {"reading from the end", std::nullopt, 0, 5000, false},
        {"the end of what this stream wrote beyond it", std::nullopt, 7000, 6500, false},
        {"cut short by another program", 3000, 0, 2000, true},
        {"cut to nothing", 0, 0, 0, true},
        {"cut below what this stream wrote", 6000, 7000, 6500, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("file.bin", recordings::noiseSamples(length));
        auto stream =
            FileStream::open((folder / "file.bin").string(), FileStream::Mode::ReadWriteExisting);
        ASSERT_TRUE(stream);
        if (c.writtenUpTo > 0) {
            const Bytes bytes(c.writtenUpTo, 7);
            ASSERT_EQ(stream->write(bytes.data(), bytes.size()), bytes.size());
            ASSERT_TRUE(stream->flush());
        }
        if (c.cutTo) {
            ASSERT_EQ(truncate((folder / "file.bin").c_str(), static_cast<off_t>(*c.cutTo)), 0);
        }
        Bytes into(10000);
        stream->seek(static_cast<int64_t>(c.readFrom));
        const ByteStream::ReadResult read = stream->read(into.data(), into.size());
        EXPECT_EQ(read.failed, c.failed);
        const std::size_t end = c.cutTo.value_or(std::max(length, c.writtenUpTo));
        EXPECT_EQ(read.count, end > c.readFrom ? end - c.readFrom : 0);
    }
}

TEST(FileStream, AnUnnamedTemporaryFileLeavesNoNameBehind) {
    TempFolder folder;
    const Bytes bytes = recordings::noiseSamples(300000);
    {
        auto stream =
            FileStream::open(folder.path().string(), FileStream::Mode::UnnamedTemporaryIn);
        ASSERT_TRUE(stream);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()))
            << "the file has no name in the folder";
        ASSERT_EQ(stream->write(bytes.data(), bytes.size()), bytes.size());
        Bytes back(bytes.size());
        stream->seek(0);
        const ByteStream::ReadResult read = stream->read(back.data(), back.size());
        EXPECT_FALSE(read.failed);
        EXPECT_EQ(read.count, bytes.size());
        EXPECT_TRUE(back == bytes);
        EXPECT_TRUE(stream->close());
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(
        FileStream::open((folder / "missing").string(), FileStream::Mode::UnnamedTemporaryIn))
        << "no folder, no file";
}

} // namespace
