// Lookups over a module's files: exact names from a cursor and 16-byte name patterns.
#include "morvi/engine_b/ruvo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"

namespace {

Features named(const std::vector<std::string>& names) {
    Features f;
    std::uint8_t content = 0;
    for (const auto& name : names) f.files.push_back({name, {content++}});
    return f;
}

TEST(FindFile, ACursorGivesEachEntryOfTheNameInTurn) {
    const auto files = named({"X", "AB", "ABC", "AB", "A"});
    ruvo::FileCursor cursor(files);
    EXPECT_EQ(ruvo::find_file(cursor, "AB"), std::optional<std::size_t>(1));
    EXPECT_EQ(cursor.next, 2u);
    EXPECT_EQ(ruvo::find_file(cursor, "AB"), std::optional<std::size_t>(3));
    EXPECT_EQ(ruvo::find_file(cursor, "AB"), std::nullopt);
    EXPECT_EQ(cursor.next, files.files.size());
    EXPECT_EQ(ruvo::find_file(cursor, "AB"), std::nullopt);
}

TEST(FindFile, APrefixOrAnExtensionIsAnotherName) {
    const auto files = named({"A", "ABC", std::string("AB\0", 3)});
    ruvo::FileCursor cursor(files);
    EXPECT_EQ(ruvo::find_file(cursor, "AB"), std::nullopt);
    ruvo::FileCursor empty_name(files);
    EXPECT_EQ(ruvo::find_file(empty_name, ""), std::nullopt);
}

TEST(FindFile, NamesAreRawBytes) {
    const std::string high("\xa0\x01\xff", 3);
    const auto files = named({"x", high});
    ruvo::FileCursor cursor(files);
    EXPECT_EQ(ruvo::find_file(cursor, high), std::optional<std::size_t>(1));
}

TEST(FindFileWildcard, PatternRules) {
    const std::string any14(14, '?');
    struct Case {
        const char* what;
        std::string pattern;
        std::string name;
        bool match;
    };
    const std::string tail14 = "LEVELDATA.PRG!";  // 14 bytes
    const Case cases[] = {
        {"question marks, 16 bytes", "01" + any14, "01" + tail14, true},
        {"question marks, other start", "01" + any14, "02" + tail14, false},
        {"question marks, 15 bytes", "01" + any14, "01" + tail14.substr(1), false},
        {"question marks, 17 bytes", "01" + any14, "01" + tail14 + "X", false},
        {"star after two", "01*" + std::string(13, 'Q'), "01", true},
        {"star, one more", "01*" + std::string(13, 'Q'), "01A", true},
        {"star, long name", "01*" + std::string(13, 'Q'), "01" + std::string(40, 'Z'), true},
        {"star, short name", "01*" + std::string(13, 'Q'), "0", false},
        {"star first, empty name", "*" + std::string(15, 'x'), "", true},
        {"question mark needs a byte", "ABC?" + std::string(12, '*'), "ABC", false},
        {"question mark, byte there", "ABC?" + std::string(12, '*'), "ABCD", true},
        {"exact, equal", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", true},
        {"exact, last byte differs", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ", false},
        {"star in the name is a byte", "A?" + std::string(14, '?'), "A*" + std::string(14, 'c'),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.pattern.size(), ruvo::pattern_length);
        const auto files = named({c.name});
        EXPECT_EQ(ruvo::find_file_wildcard(files, c.pattern).has_value(), c.match);
    }
}

TEST(FindFileWildcard, TheFirstMatchingEntryWins) {
    const auto files = named({"02" + std::string(14, 'a'), "01b", "01" + std::string(14, 'c'),
                              "01" + std::string(14, 'd')});
    EXPECT_EQ(ruvo::find_file_wildcard(files, "01" + std::string(14, '?')),
              std::optional<std::size_t>(2));
    EXPECT_EQ(ruvo::find_file_wildcard(files, "01*" + std::string(13, '?')),
              std::optional<std::size_t>(1));
    EXPECT_EQ(ruvo::find_file_wildcard(Features{}, "*" + std::string(15, '?')), std::nullopt);
}

TEST(FindFileWildcard, PatternsOfAnotherLengthAreAnInternalError) {
    EXPECT_THROW((void)ruvo::find_file_wildcard(named({"01"}), "01*"), morvi::InternalError);
}

}  // namespace
