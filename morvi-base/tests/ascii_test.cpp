// ASCII case and hexadecimal digits at the edges of their ranges, and bytes of UTF-8
// sequences that a locale-dependent call might take for letters.
#include "morvi/base/ascii.hpp"

#include <gtest/gtest.h>

namespace {

// One row of expected results per character: hex is -1 where the character is no hexadecimal
// digit, and lower and upper equal the character itself where it is no ASCII letter.
struct CharCase {
    char c;
    int hex;
    char lower;
    char upper;
};

// Each range is tested at both ends and just outside them: '/' and ':' around the digits, '@' and
// '[' around 'A' to 'Z', '`' and '{' around 'a' to 'z', and 'f' against 'g'. The two bytes above
// 0x7f must come back unchanged.
TEST(Ascii, DigitsAndCaseStopAtTheEdgesOfTheirRanges) {
    const CharCase cases[] = {
        {'0', 0, '0', '0'},  {'9', 9, '9', '9'},           {'/', -1, '/', '/'},
        {':', -1, ':', ':'}, {'a', 10, 'a', 'A'},          {'f', 15, 'f', 'F'},
        {'A', 10, 'a', 'A'}, {'F', 15, 'f', 'F'},          {'g', -1, 'g', 'G'},
        {'G', -1, 'g', 'G'}, {'z', -1, 'z', 'Z'},          {'Z', -1, 'z', 'Z'},
        {'@', -1, '@', '@'}, {'[', -1, '[', '['},          {'`', -1, '`', '`'},
        {'{', -1, '{', '{'}, {'\xc1', -1, '\xc1', '\xc1'}, {'\xe1', -1, '\xe1', '\xe1'},
    };
    for (const auto& c : cases) {
        // The trace shows the byte as a number from 0 to 255, never as a negative value where char
        // is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(ascii::hex_value(c.c), c.hex);
        // is_hex_digit must agree with hex_value: true exactly where the expected value is 0 or
        // more.
        EXPECT_EQ(ascii::is_hex_digit(c.c), c.hex >= 0);
        EXPECT_EQ(ascii::to_lower(c.c), c.lower);
        EXPECT_EQ(ascii::to_upper(c.c), c.upper);
    }
}

TEST(Ascii, TextsChangeOnlyTheirAsciiLetters) {
    // 'Ä' takes more than one byte in the source text. Those bytes stay as they are, and only M, R
    // and F change.
    EXPECT_EQ(ascii::lower("MoRvi-Äb 9F"), "morvi-Äb 9f");
    EXPECT_EQ(ascii::upper("MoRvi-äb 9f"), "MORVI-äB 9F");
    EXPECT_EQ(ascii::lower(""), "");
}

}  // namespace
