// The lenient UTF-8 decoder: broken sequences decode as one marked U+FFFD each.
#include "morvi/base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
};

constexpr DecodeCase decode_cases[] = {
    {"A", U'A', 1, true},
    {"\xc3\xab", U'\u00eb', 2, true},
    {"\xef\xbf\xbd", U'\ufffd', 3, true},  // the replacement character in the text is text
    {"\xf0\x9f\x98\x80", U'\U0001f600', 4, true},
    {"\xff", utf8::replacement, 1, false},
    {"\xc0\x80", utf8::replacement, 1, false},      // overlong lead
    {"\xe0\x80\x80", utf8::replacement, 1, false},  // overlong three-byte form
    {"\xed\xa0\x80", utf8::replacement, 1, false},  // a surrogate
    {"\xe2\x82", utf8::replacement, 2, false},      // cut short
    {"\xf0\x9f\x98"
     "A",
     utf8::replacement, 3, false},  // a longest valid start of three
};

TEST(Utf8, DecodesOneCharacterAndMarksBrokenSequences) {
    for (const auto& c : decode_cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << c.bytes.size());
        const auto d = utf8::decode(c.bytes, 0);
        EXPECT_EQ(d.code_point, c.code_point);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.valid, c.valid);
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid && c.length == c.bytes.size());
    }
    EXPECT_TRUE(utf8::is_valid(""));
    EXPECT_FALSE(utf8::is_valid("Zo\xc3\xab\xff"));
}

}  // namespace
