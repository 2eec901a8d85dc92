// Texts for the 8 x 8 font: the filter, upper case, wrapping at 34 characters, cutting by
// characters, and address texts.
#include "morvi/app/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(FontText, EachCharacterOutsideTheFontBecomesOneQuestionMark) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"caf\u00e9 [A-z]", "caf? [A-z]"},               // two bytes, one "?"
        {"\u20ac5 \U0001F600!", "?5 ?!"},                // three and four bytes
        {"a\tb\nc#", "a?b?c?"},                          // tab, line break, number sign
        {" -_.:,'+/*[]=;!?()>", " -_.:,'+/*[]=;!?()>"},  // the whole punctuation set
        {"a\xff"
         "b",
         "a?b"},  // a stray byte is one character too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::to_font_text(c.in), c.out);
        EXPECT_EQ(text::char_count(text::to_font_text(c.in)), text::char_count(c.in));
    }
}

TEST(FontText, UpperCaseOnlyForAsciiLetters) {
    EXPECT_EQ(text::to_upper_font_text("x-ray \u00e9t\u00e9 #1"), "X-RAY ?T? ?1");
}

TEST(TerminalText, ControlCharactersAndBrokenSequencesBecomeQuestionMarks) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},  // escape sequences, bell
        {"a\rb\nc\td\x7f", "a?b?c?d?"},                 // carriage return, line feed, tab, DEL
        {"\u009b31m \u0085", "?31m ?"},                 // C1 controls as characters
        {"\x9b"
         "31m",
         "?31m"},                                                        // and as a stray byte
        {"caf\u00e9 \u20ac \U0001F600", "caf\u00e9 \u20ac \U0001F600"},  // printable text stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::terminal_text(c.in), c.out);
    }
    EXPECT_EQ(text::terminal_text("one\ntwo\r", true), "one\ntwo?");
}

TEST(WrapLines, WhiteSpaceOnlySeparatesWords) {
    EXPECT_TRUE(text::wrap_lines("").empty());
    EXPECT_TRUE(text::wrap_lines(" \t\u00a0\u3000 ").empty());
    const std::vector<std::string> one_line{"one two three"};
    EXPECT_EQ(text::wrap_lines("  one \t\n two\u2028\u2028three  "), one_line);
}

TEST(WrapLines, LongWordsAreCutAtTheLineWidth) {
    // Two-byte letters, so that a count in bytes would cut elsewhere.
    const std::string a34 = repeat("\u00e4", 34);
    struct Case {
        std::string in;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {a34, {a34}},
        {a34 + "\u00e4", {a34, "\u00e4"}},
        {a34 + a34, {a34, a34}},
        // A short word, then a 40-character word whose last 6 characters join the next word.
        {"go " + a34 + "bbbbbb end", {"go", a34, "bbbbbb end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::wrap_lines(c.in), c.lines);
    }
}

TEST(WrapLines, WordsJoinUpToExactlyTheLineWidth) {
    const std::string w30 = repeat("\u00df", 30);
    const std::vector<std::string> joined{w30 + " abc"};
    EXPECT_EQ(text::wrap_lines(w30 + " abc"), joined);
    const std::vector<std::string> apart{w30, "abcd"};
    EXPECT_EQ(text::wrap_lines(w30 + " abcd"), apart);
}

TEST(CharCuts, TakeAndSkipCountCharacters) {
    const std::string path = "/home/\u00e5sa/" + repeat("d", 30);  // 40 characters
    ASSERT_EQ(text::char_count(path), 40u);
    EXPECT_EQ(text::skip_chars(path, 7), "sa/" + repeat("d", 30));
    EXPECT_EQ(text::take_chars(path, 7), "/home/\u00e5");
    EXPECT_EQ(text::skip_chars(path, 41), "");
    EXPECT_EQ(text::take_chars(path, 0), "");
    EXPECT_EQ(text::take_chars(path, 99), path);
}

TEST(ParseDecimal, WholeTextWithinTheLimit) {
    struct Case {
        std::string_view text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    };
    constexpr std::uint64_t u64_max = 18'446'744'073'709'551'615u;
    const Case cases[] = {
        {"+007", 33, 7},
        {"33", 33, 33},
        {"34", 33, std::nullopt},
        {"5", 2, std::nullopt},  // a digit above a one-digit limit
        {"", 9, std::nullopt},
        {"+", 9, std::nullopt},
        {"-1", 9, std::nullopt},
        {"1 ", 9, std::nullopt},
        {"18446744073709551615", u64_max, u64_max},
        {"18446744073709551616", u64_max, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::parse_decimal(c.text, c.max), c.value);
    }
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(text::trim_white_space("\u00a0 \t a b\u2003\r"), "a b");
    EXPECT_EQ(text::trim_white_space("\u200b x"), "\u200b x");  // zero width space is no space
    EXPECT_EQ(text::trim_white_space(" \u3000 "), "");
}

TEST(AddressText, SystemFormsAndFallback) {
    EXPECT_EQ(main::address_text(std::nullopt, "NO NETWORK"), "NO NETWORK");
    EXPECT_EQ(main::address_text(main::Ipv4Address{192, 168, 0, 17}, "-"), "192.168.0.17");
    struct Case {
        main::Ipv6Address bytes;
        std::string text;
    };
    const Case cases[] = {
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        // One zero group is not compressed; of two equal runs the first is.
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}, "::ffff:192.0.2.1"},
        {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0}, "fe80::abcd:0:0:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(main::address_text(c.bytes, "-"), c.text);
    }
}
