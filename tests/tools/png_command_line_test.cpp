// tulma-png's command line and the input of its stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/png_command_line.h"
#include "png/stream_input.h"
#include "tests/support/temp_folder.h"

using startup::ToolRequest;

namespace {

using png::PictureHalf;
using png::PngSettings;

// The stream is handed on whole, a chunk at a time, and reading stops when the taker says so;
// an empty stream and one that cannot be read are refused as such.
TEST(StreamInput, HandsOnEveryPixelAndTellsWhyNoneCame) {
    TempFolder folder;
    // The pattern must not repeat from chunk to chunk, or a lost, doubled or swapped chunk could
    // pass unseen. i * 7 alone repeats every 256 bytes; adding i / 251 shifts it, so byte 0 is 0
    // while byte 256 is 1792 + 1, which is 1 in eight bits.
    std::vector<uint8_t> bytes(200000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    folder.write("pass.raw", bytes);
    folder.write("empty.raw", {});
    const std::string pass = (folder / "pass.raw").string();

    std::vector<uint8_t> taken;
    std::size_t chunks = 0;
    // The taker's return value steers the reading: true asks for the next chunk. The bytes are
    // copied out inside the call, so the comparison below does not depend on how long the span
    // stays valid.
    auto whole = png::readInChunks(pass, [&](std::span<const uint8_t> chunk) {
        taken.insert(taken.end(), chunk.begin(), chunk.end());
        ++chunks;
        return true;
    });
    ASSERT_TRUE(whole.has_value()) << whole.error().message;
    // The result counts bytes handed on, not chunks.
    EXPECT_EQ(*whole, static_cast<long>(bytes.size()));
    EXPECT_EQ(taken, bytes);
    // More than one chunk is also what gives the early stop below its meaning: with a single
    // chunk, stopping and reading to the end would look the same.
    EXPECT_GT(chunks, 1u) << "read a chunk at a time";
    EXPECT_EQ(png::regularFileSize(pass), bytes.size());
    // "-" has no size to report, and that shows as no value rather than as 0.
    EXPECT_EQ(png::regularFileSize("-"), std::nullopt);

    std::size_t firstChunk = 0;
    // Stopping is a success, and the chunk at which the taker stopped still counts. firstChunk is
    // overwritten on each call, so a second call would show: the total would then be the sum of
    // two chunks and no longer equal the last size.
    auto first = png::readInChunks(pass, [&](std::span<const uint8_t> chunk) {
        firstChunk = chunk.size();
        return false;
    });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, static_cast<long>(firstChunk));
    EXPECT_LT(firstChunk, bytes.size());

    using Kind = png::StreamInputError::Kind;
    // Each row pairs a name with the kind of refusal and a piece of its message. The folder itself
    // is the third case: it has to be reported as unreadable, not as an empty stream.
    const struct {
        std::string name;
        Kind kind;
        std::string message;
    } refused[] = {
        {(folder / "empty.raw").string(), Kind::Empty, " is empty: tulma wrote no pixel"},
        {(folder / "missing.raw").string(), Kind::Unreadable, "cannot read "},
        {folder.path().string(), Kind::Unreadable, "cannot read "},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        auto read = png::readInChunks(r.name, [](std::span<const uint8_t>) { return true; });
        // Stops the test before error() is asked of a read that succeeded.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, r.kind);
        EXPECT_NE(read.error().message.find(r.name), std::string::npos) << read.error().message;
        EXPECT_NE(read.error().message.find(r.message), std::string::npos) << read.error().message;
    }
}

TEST(PngCommandLine, ReadsEveryOptionAndRefusesWhatDoesNotGoTogether) {
    // A row may leave out the last members: input and output then keep their defaults, so only
    // rows with other names spell them out.
    struct Good {
        std::vector<std::string_view> arguments;
        int width;
        bool findLines, apt, normalize;
        PictureHalf channel;
        std::string tulma;
        std::string input = "in.img", output = "out.png";
    };
    // The rows also fix the grammar: options may stand between or after the names, a value follows
    // as the next argument or after "=", and a shortened option such as --wid counts as --width.
    // After "--" even "--in.img" is a name. The value of --block is accepted here but not compared
    // below.
    const Good good[] = {
        {{"in.img", "out.png"}, 0, false, false, false, PictureHalf::Both, ""},
        {{"--width", "2400", "in.img", "out.png"},
         2400,
         false,
         false,
         false,
         PictureHalf::Both,
         ""},
        {{"--auto", "--apt", "--channel=b", "--normalize", "in.img", "out.png"},
         0,
         true,
         true,
         true,
         PictureHalf::B,
         ""},
        {{"in.img", "--tulma", "p.voc /C-601", "out.png", "--block", "8000"},
         0,
         false,
         false,
         false,
         PictureHalf::Both,
         "p.voc /C-601"},
        {{"--norm", "--wid=10", "in.img", "out.png"},
         10,
         false,
         false,
         true,
         PictureHalf::Both,
         ""},
        {{"--apt", "--", "--in.img", "-"},
         0,
         false,
         true,
         false,
         PictureHalf::Both,
         "",
         "--in.img",
         "-"},
        {{"-", "out.png"}, 0, false, false, false, PictureHalf::Both, "", "-"},
    };
    for (const Good& g : good) {
        // Fresh settings for each row, so that an option read in one cannot hide a missing default
        // in the next.
        PngSettings settings;
        auto request = png::readPngCommandLine(settings, g.arguments);
        ASSERT_TRUE(request.has_value()) << request.error().message;
        ASSERT_EQ(*request, ToolRequest::Run);
        EXPECT_EQ(settings.input, g.input);
        EXPECT_EQ(settings.output, g.output);
        EXPECT_EQ(settings.width, g.width);
        EXPECT_EQ(settings.findLines, g.findLines);
        EXPECT_EQ(settings.apt, g.apt);
        EXPECT_EQ(settings.normalize, g.normalize);
        EXPECT_EQ(settings.channel, g.channel);
        EXPECT_EQ(settings.tulmaArguments, g.tulma);
        EXPECT_EQ(settings.tulmaGiven, !g.tulma.empty());
    }
    // Help and version are answered as soon as they are met: "-h" wins over the unknown option
    // after it, and "a" alone is not refused for its missing second name. In the other order,
    // "--bogus" before "--help", the refusal comes first, as the table of bad lines shows.
    const std::pair<std::vector<std::string_view>, ToolRequest> requests[] = {
        {{"--help"}, ToolRequest::Help},
        {{"-h", "--bogus"}, ToolRequest::Help},
        {{"a", "--version"}, ToolRequest::Version},
        {{"--vers"}, ToolRequest::Version},
    };
    for (const auto& [arguments, request] : requests) {
        PngSettings settings;
        auto read = png::readPngCommandLine(settings, arguments);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(*read, request);
    }
    using Kind = png::PngOptionsError::Kind;
    struct Bad {
        std::vector<std::string_view> arguments;
        Kind kind;
        std::string message;
    };
    // Where two complaints are possible, the row fixes which one is made: "--channel a" has a good
    // value but lacks --apt, so it is a conflict, while "--channel c" with --apt is a bad value.
    // "--a" begins three options and is refused with all of them listed.
    const Bad bad[] = {
        {{}, Kind::Names, "an input and an output name are needed"},
        {{"in.img"}, Kind::Names, "an input and an output name are needed"},
        {{"a", "b", "c"}, Kind::Names, "more than two names"},
        {{"--width", "0", "a", "b"}, Kind::BadValue, "bad value for --width"},
        {{"--width", "12x", "a", "b"}, Kind::BadValue, "bad value for --width"},
        {{"a", "b", "--width"}, Kind::BadOption, "--width needs a value"},
        {{"--auto", "--width", "4800", "a", "b"}, Kind::Conflict, "do not go together"},
        {{"--channel", "a", "x", "y"}, Kind::Conflict, "--channel needs --apt"},
        {{"--apt", "--channel", "c", "x", "y"}, Kind::BadValue, "bad value for --channel"},
        {{"--auto=1", "x", "y"}, Kind::BadOption, "--auto takes no value"},
        {{"--block", "2", "x", "y"}, Kind::BadValue, "bad value for --block"},
        {{"--block", "32767", "x", "y"}, Kind::BadValue, "bad value for --block"},
        {{"--colour", "x", "y"}, Kind::BadOption, "unknown option --colour"},
        {{"x", "y", "--colour"}, Kind::BadOption, "unknown option --colour"},
        {{"-w", "x", "y"}, Kind::BadOption, "unknown option -w"},
        {{"--a", "x", "y"}, Kind::BadOption, "ambiguous option --a (--auto, --apt, --attitude)"},
        {{"--bogus", "--help"}, Kind::BadOption, "unknown option --bogus"},
        {{"--telemetry", "x", "y"}, Kind::Conflict, "need --apt"},
        {{"--apt", "--temperature-csv", "-", "x", "-"},
         Kind::Conflict,
         "cannot both go to standard output"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        PngSettings settings;
        auto read = png::readPngCommandLine(settings, b.arguments);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, b.kind);
        // Only a fragment is looked for, so the wording around it may change without breaking the
        // row.
        EXPECT_NE(read.error().message.find(b.message), std::string::npos) << read.error().message;
    }
}

} // namespace
