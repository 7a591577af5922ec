/*
 * Checks the result type through small steps that either return a value or hand an error to
 * fail(). The steps cover a plain number, a value that can only be moved, no value at all, and a
 * value of the same type as its error. Each test drives one step to both outcomes and reads back
 * the value or the error.
 */
#include "result/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class Kind { None, Missing, TooShort };
struct Error {
    Kind kind = Kind::None;
    std::string message;
};

tulma::Result<int, Error> halve(int n) {
    // Comparing with 0 also catches negative odd numbers, whose remainder is -1.
    if (n % 2 != 0) return tulma::fail(Error{Kind::TooShort, std::to_string(n) + " is odd"});
    return n / 2;
}

TEST(Result, HoldsTheValueOrTheErrorThatStoppedTheStep) {
    struct Case {
        int input;
        bool ok;
        int value;
        Kind kind;
    };
    // 0 halves to 0, which shows that a result's truth tells whether it holds a value, not whether
    // that value is nonzero.
    const Case cases[] = {
        {8, true, 4, Kind::None}, {0, true, 0, Kind::None}, {7, false, 0, Kind::TooShort}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto result = halve(c.input);
        ASSERT_EQ(result.has_value(), c.ok);
        EXPECT_EQ(static_cast<bool>(result), c.ok);
        if (c.ok) {
            EXPECT_EQ(*result, c.value);
            EXPECT_EQ(result.value_or(-1), c.value);
        } else {
            EXPECT_EQ(result.error().kind, c.kind);
            // The text is fixed because 7 is the only failing input; another odd case would need
            // its own message.
            EXPECT_EQ(result.error().message, "7 is odd");
            EXPECT_EQ(result.value_or(-1), -1);
        }
    }
}

TEST(Result, MovesValuesThatCannotBeCopied) {
    auto make = [](bool ok) -> tulma::Result<std::unique_ptr<std::string>, Error> {
        if (!ok) return tulma::fail(Error{Kind::Missing, "gone"});
        return std::make_unique<std::string>("picture");
    };
    auto made = make(true);
    ASSERT_TRUE(made);
    // Without std::move this would try to copy the unique_ptr, which does not compile.
    std::unique_ptr<std::string> taken = std::move(made).value();
    EXPECT_EQ(*taken, "picture");
    EXPECT_EQ(make(false).error().kind, Kind::Missing);
}

TEST(Result, AStepWithoutAValueFailsOrNot) {
    auto check = [](bool ok) -> tulma::Result<void, Error> {
        if (!ok) return tulma::fail(Error{Kind::Missing, "no such file"});
        return {};
    };
    EXPECT_TRUE(check(true));
    auto failed = check(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "no such file");
}

TEST(Result, AValueOfTheErrorsOwnTypeIsStillAValue) {
    // A step whose value is a string and whose error is a string: only fail() makes an error.
    auto name = [](bool ok) -> tulma::Result<std::string, std::string> {
        if (!ok) return tulma::fail(std::string("unreadable"));
        return std::string("pass.wav");
    };
    EXPECT_EQ(*name(true), "pass.wav");
    EXPECT_EQ(name(false).error(), "unreadable");
}

} // namespace
