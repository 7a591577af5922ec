// The companion tools' command-line reader on its own: what it gives back for a line it takes,
// and the kind and words of its refusal for one it does not.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "startup/command_line_options.h"

namespace {

using startup::CommandLineError;
using startup::KnownOption;
using startup::parseArguments;
using Kind = CommandLineError::Kind;

// Each entry gives the long name, whether it takes a value, and the letter, with 0 for none. Width
// and window share their first two letters on purpose: --wi fits both, --wid just one.
const KnownOption kOptions[] = {
    {"width", true, 'w'}, {"window", true, 0}, {"quiet", false, 'q'}, {"output", true, 'o'}};

// The line mixes the ways to give a value: in the next word, joined to the letter, and after an
// equals sign. --wid=7 is reported under the full name width, and both widths are kept in order,
// so the caller decides which one counts. After -- the lone - is a name, and namesBeforeEnd is 1
// because just in.raw comes before it.
TEST(CommandLineOptions, ReadsOptionsAndNamesInTheirOrder) {
    const std::vector<std::string_view> arguments = {"in.raw", "--width", "5",  "-ofile.png",
                                                     "-q",     "--wid=7", "--", "-"};
    auto read = parseArguments(kOptions, arguments);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->request, startup::ToolRequest::Run);
    // An ASSERT, since the loop below indexes four entries.
    ASSERT_EQ(read->options.size(), 4u);
    const std::pair<std::string_view, std::string> expected[] = {
        {"width", "5"}, {"output", "file.png"}, {"quiet", ""}, {"width", "7"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read->options[i].name, expected[i].first) << i;
        EXPECT_EQ(read->options[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(read->names, (std::vector<std::string>{"in.raw", "-"}));
    EXPECT_EQ(read->namesBeforeEnd, 1u);
}

// Messages are compared whole, so a change of wording must be made here too. In -qz the q takes no
// value, so z is read as another letter and is the one reported.
TEST(CommandLineOptions, TellsWhatKindOfMistakeALineHolds) {
    const struct {
        std::vector<std::string_view> arguments;
        Kind kind;
        std::string message;
    } cases[] = {
        {{"--bogus"}, Kind::UnknownOption, "unknown option --bogus"},
        {{"--bogus=1"}, Kind::UnknownOption, "unknown option --bogus"},
        {{"-x"}, Kind::UnknownLetter, "unknown option -x"},
        {{"a", "-qz"}, Kind::UnknownLetter, "unknown option -z"},
        {{"--wi", "3"}, Kind::Ambiguous, "ambiguous option --wi (--width, --window)"},
        {{"a", "--width"}, Kind::MissingValue, "--width needs a value"},
        {{"-o"}, Kind::MissingValue, "-o needs a value"},
        {{"--quiet=yes"}, Kind::NeedlessValue, "--quiet takes no value"},
        {{"--width="}, Kind::EmptyValue, "--width is given an empty value"},
        {{"-w", ""}, Kind::EmptyValue, "-w is given an empty value"},
        {{"a", ""}, Kind::EmptyName, "an empty argument names no file"},
        {{"--", ""}, Kind::EmptyName, "an empty argument names no file"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The quotes make an empty argument visible in the trace of a failed case.
        for (std::string_view word : c.arguments) line += " '" + std::string(word) + "'";
        SCOPED_TRACE(line);
        auto read = parseArguments(kOptions, c.arguments);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().message, c.message);
    }
}

} // namespace
