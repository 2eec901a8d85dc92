// Result carries a value or an error text.
#include "morvi/base/result.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace morvi;

namespace {
// fail(...) converts to a failing Result whatever the value type. A plain value converts to a
// success.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
    return c - '0';
}
// An empty brace return is a successful Result<void>, which tests true.
Result<void> ensure(bool ok) {
    if (!ok) return fail("refused");
    return {};
}
}  // namespace

TEST(Result, HoldsValueOrError) {
    EXPECT_EQ(*parse_digit('7'), 7);
    const auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");
    EXPECT_EQ(bad.value_or(-1), -1);
    EXPECT_TRUE(ensure(true));
    EXPECT_EQ(ensure(false).error(), "refused");
}

// Even with std::string as the value type, fail makes an error and not a value holding the text.
TEST(Result, StringValuesAndErrorsStayApart) {
    Result<std::string> ok = std::string("value");
    Result<std::string> err = fail("error");
    EXPECT_EQ(*ok, "value");
    EXPECT_EQ(err.error(), "error");
}
