// Lookups over a module's files: exact names from a cursor and 16-byte name patterns.
#include "morvi/engine_b/ruvo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"

namespace {

// Each entry's content is one byte counting up from 0 in entry order. Names are kept exactly as
// given, repeats included, so a test can hold two entries with the same name.
Features named(const std::vector<std::string>& names) {
    Features f;
    std::uint8_t content = 0;
    for (const auto& name : names) f.files.push_back({name, {content++}});
    return f;
}

// The cursor's next moves past every entry it looks at, whether it matches or not. The first "AB"
// is at 1 and leaves next at 2, so the second call finds 3. The third call then scans "A" and
// leaves next at 5, the size. From then on every call returns none without moving it.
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

// Whole names are compared, so "A", "ABC" and the three-byte "AB" plus a zero byte are all other
// names than "AB". The empty name is searched with a fresh cursor, because the first search left
// its cursor at the end.
TEST(FindFile, APrefixOrAnExtensionIsAnotherName) {
    const auto files = named({"A", "ABC", std::string("AB\0", 3)});
    ruvo::FileCursor cursor(files);
    EXPECT_EQ(ruvo::find_file(cursor, "AB"), std::nullopt);
    ruvo::FileCursor empty_name(files);
    EXPECT_EQ(ruvo::find_file(empty_name, ""), std::nullopt);
}

// Names are compared byte for byte, so bytes above 0x7F and control bytes match like any others.
TEST(FindFile, NamesAreRawBytes) {
    const std::string high("\xa0\x01\xff", 3);
    const auto files = named({"x", high});
    ruvo::FileCursor cursor(files);
    EXPECT_EQ(ruvo::find_file(cursor, high), std::optional<std::size_t>(1));
}

// Each case checks only whether a one-entry list matches. The 16 pattern positions are checked in
// order, and a star returns true at once. So "01*" accepts "01" and any longer name, but not "0",
// which lacks the byte at position 1. With no star the name must be exactly 16 bytes.
TEST(FindFileWildcard, PatternRules) {
    const std::string any14(14, '?');
    struct Case {
        const char* what;
        std::string pattern;
        std::string name;
        bool match;
    };
    // Fourteen bytes after "01" make exactly pattern_length. The substr(1) and "X" variants give
    // 15 and 17 bytes, one each side.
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
        // A pattern of any other length would throw instead of testing the rule, so each case's
        // length is checked first.
        ASSERT_EQ(c.pattern.size(), ruvo::pattern_length);
        const auto files = named({c.name});
        EXPECT_EQ(ruvo::find_file_wildcard(files, c.pattern).has_value(), c.match);
    }
}

// Entries are tried from index 0, and the first match wins. With sixteen "?", "01b" fails at
// position 3, which needs a byte, so index 2 is found. With "01*" the star is reached after "01",
// so "01b" at index 1 wins. An empty list gives none even for a leading star.
TEST(FindFileWildcard, TheFirstMatchingEntryWins) {
    const auto files = named({"02" + std::string(14, 'a'), "01b", "01" + std::string(14, 'c'),
                              "01" + std::string(14, 'd')});
    EXPECT_EQ(ruvo::find_file_wildcard(files, "01" + std::string(14, '?')),
              std::optional<std::size_t>(2));
    EXPECT_EQ(ruvo::find_file_wildcard(files, "01*" + std::string(13, '?')),
              std::optional<std::size_t>(1));
    EXPECT_EQ(ruvo::find_file_wildcard(Features{}, "*" + std::string(15, '?')), std::nullopt);
}

// The length check comes before any entry is tried, so even an entry the pattern would accept
// cannot prevent the throw.
TEST(FindFileWildcard, PatternsOfAnotherLengthAreAnInternalError) {
    EXPECT_THROW((void)ruvo::find_file_wildcard(named({"01"}), "01*"), morvi::InternalError);
}

}  // namespace

namespace {

// A 64 KiB image of zeros with one 8-byte template text at 0x3000 and another at 0x3100.
std::vector<std::uint8_t> name_image() {
    std::vector<std::uint8_t> image(0x10000, 0);
    const std::string one = "01 STAGE";
    const std::string two = "@SPRITES";
    std::copy(one.begin(), one.end(), image.begin() + 0x3000);
    std::copy(two.begin(), two.end(), image.begin() + 0x3100);
    return image;
}

// The letter is (stage + letter_add) & 0xff, so 3 + 0x40 gives 'C', and 255 + 2 wraps to 1. A
// template takes it only when letter_at lies in [address, address + length), so 0x3002 misses a
// 2-byte template at 0x3000. Overlapping templates both take it: 9 + 0x30 gives '9' in both. A
// template ending exactly at the image's end is accepted, even an empty one at 0x10000. Reaching
// past the end gives none, including a length that would overflow when added to its address.
TEST(FileNames, TheStageLetterGoesOnlyIntoATemplateThatCoversIt) {
    const auto image = name_image();
    struct Case {
        const char* what;
        ruvo::NameLayout layout;
        std::uint8_t stage;
        std::optional<ruvo::FileNames> names;
    };
    const Case cases[] = {
        {"letter in the first",
         {{0x3000, 8}, {0x3100, 8}, 0x3001, 0x40},
         3,
         ruvo::FileNames{"0C STAGE", "@SPRITES"}},
        {"letter at the second's first byte",
         {{0x3000, 8}, {0x3100, 8}, 0x3100, 0x40},
         3,
         ruvo::FileNames{"01 STAGE", "CSPRITES"}},
        {"letter just past the first",
         {{0x3000, 2}, {0x3100, 8}, 0x3002, 0x40},
         3,
         ruvo::FileNames{"01", "@SPRITES"}},
        {"one template for both",
         {{0x3000, 8}, {0x3000, 3}, 0x3002, 0x30},
         9,
         ruvo::FileNames{"019STAGE", "019"}},
        {"the letter wraps",
         {{0x3000, 8}, {0x3100, 8}, 0x3000, 2},
         255,
         ruvo::FileNames{std::string("\x01"
                                     "1 STAGE"),
                         "@SPRITES"}},
        {"empty template at the very end",
         {{0x10000, 0}, {0x3100, 8}, 0x10000, 0},
         1,
         ruvo::FileNames{"", "@SPRITES"}},
        {"first runs one byte past", {{0xfff8, 9}, {0x3100, 8}, 0, 0}, 1, std::nullopt},
        {"second runs one byte past", {{0x3000, 8}, {0xffff, 2}, 0, 0}, 1, std::nullopt},
        {"second starts past the end", {{0x3000, 8}, {0x10001, 0}, 0, 0}, 1, std::nullopt},
        {"position plus length overflows",
         {{0x3000, 8}, {2, 0xffffffffffffffff}, 0, 0},
         1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ruvo::file_names(c.layout, image, c.stage), c.names);
    }
}

}  // namespace

namespace {

// The load address is the first two bytes, low first, so {0x00, 0xE0} loads at 0xE000. The copy
// stops at the image's end: at 0xFFFE only 7 and 8 fit. Files shorter than two bytes give none and
// write nothing. The 0xAA fill makes any stray write show in the whole-image comparison.
TEST(LoadPrg, LoadsAtTheFilesOwnAddressUpToTheImagesEnd) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::optional<std::uint16_t> load;
        std::size_t at;  // where the loaded bytes stand
        std::vector<std::uint8_t> loaded;
    };
    const Case cases[] = {
        {"a file in the middle", {0x00, 0xe0, 1, 2, 3}, 0xe000, 0xe000, {1, 2, 3}},
        {"only its load address", {0x34, 0x12}, 0x1234, 0x1234, {}},
        {"cut at the image's end", {0xfe, 0xff, 7, 8, 9}, 0xfffe, 0xfffe, {7, 8}},
        {"one byte is no file", {0x00}, std::nullopt, 0, {}},
        {"nothing is no file", {}, std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> image(0x10000, 0xaa);
        EXPECT_EQ(ruvo::load_prg(image, c.file), c.load);
        std::vector<std::uint8_t> expected(0x10000, 0xaa);
        std::copy(c.loaded.begin(), c.loaded.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(image, expected);
    }
}

}  // namespace
